// Text of a signed 32-bit value in lower-case hexadecimal, without prefix or
// leading zeros; a negative value is a minus sign and the digits of its
// magnitude (0x80000000 -> "-80000000"). The data readers name a wrong magic
// number this way.
#ifndef ZANVO_ENGINE_UTILS_SIGNED_HEX_H_
#define ZANVO_ENGINE_UTILS_SIGNED_HEX_H_

#include <cstdint>
#include <string>

namespace zanvo {

inline std::string signedHex(int32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // The magnitude in 64 bits, so that the smallest value has one too.
  uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(value))
                                 : static_cast<uint64_t>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[magnitude & 0xF]);
    magnitude >>= 4;
  } while (magnitude != 0);
  return value < 0 ? "-" + digits : digits;
}

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_SIGNED_HEX_H_
