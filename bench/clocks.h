// The clocks the benchmarks read besides std::chrono's: the calling
// thread's processor time, and a moment as "HH:MM:SS.mmm UTC", the form
// they print times of day in, so that one program's lines can be set
// beside another's.
#ifndef ZANVO_BENCH_CLOCKS_H_
#define ZANVO_BENCH_CLOCKS_H_

#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace zanvo::bench {

// The calling thread's processor time so far, ms.
inline double threadCpuMs() {
  timespec now {};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline std::string utcTime(std::chrono::system_clock::time_point at) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  const time_t seconds = ms / 1000;
  tm utc {};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d UTC", utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

}  // namespace zanvo::bench

#endif  // ZANVO_BENCH_CLOCKS_H_
