// The rules of a key down that has a character, in their fixed order. Each
// decides (handled or passed) or leaves the key to the next; a key no rule
// takes is input of the composition.
#include <iterator>

#include "ZanvoMac3/controller/text_rules.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/inputstrategy/text_characters.h"

namespace zanvo {
namespace {

constexpr std::string_view kMathOperations = "0123456789+-*/().";
constexpr std::string_view kUpperCaseAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kWindowPunctuation = ",.[]-=";

bool isBootKey(std::string_view character) { return character == ";" || character == "'"; }

bool isAddressPunctuation(std::string_view c) { return c == "." || c == ":" || c == "/" || c == "@"; }

}  // namespace

bool ZanvoController::handleCharacterKey(const KeyEvent& event, const std::string& character) {
  const CharacterKey key = characterKey(event, character);
  using Rule = std::optional<bool> (ZanvoController::*)(const CharacterKey&);
  static constexpr Rule kRules[] = {
      &ZanvoController::addressTextKey,     &ZanvoController::apostropheKey,   &ZanvoController::calculatorKey,
      &ZanvoController::bootKeyChoosesKey,  &ZanvoController::slashChoosesKey, &ZanvoController::halfWidthAfterDigitKey,
      &ZanvoController::addressPunctuationKey, &ZanvoController::maskKeyAlone, &ZanvoController::notInputKey,
      &ZanvoController::bootModeKey,
  };
  for (Rule rule : kRules) {
    if (std::optional<bool> handled = (this->*rule)(key)) return *handled;
  }
  return appendCharacterKey(key);
}

ZanvoController::CharacterKey ZanvoController::characterKey(const KeyEvent& event, const std::string& character) const {
  const ConfigManager& config = this->config();
  std::string buffer = engine().inputBuffer();
  std::string first(firstCharacter(buffer));
  return CharacterKey{
      .event = event,
      .character = character,
      .buffer = std::move(buffer),
      .first = std::move(first),
      .visible = window().isVisible(),
      .extra = contains(config.extraCode(), character),
      .keypadOnScreen = config.numberPadOnScreen() && event.flags() == ModifierFlag::kNumericPad,
  };
}

std::optional<bool> ZanvoController::addressTextKey(const CharacterKey& key) {
  // In a mail or web address its digits and punctuation are text: no
  // choice, page key or full-width form breaks it up (a?id=1&x=2, a_b,
  // mail-2, host:a/b). So are digits after a digit the candidates did not
  // take (v1.2.3).
  if (key.extra || key.keypadOnScreen) return std::nullopt;
  const bool addressText = isAddressBuffer(key.buffer) && isAddressCharacter(key.character);
  const bool digitAfterDigit = isDigitCharacter(key.character) && holdsDigit(key.buffer) && !isBootKey(key.first);
  if (!addressText && !digitAfterDigit) return std::nullopt;
  appendInput(key.character, false);
  setNeedEnComma(false);
  return true;
}

std::optional<bool> ZanvoController::apostropheKey(const CharacterKey& key) {
  // An apostrophe inside a full-spelling "z" buffer, or between syllables.
  const ConfigManager& config = this->config();
  if (key.character != "'" || !key.visible) return std::nullopt;
  const bool zSpelled = config.zFullSpell() && characterCount(key.buffer) > 1 && key.first == "z";
  if (!zSpelled && (key.extra || !config.quanPin())) return std::nullopt;
  appendInput("'", false);
  return true;
}

std::optional<bool> ZanvoController::calculatorKey(const CharacterKey& key) {
  // Calculator input after ";".
  if (!contains(kMathOperations, key.character) || key.keypadOnScreen || config().disableBootButton() ||
      key.first != ";") {
    return std::nullopt;
  }
  appendInput(key.character, true);
  setNeedEnComma(false);
  return true;
}

std::optional<bool> ZanvoController::bootKeyChoosesKey(const CharacterKey& key) {
  // ";" and "'" choose the second and third candidate. Where there is no
  // such choice they end the composition and are punctuation.
  if (key.extra || !isBootKey(key.character) || key.first.empty() || isBootKey(key.first)) return std::nullopt;
  if (!config().closeBootButtonSecond() && key.visible) {
    const size_t count = engine().candidates().size();
    if (count != 1) {
      chooseCandidate(key.character == ";" ? 1 : 2);
      return true;
    }
    window().selectCandidate(0);
  }
  commitWholeComposition();
  return handlePunctuation(key.event);
}

std::optional<bool> ZanvoController::slashChoosesKey(const CharacterKey& key) {
  if (key.extra || (key.character != "/" && key.character != "\\") || !key.visible || !config().xg23()) {
    return std::nullopt;
  }
  chooseCandidate(key.character == "/" ? 1 : 2);
  return true;
}

std::optional<bool> ZanvoController::halfWidthAfterDigitKey(const CharacterKey& key) {
  // Right after a digit typed straight into the field these stay half-width:
  // 3.5, 10:30, 1/2, 3,500 (a thousands separator far more often than a
  // Chinese comma). Not with Control or Command: a shortcut.
  const bool shortcut = (key.event.flags() & (ModifierFlag::kControl | ModifierFlag::kCommand)) != 0;
  if (key.extra || !needEnComma_ || shortcut || (!isAddressPunctuation(key.character) && key.character != ",")) {
    return std::nullopt;
  }
  needEnComma_ = false;
  // Digits then "@" (a QQ number's mail address): the rest of the address
  // goes into the buffer after the "@", where its dots and digits stay.
  if (key.character == "@" && config().internetPoint() && key.buffer.empty()) {
    appendInput(key.character, false);
    return true;
  }
  return typeForKey(key.event, key.character);
}

std::optional<bool> ZanvoController::addressPunctuationKey(const CharacterKey& key) {
  // Web and mail addresses stay together in the buffer.
  if (key.extra || !isAddressPunctuation(key.character) || !config().internetPoint()) return std::nullopt;
  const std::string& c = key.character;
  const std::string& buffer = key.buffer;
  const bool startsAddress = buffer.starts_with("www") || buffer.starts_with("ftp") ||
                             buffer.find_first_of(".:@") != std::string::npos;
  const bool startsScheme = buffer.starts_with("http") || buffer.starts_with("ftp") ||
                            buffer.starts_with("mailto") || buffer.starts_with("file");
  const bool append = (c == "@" && key.visible) || (c == "/" && (contains(buffer, ".") || contains(buffer, ":"))) ||
                      (c == "." && !buffer.empty() && (engine().candidates().empty() || startsAddress)) ||
                      (c == ":" && startsScheme);
  if (!append) return std::nullopt;
  appendInput(c, false);
  return true;
}

std::optional<bool> ZanvoController::maskKeyAlone(const CharacterKey& key) {
  // The code table's mask key alone.
  const ConfigManager& config = this->config();
  if (!config.isCodeTableModeOn() || key.character != config.maskKey() || key.buffer != key.character) {
    return std::nullopt;
  }
  if (!handlePunctuation(key.event)) clientInsertText(key.character);
  engine().cleanCache();
  appendInput("", false);
  return true;
}

std::optional<bool> ZanvoController::notInputKey(const CharacterKey& key) {
  // Capitals, the window's punctuation keys, digits, and the rest by key
  // code.
  if (contains(validInputCharacters(), key.character) && !key.keypadOnScreen) return std::nullopt;
  const std::string& c = key.character;
  if (characterCount(c) == 1 && contains(kUpperCaseAlphabet, c)) return handleShiftedLetter(c);
  if (key.visible && characterCount(c) == 1 && contains(kWindowPunctuation, c)) {
    if (auto handled = windowKeys().punctuationKey(*this, key.event, c)) return *handled;
  }
  if (isDigitCharacter(c)) {
    if (auto handled = windowKeys().digitKey(*this, key.event, c)) return *handled;
  }
  setNeedEnComma(false);
  return handleKeyCode(key.event);
}

std::optional<bool> ZanvoController::bootModeKey(const CharacterKey& key) {
  // The buffer begins with ";" or "'": the key chooses from a lettered
  // window, or names a boot line.
  if (key.extra || config().disableBootButton() || !isBootKey(key.first)) return std::nullopt;
  if (key.visible && window().alphaIndex()) {
    const std::string lower = asciiLower(key.character);
    const int position = lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'd' ? lower[0] - 'a' : 0;
    chooseCandidate(position);
    return true;
  }
  setSelectedCandidateText("");
  window().hide();
  return processInputKey(key.character);
}

bool ZanvoController::appendCharacterKey(const CharacterKey& key) {
  if (key.buffer.empty()) {
    internetPointTimeStamp_.reset();
  } else if (internetPointRecent() && !key.extra) {
    // The "." that paged the window belonged to an address after all.
    appendInput(".", false);
    internetPointTimeStamp_.reset();
  }
  appendInput(key.character, false);
  setNeedEnComma(false);
  return true;
}

}  // namespace zanvo
