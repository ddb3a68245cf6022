#!/usr/bin/env python3
"""Makes the long typing text of `session_bench` and `ibus_key_bench --long`.

The clause set (devset/) holds 23,761 characters, too few for a day of
typing, and it may not be extended from its own sources. This script makes a
text of the same line format (id, source, clause, syllables, keys) from the
Chinese message catalogs that the data step reads (`tools/data/SOURCES.md`:
the `zh_CN` `.mo` files of 50 Debian packages, in the source cache):

  - a clause is a maximal run of CJK Unified Ideographs (U+4E00-U+9FFF) of
    4 to 24 characters in a translation (msgstr);
  - its pinyin comes from libime's word list (`dict_sc.txt`, in the source
    cache too): the longest word of the list at each place, its first
    reading; a single character takes its most likely reading; a clause
    with a character the list lacks is left out;
  - clauses are kept once each, in the order of their SHA-1 (the packages
    mixed), until --chars characters are reached.

The catalogs trained the model, so the engine converts this text better than
unseen text: it measures speed and growth, never accuracy.

  bench/long_text.py [--sources DIR] [--chars 200000] OUT.tsv
"""
import argparse
import gettext
import hashlib
import os
import re
import sys

CLAUSE = re.compile(r"[\u4e00-\u9fff]{4,24}")
LONGEST_WORD = 8


def read_word_list(path):
    """Maps each word to one reading (syllables separated by "'")."""
    words = {}
    single = {}  # character -> (log probability, reading)
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if "\t" in line:
                fields = line.split("\t")
                if len(fields) >= 3 and len(fields[0]) == 1:
                    try:
                        weight = float(fields[2])
                    except ValueError:
                        continue
                    best = single.get(fields[0])
                    if best is None or weight > best[0]:
                        single[fields[0]] = (weight, fields[1])
                continue
            word, _, reading = line.partition(" ")
            if word and reading and word not in words and len(reading.split("'")) == len(word):
                words[word] = reading
    for char, (_, reading) in single.items():
        words.setdefault(char, reading)
    return words


def to_pinyin(clause, words):
    """The clause's syllables by longest match, or None."""
    syllables = []
    at = 0
    while at < len(clause):
        for length in range(min(LONGEST_WORD, len(clause) - at), 0, -1):
            reading = words.get(clause[at:at + length])
            if reading:
                syllables.extend(reading.split("'"))
                at += length
                break
        else:
            return None
    return syllables


def catalog_texts(folder):
    for root, _, files in sorted(os.walk(folder)):
        for name in sorted(files):
            if not name.endswith(".mo"):
                continue
            path = os.path.join(root, name)
            package = os.path.relpath(path, folder).split(os.sep)[0]
            try:
                with open(path, "rb") as f:
                    catalog = gettext.GNUTranslations(f)
            except (OSError, UnicodeDecodeError, gettext.error) as e:
                sys.stderr.write(f"long_text.py: {path} skipped: {e}\n")
                continue
            for translation in catalog._catalog.values():
                yield package, translation


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--sources", default=os.environ.get("ZANVO_DATA_SOURCES") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "zanvo", "sources"))
    parser.add_argument("--chars", type=int, default=200000)
    args = parser.parse_args()

    word_list = os.path.join(args.sources, "deb-source", "libime", "dict_sc.txt")
    catalogs = os.path.join(args.sources, "catalog")
    for needed in (word_list, catalogs):
        if not os.path.exists(needed):
            raise SystemExit(f"long_text.py: {needed} is missing (scripts/fetch-data-sources fetches it)")
    words = read_word_list(word_list)
    clauses = {}
    for package, text in catalog_texts(catalogs):
        for clause in CLAUSE.findall(text):
            if clause not in clauses:
                clauses[clause] = package
    ordered = sorted(clauses, key=lambda c: hashlib.sha1(c.encode("utf-8")).hexdigest())
    total = 0
    kept = 0
    with open(args.out + ".part", "w", encoding="utf-8") as out:
        for clause in ordered:
            if total >= args.chars:
                break
            syllables = to_pinyin(clause, words)
            if not syllables:
                continue
            kept += 1
            total += len(clause)
            out.write(f"{kept:06d}\t{clauses[clause]}\t{clause}\t{' '.join(syllables)}\t{''.join(syllables)}\n")
    if total < args.chars:
        os.unlink(args.out + ".part")
        raise SystemExit(f"long_text.py: only {total} characters in the catalogs, {args.chars} asked for")
    os.replace(args.out + ".part", args.out)
    print(f"long_text.py: {kept} clauses, {total} characters from {len(clauses)} in the catalogs -> {args.out}")


if __name__ == "__main__":
    main()
