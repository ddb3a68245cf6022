/*
 * Converts text between UTF-8, UTF-16 and UTF-32. Decoding UTF-8 rests on forEachUtf16Unit, and
 * the UTF-32 form is made from the UTF-16 one, so malformed input is treated alike in both. Both
 * ways back to UTF-8 end in appendUtf8, which replaces what UTF-8 cannot hold.
 */
#include "platform/imhost/utf16_text.h"

#include "engine/utils/utf16_units.h"

namespace zanvo {
namespace {

void appendUtf8(std::string& out, char32_t c) {
  // Lone surrogates and values above U+10FFFF have no UTF-8 form, so they must be replaced before
  // the length is chosen.
  if (c >= 0xd800 && c <= 0xdfff) c = 0xfffd;
  if (c > 0x10ffff) c = 0xfffd;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    // U+4E2D gives E4 B8 AD: the top 4 bits, then 6, then 6.
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for well-formed text: no UTF-8 sequence gives more units than it has bytes.
  out.reserve(utf8.size());
  forEachUtf16Unit(utf8, [&out](uint16_t unit) { out += static_cast<char16_t>(unit); });
  return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < utf16.size() && utf16[i + 1] >= 0xdc00 &&
        utf16[i + 1] <= 0xdfff) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the extra step of i skips the low
      // half.
      c = 0x10000 + ((c - 0xd800) << 10) + (utf16[i + 1] - 0xdc00);
      ++i;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::u32string utf8ToUtf32(std::string_view utf8) {
  const std::u16string units = utf8ToUtf16(utf8);
  std::u32string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < units.size() && units[i + 1] >= 0xdc00 &&
        units[i + 1] <= 0xdfff) {
      c = 0x10000 + ((c - 0xd800) << 10) + (units[i + 1] - 0xdc00);
      ++i;
    }
    out += c;
  }
  return out;
}

std::string utf32ToUtf8(std::u32string_view utf32) {
  std::string out;
  for (char32_t c : utf32) appendUtf8(out, c);
  return out;
}

}  // namespace zanvo
