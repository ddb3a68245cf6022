// The machine's own stalls: sleeps 1 ms at a time and prints each wake-up
// later than --over ms (10) with its UTC time, for --seconds (600), then
// how many wake-ups there were and how late the latest was.
//
// Run at real-time priority on a benchmark's processors, so that no process
// of the machine can keep it from running:
//
//   chrt -f 50 taskset -c 6 build/bench/stall_probe --seconds 1800
//
// What it then reports is time the processor was taken from every process
// (on a virtual machine, by the host). A benchmark's slow key at the same
// moment met that stall, not its own work.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/clocks.h"

int main(int argc, char** argv) {
  using Ms = std::chrono::duration<double, std::milli>;
  double seconds = 600;
  double overMs = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::strtod(argv[++i], nullptr);
    } else if (arg == "--over" && i + 1 < argc) {
      overMs = std::strtod(argv[++i], nullptr);
    } else {
      std::fprintf(stderr, "usage: stall_probe [--seconds N] [--over MS]\n");
      return 2;
    }
  }
  const auto nap = std::chrono::milliseconds(1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long wakeUps = 0;
  double latest = 0;
  while (true) {
    const auto before = std::chrono::steady_clock::now();
    if (before >= end) break;
    std::this_thread::sleep_for(nap);
    const double late = Ms(std::chrono::steady_clock::now() - before - nap).count();
    ++wakeUps;
    if (late > latest) latest = late;
    if (late > overMs) {
      std::printf("%s woke %.1f ms late\n", zanvo::bench::utcTime(std::chrono::system_clock::now()).c_str(), late);
      std::fflush(stdout);
    }
  }
  std::printf("%ld wake-ups, the latest %.1f ms late\n", wakeUps, latest);
  return 0;
}
