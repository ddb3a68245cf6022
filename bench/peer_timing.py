#!/usr/bin/env python3
"""Per-key latency of the batch host and of libime, side by side.

Types the same clauses key by key through `zanvo-host --batch` (the full
candidate query after every key) and through the peers' `libime_conv keys`
(../shared/bench/peers/), alternating the two --rounds times in one sitting,
and prints for each: mean per key, and mean and p95 of each clause's slowest
key (milliseconds, wall clock), with our figure as a ratio of libime's.

With --load N the runs happen while `stress-ng --cpu N` keeps N processors
busy (started and stopped by this script; N = 0 means none). The load
average before the runs is printed: these machines are shared.

  bench/peer_timing.py --peers DIR [--host build/tools/zanvo-host]
                       [--every 5] [--rounds 2] [--load 8] [--taskset 0,1]
"""
import argparse
import math
import os
import subprocess
import sys
import time


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def run(command, keys):
    result = subprocess.run(command, input="".join(k + "\n" for k in keys), capture_output=True, text=True,
                            encoding="utf-8")
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        raise SystemExit(f"{' '.join(command)} exited with status {result.returncode}")
    rows = [line.split("\t") for line in result.stdout.splitlines()]
    if len(rows) != len(keys) or any(len(r) != 3 for r in rows):
        raise SystemExit(f"{' '.join(command)}: malformed output")
    return [(float(r[1]), float(r[2])) for r in rows]


def figures(keys, rows):
    slowest = [r[1] for r in rows]
    return (sum(r[0] for r in rows) / sum(len(k) for k in keys), sum(slowest) / len(slowest),
            percentile(slowest, 0.95))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--devset", default=os.path.join(here, "devset", "devset.tsv"))
    parser.add_argument("--host", default=os.path.join(here, "..", "build", "tools", "zanvo-host"))
    parser.add_argument("--peers", required=True, help="the folder printed by ../shared/bench/peers/build.sh")
    parser.add_argument("--every", type=int, default=5, help="take every Nth clause")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--load", type=int, default=0, help="processors kept busy by stress-ng")
    parser.add_argument("--taskset", help="run both engines on these processors (taskset -c)")
    args = parser.parse_args()

    with open(args.devset, encoding="utf-8") as f:
        keys = [line.rstrip("\n").split("\t")[4] for n, line in enumerate(f) if n % args.every == 0]
    prefix = ["taskset", "-c", args.taskset] if args.taskset else []
    ours_cmd = prefix + [args.host, "--batch"]
    peer_cmd = prefix + [os.path.join(args.peers, "libime_conv"), "keys"]

    with open("/proc/loadavg") as f:
        load_before = f.read().split()[0]
    stress = None
    if args.load > 0:
        stress = subprocess.Popen(["stress-ng", "--cpu", str(args.load), "--timeout", "900s", "--quiet"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(2)  # let the load settle before measuring
    try:
        ours, peer = [], []
        for _ in range(args.rounds):
            ours.append(figures(keys, run(ours_cmd, keys)))
            peer.append(figures(keys, run(peer_cmd, keys)))
    finally:
        if stress:
            stress.terminate()
            stress.wait()

    print(f"{len(keys)} clauses, {sum(len(k) for k in keys)} keys; load average before {load_before}; "
          f"stress-ng --cpu {args.load}; taskset {args.taskset or 'none'}")
    print(f"{'':8} {'per key':>9} {'slowest mean':>13} {'slowest p95':>12}   (ms; each round)")
    for r, (o, p) in enumerate(zip(ours, peer), 1):
        print(f"round {r}")
        print(f"  {'ours':6} {o[0]:9.3f} {o[1]:13.3f} {o[2]:12.3f}")
        print(f"  {'libime':6} {p[0]:9.3f} {p[1]:13.3f} {p[2]:12.3f}")
        print(f"  {'ratio':6} {o[0] / p[0]:9.2f} {o[1] / p[1]:13.2f} {o[2] / p[2]:12.2f}")


if __name__ == "__main__":
    main()
