#!/usr/bin/env python3
"""Start-up time and resident memory of the batch host.

For each run: the time from starting the process to reading its first
output line (the first candidate of "nihao": the engine started, the
databases linked, one full query), then VmRSS and VmHWM of the still-running
process (it waits for more input). Two cases, each over --runs runs:

  first start   a fresh temporary data folder (user.db and think.db created,
                custom.db seeded)
  later start   a data folder that a previous run has filled

The file cache is warm in both (the data files were read before). Prints the
median, minimum and maximum.

  bench/startup.py [--host build/tools/zanvo-host] [--runs 10]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise SystemExit(f"no {field} in /proc/{pid}/status")


def one_run(host, data_dir):
    command = [host, "--batch"] + (["--data-dir", data_dir] if data_dir else [])
    start = time.perf_counter()
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, encoding="utf-8")
    process.stdin.write("nihao\n")
    process.stdin.flush()
    line = process.stdout.readline()
    elapsed = (time.perf_counter() - start) * 1000.0
    rss, hwm = status_kb(process.pid, "VmRSS"), status_kb(process.pid, "VmHWM")
    process.stdin.close()
    process.stdout.read()
    if process.wait() != 0 or line.count("\t") != 2:
        raise SystemExit(f"{' '.join(command)} failed (status {process.returncode}, output {line!r})")
    return elapsed, rss, hwm


def summary(name, runs):
    times, rss, hwm = zip(*runs)
    print(f"{name}:")
    print(f"  to first candidate  {statistics.median(times):7.1f} ms median  "
          f"({min(times):.1f} .. {max(times):.1f})")
    print(f"  VmRSS after start   {statistics.median(rss) / 1024:7.1f} MiB median  "
          f"({min(rss) / 1024:.1f} .. {max(rss) / 1024:.1f}); VmHWM {statistics.median(hwm) / 1024:.1f} MiB")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default=os.path.join(here, "..", "build", "tools", "zanvo-host"))
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()

    one_run(args.host, None)  # warms the file cache
    summary("first start (fresh data folder)", [one_run(args.host, None) for _ in range(args.runs)])
    data_dir = tempfile.mkdtemp(prefix="zanvo-startup.")
    try:
        one_run(args.host, data_dir)
        summary("later start (filled data folder)", [one_run(args.host, data_dir) for _ in range(args.runs)])
    finally:
        shutil.rmtree(data_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
