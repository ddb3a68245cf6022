#include "engine/extension/shash.h"

#include "engine/utils/utf16_units.h"

namespace zanvo {
namespace {

// The generator works on a signed state with sign-filling right shifts; the
// left shift and the xors are the same in unsigned arithmetic.
constexpr uint64_t sar(uint64_t x, int n) {
  return static_cast<uint64_t>(static_cast<int64_t>(x) >> n);
}

constexpr std::array<int64_t, 256> makeTable() {
  std::array<int64_t, 256> table{};
  uint64_t x = SHash::kSeed;
  for (int64_t& entry : table) {
    for (int step = 0; step < 31; ++step) {
      x ^= sar(x, 7);
      x ^= x << 11;
      x ^= sar(x, 10);
    }
    entry = static_cast<int64_t>(x);
  }
  return table;
}

constexpr std::array<int64_t, 256> kTable = makeTable();

}  // namespace

const std::array<int64_t, 256>& SHash::table() { return kTable; }

int64_t SHash::hash64(std::string_view s) {
  uint64_t h = kInitial;
  forEachUtf16Unit(s, [&h](uint16_t unit) {
    h = (h * kMultiplier) ^ static_cast<uint64_t>(kTable[unit & 0xFF]);
    h = (h * kMultiplier) ^ static_cast<uint64_t>(kTable[unit >> 8]);
  });
  return static_cast<int64_t>(h);
}

}  // namespace zanvo
