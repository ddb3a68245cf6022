// SHash: the 64-bit string hash that keys the rows of the association table
// (think.db). Stored values depend on every bit of it: never change it.
//
// The hash runs over the text's UTF-16 code units, low byte first, through a
// table of 256 values from a xorshift generator.
//
// Thread-safety: the table is a compile-time constant; every function may be
// called from any thread.
#ifndef ZANVO_ENGINE_EXTENSION_SHASH_H_
#define ZANVO_ENGINE_EXTENSION_SHASH_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace zanvo {

class SHash {
 public:
  static constexpr uint64_t kInitial = 0x12B9B0A15D0091A3;
  static constexpr uint64_t kMultiplier = 0x6A5D39EAE116586D;
  static constexpr uint64_t kSeed = 0x544B2FBACAAF1684;

  // The hash of the UTF-8 text `s`, as its UTF-16 form.
  static int64_t hash64(std::string_view s);

  static const std::array<int64_t, 256>& table();
};

// The hash of `s` under which the association table stores it.
inline int64_t slmHash(std::string_view s) { return SHash::hash64(s); }

}  // namespace zanvo

#endif  // ZANVO_ENGINE_EXTENSION_SHASH_H_
