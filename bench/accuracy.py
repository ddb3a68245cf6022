#!/usr/bin/env python3
"""Pinyin conversion accuracy and latency of the batch host on a clause set.

Runs `zanvo-host --batch` twice over the keys of every clause (column 5 of
the set): once for the first candidate (what Space commits) and once with
--sentence (the decoder's best whole sentence). For each it prints

  character accuracy  1 - (sum of Levenshtein distances) / (sum of lengths)
  sentence accuracy   share of clauses converted exactly
  latency             mean per key, and mean and p95 of each clause's
                      slowest key (milliseconds of wall-clock time)

The accuracy figures come for the whole set and for its two halves: the
analysis half (even-numbered lines), whose wrong outputs may be read, and
the check half (odd-numbered lines), of which only the figures are looked
at. --errors writes the analysis half's wrong clauses only.

With --peer PROGRAM a peer's harness from ../shared/bench/peers/ (which
prints the same three fields) types the set instead, as `PROGRAM keys`, for
figures of the same sitting; its best sentence is its first candidate.

With --learn the host learns from every clause (Space until the clause is
committed) and the figures are also given for the second half of the run,
typed after the first half was learned; --sentence is then left out.

The host's output is checked: one line per clause, three TAB-separated
fields, the last two numbers. A host that fails or a malformed output ends
the script with status 1; the figures themselves never do.

  bench/accuracy.py --host build/tools/zanvo-host [--every 40] [--limit N]
                    [--errors FILE] [--learn] [devset.tsv]
  bench/accuracy.py --peer PEERS/libime_conv [--every 40] [devset.tsv]
"""
import argparse
import math
import os
import subprocess
import sys


def levenshtein(a, b):
    if len(a) < len(b):
        a, b = b, a
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def percentile(values, fraction):
    if not values:
        return 0.0
    ordered = sorted(values)
    rank = max(0, math.ceil(fraction * len(ordered)) - 1)
    return ordered[rank]


def read_set(path, every, limit):
    clauses = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f):
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                raise SystemExit(f"{path}:{number + 1}: expected 5 TAB-separated fields")
            if number % every == 0:
                # Line number + 1 even: the analysis half.
                clauses.append((fields[0], fields[2], fields[4], number % 2 == 1))
    return clauses[:limit] if limit else clauses


def run_typist(command, keys):
    """Types each key string through `command` (the host or a peer's harness)."""
    result = subprocess.run(command, input="".join(k + "\n" for k in keys), capture_output=True,
                            text=True, encoding="utf-8")
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        raise SystemExit(f"{' '.join(command)} exited with status {result.returncode}")
    lines = result.stdout.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) != len(keys):
        raise SystemExit(f"{' '.join(command)}: {len(lines)} output lines for {len(keys)} input lines")
    rows = []
    for n, line in enumerate(lines, 1):
        fields = line.split("\t")
        try:
            if len(fields) != 3:
                raise ValueError
            total, slowest = float(fields[1]), float(fields[2])
            if not (0 <= slowest <= total + 1e-6):
                raise ValueError
        except ValueError:
            raise SystemExit(f"{' '.join(command)}: malformed output line {n}: {line!r}")
        rows.append((fields[0], total, slowest))
    return rows


def accuracy_line(label, pairs):
    """pairs: (output, reference) of each clause."""
    distance = sum(levenshtein(out, ref) for out, ref in pairs)
    chars = sum(len(ref) for _, ref in pairs)
    exact = sum(out == ref for out, ref in pairs)
    if not pairs:
        return f"  {label:<16} no clause"
    return (f"  {label:<16} characters {100.0 * (1 - distance / chars):6.2f} % ({chars - distance} of {chars}), "
            f"sentences {100.0 * exact / len(pairs):6.2f} % ({exact} of {len(pairs)})")


def report(name, clauses, rows, latency=True):
    pairs = [(out, ref) for (_, ref, _, _), (out, _, _) in zip(clauses, rows)]
    analysis = [p for p, c in zip(pairs, clauses) if c[3]]
    check = [p for p, c in zip(pairs, clauses) if not c[3]]
    print(f"{name}:")
    print(accuracy_line("whole", pairs))
    print(accuracy_line("analysis half", analysis))
    print(accuracy_line("check half", check))
    if not latency:
        return
    keys = sum(len(k) for _, _, k, _ in clauses)
    total_ms = sum(r[1] for r in rows)
    slowest = [r[2] for r in rows]
    print(f"  per key     {total_ms / keys:8.3f} ms mean")
    print(f"  slowest key {sum(slowest) / len(slowest):8.3f} ms mean, {percentile(slowest, 0.95):8.3f} ms p95, "
          f"{max(slowest):8.3f} ms max")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("devset", nargs="?", default=os.path.join(here, "devset", "devset.tsv"))
    parser.add_argument("--host", default=os.path.join(here, "..", "build", "tools", "zanvo-host"))
    parser.add_argument("--every", type=int, default=1, help="take every Nth clause (a fixed sample)")
    parser.add_argument("--limit", type=int, default=0, help="at most N clauses")
    parser.add_argument("--errors", help="write the analysis half's clauses that the first candidate gets wrong "
                        "to this file")
    parser.add_argument("--learn", action="store_true", help="learn from every clause, in order")
    parser.add_argument("--peer", help="a peer's harness that types the set instead of the host")
    args = parser.parse_args()

    clauses = read_set(args.devset, max(1, args.every), args.limit)
    if not clauses:
        raise SystemExit("no clause to run")
    keys = [k for _, _, k, _ in clauses]
    print(f"{len(clauses)} clauses, {sum(len(k) for k in keys)} keys, {args.peer or 'host ' + args.host}")
    if args.peer:
        report("peer's sentence", clauses, run_typist([args.peer, "keys"], keys))
        return
    if args.learn:
        first = run_typist([args.host, "--batch", "--learn"], keys)
        report("first candidate, learning from every clause", clauses, first)
        later = len(clauses) // 2
        report("the same, second half of the run", clauses[later:], first[later:], latency=False)
        return
    first = run_typist([args.host, "--batch"], keys)
    report("first candidate", clauses, first)
    sentence = run_typist([args.host, "--batch", "--sentence"], keys)
    report("decoder sentence (--sentence)", clauses, sentence)
    if args.errors:
        with open(args.errors, "w", encoding="utf-8") as f:
            for (ident, ref, key, analysis), (out, _, _), (best, _, _) in zip(clauses, first, sentence):
                if analysis and out != ref:
                    f.write(f"{ident}\t{key}\t{ref}\t{out}\t{best}\n")

if __name__ == "__main__":
    main()
