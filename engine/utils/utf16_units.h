// UTF-16 views of the engine's UTF-8 texts, for the places that count or hash
// UTF-16 code units (stored hashes and lengths are defined over them).
//
// Decoding: well-formed UTF-8 gives its code points as UTF-16 units (a pair
// for code points above U+FFFF). Each maximal ill-formed part gives one
// U+FFFD. A three-byte sequence that encodes a surrogate (ED A0..BF xx) gives
// that surrogate unit, so texts carried over from UTF-16 with a lone
// surrogate keep it.
//
// Thread-safety: pure functions.
#ifndef ZANVO_ENGINE_UTILS_UTF16_UNITS_H_
#define ZANVO_ENGINE_UTILS_UTF16_UNITS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zanvo {

// Calls `f(uint16_t unit)` for each UTF-16 code unit of `utf8`, in order,
// without allocating.
template <typename F>
void forEachUtf16Unit(std::string_view utf8, F&& f) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      f(static_cast<uint16_t>(b));
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte for each lead byte.
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      f(static_cast<uint16_t>(0xFFFD));
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < n) {
      const unsigned char c = p[j];
      if (got == 0 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) break;
      cp = (cp << 6) | (c & 0x3F);
      ++j;
      ++got;
    }
    i = j;
    if (got < need) {
      f(static_cast<uint16_t>(0xFFFD));
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      f(static_cast<uint16_t>(0xD800 | (cp >> 10)));
      f(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
      f(static_cast<uint16_t>(cp));
    }
  }
}

// The number of UTF-16 code units of `utf8`.
inline size_t utf16Length(std::string_view utf8) {
  size_t length = 0;
  forEachUtf16Unit(utf8, [&length](uint16_t) { ++length; });
  return length;
}

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_UTF16_UNITS_H_
