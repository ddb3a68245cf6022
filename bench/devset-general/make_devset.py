#!/usr/bin/env python3
"""Makes devset-general.tsv from the Chinese text of Debian game packages.

  make_devset.py --root DIR --node-modules DIR > devset-general.tsv

DIR holds each package's files unpacked (`dpkg-deb -x PKG.deb DIR/PKG`).
Clauses: maximal runs of U+4E00..U+9FFF of 6 to 24 characters, unchanged
by OpenCC t2s, encodable in GB2312, deduplicated, chosen per source in
SHA-1 order up to its quota; pinyin from pinyin-pro, kept only where the
npm package pinyin (with segmentit) gives the same syllables.
"""
import argparse
import gettext
import glob
import hashlib
import json
import os
import re
import subprocess
import sys

# package -> (quota, file patterns under the package's folder)
SOURCES = [
    ("freeciv-data", 650, ["usr/share/locale/zh_CN/LC_MESSAGES/*.mo"]),
    ("stellarium-data", 550, ["usr/share/stellarium/skycultures/*/description.zh_CN.utf8"]),
    ("minetest-data", 150, ["usr/share/games/minetest/**/*.zh_CN.tr"]),
    ("flare-game", 200, ["usr/share/games/flare/mods/*/languages/data.zh.po"]),
    ("hedgewars-data", 50, ["usr/share/games/hedgewars/Data/Locale/zh_CN.*"]),
]
RUN = re.compile(r"[\u4e00-\u9fff]+")


def texts(path):
    if path.endswith(".mo"):
        catalog = gettext.GNUTranslations(open(path, "rb"))._catalog
        return [v for v in catalog.values() if isinstance(v, str)]
    if path.endswith(".po"):
        return re.findall(r'^msgstr "(.*)"$', open(path, encoding="utf-8").read(), re.M)
    if path.endswith(".qm"):
        return []
    return [open(path, encoding="utf-8", errors="replace").read()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--node-modules", required=True)
    args = parser.parse_args()
    seen = set()
    chosen = []
    for package, quota, patterns in SOURCES:
        clauses = set()
        for pattern in patterns:
            for path in glob.glob(os.path.join(args.root, package, pattern), recursive=True):
                for text in texts(path):
                    clauses.update(r for r in RUN.findall(text) if 6 <= len(r) <= 24)
        clauses = sorted(c for c in clauses if c not in seen)
        try_list = []
        for c in clauses:
            try:
                c.encode("gb2312")
            except UnicodeEncodeError:
                continue
            try_list.append(c)
        simplified = subprocess.run(["opencc", "-c", "t2s.json"], input="\n".join(try_list) + "\n",
                                    capture_output=True, text=True, check=True).stdout.split("\n")
        try_list = [c for c, s in zip(try_list, simplified) if c == s]
        try_list.sort(key=lambda c: hashlib.sha1(c.encode()).hexdigest())
        readings = pinyin(args.node_modules, try_list)
        taken = 0
        for c, syllables in zip(try_list, readings):
            if taken == quota:
                break
            if syllables is None:
                continue
            seen.add(c)
            chosen.append((package, c, syllables))
            taken += 1
        print(f"{package}: {len(clauses)} clauses, {taken} taken", file=sys.stderr)
    for number, (package, clause, syllables) in enumerate(chosen, 1):
        print(f"{number:04d}\t{package}\t{clause}\t{syllables}\t{syllables.replace(' ', '')}")


def pinyin(node_modules, clauses):
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pinyin.js")
    out = subprocess.run(["node", script], input=json.dumps(clauses), capture_output=True, text=True,
                         check=True, env={**os.environ, "NODE_PATH": node_modules}).stdout
    return json.loads(out)


if __name__ == "__main__":
    main()
