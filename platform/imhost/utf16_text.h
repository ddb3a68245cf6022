// Conversions between the UTF-8 texts the programs keep and the UTF-16 code
// units clients count ranges in (and UTF-32 for single characters). Malformed
// UTF-8 gives U+FFFD per ill-formed part (see engine/utils/utf16_units.h); a
// lone surrogate in UTF-16 or UTF-32 becomes U+FFFD in UTF-8.
//
// Thread-safety: pure functions.
#ifndef ZANVO_PLATFORM_IMHOST_UTF16_TEXT_H_
#define ZANVO_PLATFORM_IMHOST_UTF16_TEXT_H_

#include <string>
#include <string_view>

namespace zanvo {

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
std::u32string utf8ToUtf32(std::string_view utf8);
std::string utf32ToUtf8(std::u32string_view utf32);

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_UTF16_TEXT_H_
