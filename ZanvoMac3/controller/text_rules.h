// Small text tests of the key rules, on UTF-8 texts whose characters are
// code points (engine/inputstrategy/text_characters.h).
//
// Thread-safety: pure functions.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_TEXT_RULES_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_TEXT_RULES_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "config/base_config_manager.h"

namespace zanvo {

// The punctuation map in force: an empty one stands for the default pairs,
// as it does when the map is loaded (a first start has loaded none yet).
StringMap punctuationMap(const BaseConfigManager& config);

size_t characterCount(std::string_view text);
// `text` without its last `n` characters (empty when it has no more).
std::string dropLastCharacters(std::string_view text, size_t n);
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
bool contains(std::string_view text, std::string_view part);

// One character: an ASCII letter or digit.
bool isLatinCharacter(std::string_view character);
// One character of the CJK unified ideographs U+4E00 to U+9FA5.
bool isCjkCharacter(std::string_view character);
// One character that is a decimal digit "0" to "9".
bool isDigitCharacter(std::string_view character);

// A calculator buffer: ";" followed by a digit.
bool isCalculatorBuffer(std::string_view buffer);

// A web or mail address being typed: the buffer holds "@" or "://", or
// begins with "www.", "ftp." or "mailto:". The characters of an address
// (isAddressCharacter) are text in it.
bool isAddressBuffer(std::string_view buffer);

// A character a mail or web address holds besides letters: a digit or one
// of - _ . + = ? & % # ~ : /
bool isAddressCharacter(std::string_view character);

// Whether the buffer holds a digit: one the candidates could not take (a
// version number's v1), after which digits are text too.
bool holdsDigit(std::string_view buffer);

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_TEXT_RULES_H_
