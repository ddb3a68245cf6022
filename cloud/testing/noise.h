// Bytes that do not repeat (xorshift), so that nothing between a test and
// the store can make them smaller; each seed gives its own.
#ifndef ZANVO_CLOUD_TESTING_NOISE_H_
#define ZANVO_CLOUD_TESTING_NOISE_H_

#include <cstdint>
#include <string>

namespace zanvo::testing {

inline std::string noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_NOISE_H_
