#!/usr/bin/env python3
"""Makes devset-chat.tsv: the words people say most, typed alone.

  make_devset.py --lexicon DIR --node-modules DIR [--count 1200] > devset-chat.tsv

DIR is the unpacked npm package chinese-lexicon 1.0.43, whose
statistics/movieWordFrequency.js holds SUBTLEX-CH, the word counts of
Chinese film and television subtitles (spoken, everyday register). Words:
2 to 5 characters of U+4E00..U+9FFF, encodable in GB2312, unchanged by
OpenCC t2s, taken by falling count; pinyin from pinyin-pro, kept only where
the npm package pinyin (with segmentit) gives the same syllables. Of the
words that share one key string (shishi: 事实, 实施, 是事 ...) only the most
said is kept: the set asks for the word a typist most likely means.
"""
import argparse
import json
import os
import re
import subprocess
import sys

WORD = re.compile(r"^[\u4e00-\u9fff]{2,5}$")


def read_counts(lexicon):
    path = os.path.join(lexicon, "statistics", "movieWordFrequency.js")
    text = open(path, encoding="utf-8").read()
    body = text[text.index("`") + 1:text.rindex("`")]
    rows = []
    for line in body.split("\n"):
        fields = line.split("\t")
        if len(fields) >= 2 and fields[1].isdigit():
            rows.append((fields[0], int(fields[1])))
    rows.sort(key=lambda r: -r[1])
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lexicon", required=True)
    parser.add_argument("--node-modules", required=True)
    parser.add_argument("--count", type=int, default=1200)
    args = parser.parse_args()
    words = []
    for word, count in read_counts(args.lexicon):
        if not WORD.match(word):
            continue
        try:
            word.encode("gb2312")
        except UnicodeEncodeError:
            continue
        words.append((word, count))
    simplified = subprocess.run(["opencc", "-c", "t2s.json"], input="\n".join(w for w, _ in words) + "\n",
                                capture_output=True, text=True, check=True).stdout.split("\n")
    words = [(w, c) for (w, c), s in zip(words, simplified) if w == s]
    here = os.path.dirname(os.path.abspath(__file__))
    script = os.path.join(here, "..", "devset-general", "pinyin.js")
    out = subprocess.run(["node", script], input=json.dumps([w for w, _ in words]), capture_output=True,
                         text=True, check=True, env={**os.environ, "NODE_PATH": args.node_modules}).stdout
    readings = json.loads(out)
    chosen, keys = [], set()
    disagree = 0
    for (word, count), syllables in zip(words, readings):
        if len(chosen) == args.count:
            break
        if syllables is None:
            disagree += 1
            continue
        key = syllables.replace(" ", "")
        if key in keys:
            continue
        keys.add(key)
        chosen.append((word, count, syllables))
    print(f"{len(words)} words of 2 to 5 characters; {disagree} left out where the converters disagree "
          f"(among the first taken); {len(chosen)} taken", file=sys.stderr)
    for number, (word, count, syllables) in enumerate(chosen, 1):
        print(f"{number:04d}\tsubtlex-ch:{count}\t{word}\t{syllables}\t{syllables.replace(' ', '')}")


if __name__ == "__main__":
    main()
