#!/usr/bin/env python3
"""Makes devset-story.tsv from the Chinese story, dialogue and description
text of Debian game packages that no shipped data is built from.

  make_devset.py --root DIR --node-modules DIR > devset-story.tsv

DIR holds each package's files unpacked (`dpkg-deb -x PKG.deb DIR/PKG`).
Clauses: maximal runs of U+4E00..U+9FFF of 6 to 24 characters, unchanged by
OpenCC t2s, encodable in GB2312, deduplicated, in SHA-1 order; pinyin from
pinyin-pro, kept only where the npm package pinyin (with segmentit) gives
the same syllables (../devset-general/pinyin.js).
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

# package -> file patterns under the package's folder: the games' levels,
# story, tips, scenarios and map and building descriptions; their menus and
# settings catalogs (supertux's locale/, widelands.mo, the editor's) are left out.
SOURCES = [
    ("supertux-data", ["usr/share/games/supertux2/levels/*/zh_CN.po"]),
    ("supertuxkart-data", ["usr/share/games/supertuxkart/data/po/zh_CN.po"]),
    ("unknown-horizons", ["usr/share/unknown-horizons/content/scenarios/*_zh_CN.yaml"]),
    ("widelands-data", ["usr/share/games/widelands/data/locale/zh_CN/LC_MESSAGES/maps.mo",
                        "usr/share/games/widelands/data/locale/zh_CN/LC_MESSAGES/scenario_*.mo",
                        "usr/share/games/widelands/data/locale/zh_CN/LC_MESSAGES/texts.mo",
                        "usr/share/games/widelands/data/locale/zh_CN/LC_MESSAGES/tribes.mo",
                        "usr/share/games/widelands/data/locale/zh_CN/LC_MESSAGES/win_conditions.mo"]),
]
RUN = re.compile(r"[\u4e00-\u9fff]+")


def po_translations(path):
    """Every msgstr of a .po file, continuation lines joined."""
    out, current = [], None
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.strip()
        match = re.match(r'^msgstr(?:\[\d+\])? "(.*)"$', line)
        if match:
            current = [match.group(1)]
            out.append(current)
        elif line.startswith('"') and current is not None:
            current.append(line[1:-1])
        else:
            current = None
    return ["".join(parts) for parts in out]


def texts(path):
    if path.endswith(".mo"):
        catalog = gettext.GNUTranslations(open(path, "rb"))._catalog
        return [v for v in catalog.values() if isinstance(v, str)]
    if path.endswith(".po"):
        return po_translations(path)
    return [open(path, encoding="utf-8", errors="replace").read()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--node-modules", required=True)
    args = parser.parse_args()
    source_of = {}
    for package, patterns in SOURCES:
        for pattern in patterns:
            for path in sorted(glob.glob(os.path.join(args.root, package, pattern))):
                for text in texts(path):
                    for run in RUN.findall(text):
                        if 6 <= len(run) <= 24:
                            source_of.setdefault(run, package)
    clauses = []
    for c in sorted(source_of):
        try:
            c.encode("gb2312")
        except UnicodeEncodeError:
            continue
        clauses.append(c)
    simplified = subprocess.run(["opencc", "-c", "t2s.json"], input="\n".join(clauses) + "\n",
                                capture_output=True, text=True, check=True).stdout.split("\n")
    clauses = [c for c, s in zip(clauses, simplified) if c == s]
    clauses.sort(key=lambda c: hashlib.sha1(c.encode()).hexdigest())
    here = os.path.dirname(os.path.abspath(__file__))
    out = subprocess.run(["node", os.path.join(here, "..", "devset-general", "pinyin.js")],
                         input=json.dumps(clauses), capture_output=True, text=True, check=True,
                         env={**os.environ, "NODE_PATH": args.node_modules}).stdout
    chosen = [(c, s) for c, s in zip(clauses, json.loads(out)) if s is not None]
    for package, _ in SOURCES:
        n = sum(1 for c, _ in chosen if source_of[c] == package)
        print(f"{package}: {n} clauses", file=sys.stderr)
    for number, (clause, syllables) in enumerate(chosen, 1):
        print(f"{number:04d}\t{source_of[clause]}\t{clause}\t{syllables}\t{syllables.replace(' ', '')}")


if __name__ == "__main__":
    main()
