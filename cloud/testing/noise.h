// Test bytes: ones that do not repeat (xorshift), so that nothing between a
// test and the store can make them smaller, each seed its own; and a
// pattern that shows a piece out of place.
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

// Bytes that differ from piece to piece, so that a piece out of place shows.
inline std::string patterned(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
  return bytes;
}

}  // namespace zanvo::testing

#endif  // ZANVO_CLOUD_TESTING_NOISE_H_
