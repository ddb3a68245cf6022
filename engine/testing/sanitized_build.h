// Whether this program is built under AddressSanitizer or ThreadSanitizer.
// There every process start and every key takes several times as long, and
// the sanitizers look for faults of memory and threads, which one pass over
// a path shows as well as ten. A test that repeats one path to catch an
// ordering that shows in some runs only (rounds, key delays) repeats it in
// the normal build and walks it once under a sanitizer: repeats() and
// keyDelays(). Nothing here may decide what a check expects.
#ifndef ZANVO_ENGINE_TESTING_SANITIZED_BUILD_H_
#define ZANVO_ENGINE_TESTING_SANITIZED_BUILD_H_

#include <vector>

namespace zanvo::testing {

// GCC names a sanitizer build with __SANITIZE_*__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// How many times to walk a path that the normal build walks `normal` times.
constexpr int repeats(int normal) { return kSanitizedBuild ? 1 : normal; }

// xdotool's --delay values to send keys with: at full speed and 10 ms
// apart, at full speed only under a sanitizer (whose input method lags
// behind keys 10 ms apart as well).
inline std::vector<const char*> keyDelays() {
  if (kSanitizedBuild) return {"0"};
  return {"0", "10"};
}

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_SANITIZED_BUILD_H_
