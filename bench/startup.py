#!/usr/bin/env python3
"""Start-up time and resident memory of the batch host, beside libime's.

For each run the host gets three lines, each typed key by key: "n", "n" and
"nihao". Measured:

  to first candidate  from starting the process to reading its first
                      output line: the first candidate of the first key
                      (the engine started, the databases linked, one full
                      query)
  first key           that key's own query time (the host's first line)
  later key           the same key in the next composition (the second line)
  VmRSS, VmHWM        of the still-running process after the three lines

Two cases, each over --runs runs after one untimed run (the file cache is
warm in both):

  first start   a fresh temporary data folder (user.db and think.db created,
                custom.db seeded)
  later start   a data folder that a previous run has filled

With --peers DIR (the folder ../shared/bench/peers/build.sh prints) libime's
harness (`libime_conv keys`, whole process: dictionary and model loaded,
then the key typed) is timed the same way, alternating with the later
starts. --taskset pins the harness itself to those processors, so every
measured process starts there without a `taskset` exec of its own in the
time; --load N keeps N processors busy with `stress-ng --cpu N` on
--load-cpus (by default the processors --taskset leaves out) while
measuring. The load average before the runs is printed. Prints medians,
minima and maxima.

  bench/startup.py [--host build/tools/zanvo-host] [--runs 7] [--peers DIR]
                   [--taskset 0,1] [--load 6 [--load-cpus 2-7]]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

LINES = ["n", "n", "nihao"]


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise SystemExit(f"no {field} in /proc/{pid}/status")


def timed_start(command):
    """The milliseconds to the first output line, the output lines, the process."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True, encoding="utf-8")
    process.stdin.write("".join(line + "\n" for line in LINES))
    process.stdin.flush()
    first = process.stdout.readline()
    elapsed = (time.perf_counter() - start) * 1000.0
    rest = [process.stdout.readline() for _ in LINES[1:]]
    return elapsed, [first] + rest, process


def finish(command, process, lines):
    process.stdin.close()
    process.stdout.read()
    if process.wait() != 0 or any(line.count("\t") != 2 for line in lines):
        raise SystemExit(f"{' '.join(command)} failed (status {process.returncode}, output {lines!r})")


def one_run(host, data_dir):
    command = [host, "--batch"] + (["--data-dir", data_dir] if data_dir else [])
    elapsed, lines, process = timed_start(command)
    rss, hwm = status_kb(process.pid, "VmRSS"), status_kb(process.pid, "VmHWM")
    finish(command, process, lines)
    first_key, later_key = (float(line.split("\t")[1]) for line in lines[:2])
    return elapsed, first_key, later_key, rss, hwm


def peer_run(peers):
    command = [os.path.join(peers, "libime_conv"), "keys"]
    elapsed, lines, process = timed_start(command)
    rss = status_kb(process.pid, "VmRSS")
    finish(command, process, lines)
    return elapsed, float(lines[0].split("\t")[1]), float(lines[1].split("\t")[1]), rss, rss


def spread(values, scale=1.0, unit="ms"):
    values = [v / scale for v in values]
    return f"{statistics.median(values):7.1f} {unit} median ({min(values):.1f} .. {max(values):.1f})"


def summary(name, runs):
    times, first, later, rss, hwm = zip(*runs)
    print(f"{name}:")
    print(f"  to first candidate  {spread(times)}")
    print(f"  first key           {spread(first)}")
    print(f"  later key           {spread(later)}")
    print(f"  VmRSS after start   {spread(rss, 1024, 'MiB')}; VmHWM {statistics.median(hwm) / 1024:.1f} MiB")


def cpu_set(listed):
    chosen = set()
    for part in listed.split(","):
        low, _, high = part.partition("-")
        chosen.update(range(int(low), int(high or low) + 1))
    return chosen


def other_cpus(pinned):
    chosen = cpu_set(pinned)
    rest = [str(c) for c in sorted(os.sched_getaffinity(0)) if c not in chosen]
    return ",".join(rest)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default=os.path.join(here, "..", "build", "tools", "zanvo-host"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--peers", help="the folder printed by ../shared/bench/peers/build.sh")
    parser.add_argument("--taskset", help="run the measured processes on these processors (a list as for taskset -c)")
    parser.add_argument("--load", type=int, default=0, help="processors kept busy by stress-ng")
    parser.add_argument("--load-cpus", help="where stress-ng runs (default: the processors --taskset leaves out)")
    args = parser.parse_args()

    with open("/proc/loadavg") as f:
        load_before = " ".join(f.read().split()[:3])
    stress = None
    if args.load > 0:
        cpus = args.load_cpus or (other_cpus(args.taskset) if args.taskset else None)
        command = ["stress-ng", "--cpu", str(args.load), "--timeout", "600s", "--quiet"]
        if cpus:
            command += ["--taskset", cpus]
        stress = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(2)  # the workers are up before the first run
    if args.taskset:
        # The measured processes inherit it: a `taskset` prefix would add its
        # own exec to every start.
        os.sched_setaffinity(0, cpu_set(args.taskset))
    print(f"load average before {load_before}; taskset {args.taskset or 'none'}; "
          f"stress-ng --cpu {args.load}" + (f" on {cpus}" if args.load > 0 and cpus else ""))
    try:
        one_run(args.host, None)  # warms the file cache
        summary("first start (fresh data folder)", [one_run(args.host, None) for _ in range(args.runs)])
        data_dir = tempfile.mkdtemp(prefix="zanvo-startup.")
        try:
            one_run(args.host, data_dir)
            ours, peer = [], []
            if args.peers:
                peer_run(args.peers)
            for _ in range(args.runs):
                ours.append(one_run(args.host, data_dir))
                if args.peers:
                    peer.append(peer_run(args.peers))
            summary("later start (filled data folder)", ours)
            if peer:
                summary("libime (libime_conv keys), same sitting", peer)
        finally:
            shutil.rmtree(data_dir, ignore_errors=True)
    finally:
        if stress:
            stress.terminate()
            stress.wait()


if __name__ == "__main__":
    main()
