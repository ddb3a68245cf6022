#include "tables/text_decoder.h"

#include <cstdint>
#include <stdexcept>

#include <iconv.h>

#include "platform/utf8.h"

namespace zanvo::tables {
namespace {

void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Strict: an odd length or a surrogate without its partner fails.
std::optional<std::string> decodeUtf16(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  auto unit = [&](size_t i) -> uint32_t {
    const auto a = static_cast<uint8_t>(bytes[i]);
    const auto b = static_cast<uint8_t>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  for (size_t i = 0; i < bytes.size(); i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return std::nullopt;
      const uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    appendUtf8(out, c);
  }
  return out;
}

// Strict GB18030 through iconv: any invalid or incomplete sequence fails.
std::optional<std::string> decodeGb18030(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("the GB18030 decoder is not available");
  // A GB18030 character of n bytes never needs more than 2n bytes of UTF-8.
  std::string out(bytes.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0 &&
                  iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  // iconv's output is UTF-8 by construction; this guards against a converter
  // that passes a stray byte through.
  if (!isStrictUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<DecodedText> TextDecoder::decode(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    if (!isStrictUtf8(bytes)) return std::nullopt;
    return DecodedText{std::string(bytes), TextEncoding::utf8WithMark};
  }
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    const bool bigEndian = bytes[0] == '\xFE';
    auto text = decodeUtf16(bytes.substr(2), bigEndian);
    if (!text) return std::nullopt;
    return DecodedText{std::move(*text),
                       bigEndian ? TextEncoding::utf16BigEndian : TextEncoding::utf16LittleEndian};
  }
  if (isStrictUtf8(bytes)) return DecodedText{std::string(bytes), TextEncoding::utf8};
  if (auto text = decodeGb18030(bytes)) return DecodedText{std::move(*text), TextEncoding::gb18030};
  return std::nullopt;
}

}  // namespace zanvo::tables
