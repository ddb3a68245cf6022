#!/usr/bin/env python3
"""Start of the input method itself (`ZanvoMac3`) under a private IBus daemon.

Timed from starting the process to its line "ZanvoMac3 is the IBus engine
now": libraries loaded, Qt and the engine started, the data folder read,
the engine registered with the daemon and selected. Each run is a new
process on the same data folder (filled by one untimed run first), ended
with SIGTERM before the next. --preload LIBS starts it with those libraries
loaded as well (LD_PRELOAD), alternating with plain runs, to see what
libraries cost a start. Prints medians, minima and maxima, and the load
average before the runs.

Needs an X server and a session bus of its own:
  scripts/with-xvfb dbus-run-session -- bench/im_start.py \\
      [--im build/ZanvoMac3/ZanvoMac3] [--runs 7] [--taskset 0,1] [--preload "LIBS"]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from startup import cpu_set

READY = "is the IBus engine now"


def start_once(command, env):
    """Milliseconds from starting `command` to its READY line, or None."""
    begin = time_ms()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, text=True)
    # A start that hangs ends the run instead of the benchmark waiting forever.
    watchdog = threading.Timer(60, process.kill)
    watchdog.start()
    took = None
    for line in process.stdout:
        if READY in line:
            took = time_ms() - begin
            break
    watchdog.cancel()
    process.terminate()
    process.wait()
    return took


def time_ms():
    return time.monotonic() * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--im", default="build/ZanvoMac3/ZanvoMac3")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--taskset", default="")
    parser.add_argument("--preload", default="")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        sys.exit("im_start.py: run it under scripts/with-xvfb dbus-run-session --")

    with tempfile.TemporaryDirectory(prefix="zanvo-im-start.") as home:
        measure(args, home)


def measure(args, home):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_CACHE_HOME=home + "/.cache")
    daemon = subprocess.Popen(["ibus-daemon", "--panel=disable"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        subprocess.run(["gdbus", "wait", "--session", "--timeout", "60", "org.freedesktop.IBus"], check=True)
        if args.taskset:
            # Started by a pinned harness, the input method starts pinned
            # without a `taskset` exec in its time; the daemon stays unpinned.
            os.sched_setaffinity(0, cpu_set(args.taskset))
        command = [args.im, "--verbose"]
        cases = {"plain": env}
        if args.preload:
            cases["preloaded"] = dict(env, LD_PRELOAD=args.preload)
        if start_once(command, env) is None:  # fills the data folder; untimed
            sys.exit("im_start.py: %s never said it was the IBus engine" % args.im)
        print("load average before: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
        times = {name: [] for name in cases}
        for _ in range(args.runs):
            for name, case_env in cases.items():
                took = start_once(command, case_env)
                if took is None:
                    sys.exit("im_start.py: a start of %s (%s) never said it was the IBus engine" % (args.im, name))
                times[name].append(took)
        for name, values in times.items():
            print("%-10s start to IBus engine: median %.1f ms, min %.1f, max %.1f (%d runs)" %
                  (name, statistics.median(values), min(values), max(values), len(values)))
    finally:
        daemon.terminate()
        daemon.wait()


if __name__ == "__main__":
    main()
