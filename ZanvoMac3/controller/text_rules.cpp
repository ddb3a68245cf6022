/*
 * Answers small questions about the typed buffer and single characters for the key rules. Counting
 * and cutting go through splitCharacters, while the letter and digit tests compare single bytes,
 * so a character of several bytes fails them by its size alone. The buffer tests are built from
 * these.
 */
#include "ZanvoMac3/controller/text_rules.h"

#include <algorithm>

#include "engine/inputstrategy/text_characters.h"
#include "platform/imhost/utf16_text.h"

namespace zanvo {

size_t characterCount(std::string_view text) { return splitCharacters(text).size(); }

std::string dropLastCharacters(std::string_view text, size_t n) {
  const auto characters = splitCharacters(text);
  if (n >= characters.size()) return {};
  // The pieces are views into `text`, so the distance to the first dropped one is the number of
  // bytes to keep. For "a你b" and n = 2 that piece is "你" at byte 1, which leaves "a".
  const auto& last = characters[characters.size() - n];
  return std::string(text.substr(0, static_cast<size_t>(last.data() - text.data())));
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  // Only A to Z change. The bytes of longer UTF-8 characters lie outside that range and pass
  // through untouched, whatever the locale.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return out;
}

bool contains(std::string_view text, std::string_view part) {
  // An empty part counts as not contained, although find would report it at position 0.
  return !part.empty() && text.find(part) != std::string_view::npos;
}

bool isLatinCharacter(std::string_view c) {
  return c.size() == 1 && ((c[0] >= 'a' && c[0] <= 'z') || (c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= '0' && c[0] <= '9'));
}

bool isCjkCharacter(std::string_view c) {
  const std::u32string units = utf8ToUtf32(c);
  // The size test comes first, so empty text is rejected before units[0] is read.
  return units.size() == 1 && units[0] >= 0x4E00 && units[0] <= 0x9FA5;
}

bool isDigitCharacter(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }

StringMap punctuationMap(const BaseConfigManager& config) {
  StringMap map = config.puncMapDict();
  return map.empty() ? BaseConfigManager::defaultPunctuationMapping() : map;
}

bool isCalculatorBuffer(std::string_view buffer) {
  return buffer.size() >= 2 && buffer[0] == ';' && isDigitCharacter(buffer.substr(1, 1));
}

bool isAddressBuffer(std::string_view buffer) {
  return contains(buffer, "@") || contains(buffer, "://") || buffer.starts_with("www.") ||
         buffer.starts_with("ftp.") || buffer.starts_with("mailto:");
}

bool isAddressCharacter(std::string_view character) {
  constexpr std::string_view kAddressPunctuation = "-_.+=?&%#~:/";
  // The size test keeps out runs such as ":/", which contains would find in the list.
  return isDigitCharacter(character) || (character.size() == 1 && contains(kAddressPunctuation, character));
}

bool holdsDigit(std::string_view buffer) { return buffer.find_first_of("0123456789") != std::string_view::npos; }

}  // namespace zanvo
