/*
 * Cuts UTF-8 text into characters by looking at lead and continuation bytes. characterLength is
 * the shared step: it returns 1 to 4 and stays inside the text, so the loops built on it always
 * move forward and finish, even on broken input. The letter functions compare single bytes with
 * ASCII ranges, which no byte of a multi-byte sequence falls into.
 */
#include "engine/inputstrategy/text_characters.h"

#include <algorithm>

namespace zanvo {
namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the character that starts at `i`: its lead byte's sequence
// length when every continuation byte is there, else 1.
size_t characterLength(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t need = 0;
  // Bytes 0x80 to 0xC1 and from 0xF5 up start no sequence, so `need` stays 0 and they count alone,
  // as ASCII does.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= text.size() || !isContinuation(static_cast<unsigned char>(text[i + k]))) return 1;
  }
  return need + 1;
}

}  // namespace

std::vector<std::string_view> splitCharacters(std::string_view text) {
  std::vector<std::string_view> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = characterLength(text, i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

bool holdsLargeSetHan(std::string_view text) {
  for (std::string_view c : splitCharacters(text)) {
    const auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(c[i])); };
    char32_t point = 0;
    // Shorter characters are skipped: two bytes reach U+07FF at most, below both ranges. F0 A0 80
    // 80 gives 0x20 << 12, which is U+20000.
    if (c.size() == 3) {
      point = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    } else if (c.size() == 4) {
      point = (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    } else {
      continue;
    }
    if ((point >= 0x3400 && point <= 0x4DBF) || (point >= 0x20000 && point <= 0x3FFFF)) return true;
  }
  return false;
}

std::string_view firstCharacters(std::string_view text, size_t n) {
  size_t end = 0;
  for (; n > 0 && end < text.size(); --n) end += characterLength(text, end);
  return text.substr(0, end);
}

std::string_view firstCharacter(std::string_view text) {
  if (text.empty()) return {};
  return text.substr(0, characterLength(text, 0));
}

std::string_view lastCharacter(std::string_view text) {
  if (text.empty()) return {};
  // Step back over at most three continuation bytes to a lead byte whose
  // character ends exactly at the end.
  const size_t end = text.size();
  for (size_t back = 1; back <= std::min<size_t>(4, end); ++back) {
    const size_t start = end - back;
    if (isContinuation(static_cast<unsigned char>(text[start]))) continue;
    // For E4 BD A0 the third step back meets E4, whose length 3 equals `back`, so the whole
    // character is returned. For 61 BD the second step meets 61 with length 1, so the last byte
    // stands alone.
    return characterLength(text, start) == back ? text.substr(start) : text.substr(end - 1);
  }
  return text.substr(end - 1);
}

std::string capitalizeFirst(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

bool hasCapital(std::string_view text) { return countCapitals(text) > 0; }

int countCapitals(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
}

}  // namespace zanvo
