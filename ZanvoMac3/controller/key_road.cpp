// The key event road: the fixed order of rules by which one key down is
// passed to the application, consumed by a rule, or becomes input of the
// composition. A rule either decides (handled or passed) or leaves the key
// to the next one; the last commits any composition and tries punctuation.
#include "engine/zanvo_engine.h"

#include <cstdio>

#include "ZanvoMac3/controller/boot_line_run.h"
#include "ZanvoMac3/controller/text_rules.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/key_logger.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/inputstrategy/text_characters.h"

namespace zanvo {
namespace {

constexpr std::string_view kMathOperations = "0123456789+-*/().";
constexpr std::string_view kUpperCaseAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kWindowPunctuation = ",.[]-=";

bool isArrow(uint16_t code) { return code >= KeyCode::kLeftArrow && code <= KeyCode::kUpArrow; }

// The modifier combinations that go down the road; others reach the
// application.
bool roadFlags(uint32_t flags) {
  using namespace ModifierFlag;
  return flags == 0 || flags == kShift || flags == kControl || flags == kOption || flags == kNumericPad;
}

bool isBootKey(std::string_view character) { return character == ";" || character == "'"; }

}  // namespace

std::string ZanvoController::validInputCharacters() const {
  const ConfigManager& config = this->config();
  std::string valid = "abcdefghijklmnopqrstuvwxyz";
  if (config.isCodeTableModeOn()) valid += config.maskKey();
  if (!config.disableBootButton()) valid += ";'";
  valid += config.extraCode();
  return valid;
}

bool ZanvoController::handleKey(const KeyEvent& event) {
  const bool keyDown = event.type() == KeyEventType::KeyDown;
  // Statistics count what the typist pressed, not what a password was.
  if (KeyLogger::isKeyPress(event) && context_.keyLogger && !isPasswordClient()) {
    context_.keyLogger->add(1, KeyLoggerType::KEY);
  }
  if (context_.tracker) context_.tracker->modifierFlagsHandler(event, true);
  // A controller that did not activate (our own windows) composes nothing.
  if (!keyDown || !activated_) return false;
  // The input plan is changing: the key is typed once the new one is in force.
  if (context_.state.heldKeys.holding()) {
    context_.state.heldKeys.add(weakSelf<ZanvoController>(), event);
    return true;
  }
  return keyDownRoad(event);
}

HeldKeys::Hold ZanvoController::holdKeys() { return context_.state.heldKeys.hold(); }

void ZanvoController::typeHeldKey(const KeyEvent& event) {
  // The field lost the focus meanwhile, and its composition with it.
  if (!activated_) return;
  if (keyDownRoad(event)) return;
  // Held, the key never reached the client: it goes now, down and up.
  if (ImClient* c = client()) {
    c->sendKey(event);
    c->sendKey(KeyEvent(KeyEventType::KeyUp, event.keyCode(), event.rawFlags(), event.characters(),
                        event.isSpecialKey(), event.native()));
  }
}

bool ZanvoController::keyDownRoad(const KeyEvent& event) {
  // The commands of a boot line typed before this key act first; while one
  // still sends its keys (a caret move), the key waits for the line's end.
  if (bootLine_) {
    bootLine_->catchUp();
    if (bootLine_->ended()) releaseKeysAfterLine();
  }
  if (bootLine_) {
    keysAfterLine_.push_back(event);
    return true;
  }
  return roadKey(event);
}

void ZanvoController::releaseKeysAfterLine() {
  bootLine_.reset();
  // A line typed among the held keys holds the rest in turn.
  while (!keysAfterLine_.empty() && !bootLine_) {
    const KeyEvent event = keysAfterLine_.front();
    keysAfterLine_.erase(keysAfterLine_.begin());
    if (roadKey(event)) continue;
    // Passed on late: as text where the key types some, so that it keeps its
    // place among the commits.
    ImClient* c = client();
    if (!c) continue;
    const std::string typed = event.characters().value_or("");
    const bool command =
        (event.flags() & (ModifierFlag::kControl | ModifierFlag::kOption | ModifierFlag::kCommand)) != 0;
    if (!command && !typed.empty() && static_cast<unsigned char>(typed[0]) >= 0x20 && typed != "\x7f") {
      clientInsertText(typed);
    } else {
      c->sendKey(event);
      c->sendKey(KeyEvent::keyUp(event.keyCode(), event.rawFlags()));
    }
  }
}

bool ZanvoController::roadKey(const KeyEvent& event) {
  if (context_.sound) context_.sound->playClick();
  timer_.invalidate();

  if (englishMode()) return false;

  const ConfigManager& config = this->config();
  const uint32_t flags = event.flags();
  const uint16_t code = event.keyCode();
  const std::optional<std::string> character = usLayoutCharacter(event);
  const bool hasCharacter = character && !character->empty();

  // Caps Lock types letters and digits at once.
  if (flags == ModifierFlag::kCapsLock && hasCharacter &&
      (contains(validInputCharacters(), asciiLower(*character)) ||
       isDigitCharacter(firstCharacter(*character)))) {
    return typeForKey(event, *character);
  }

  const bool visible = window().isVisible();
  if (visible && (code == KeyCode::kHome || code == KeyCode::kEnd)) return true;

  if (code != KeyCode::kPageUp && code != KeyCode::kPageDown && !isArrow(code) && !roadFlags(flags)) return false;

  const bool pageKey = code == KeyCode::kPageDown || code == KeyCode::kPageUp;
  const bool tabPage = code == KeyCode::kTab && config.tabPage();
  if (visible && (pageKey || tabPage)) {
    if (auto handled = windowKeys().pageKey(*this, event)) return *handled;
  }

  if (!hasCharacter) return handleKeyCode(event);
  return handleCharacterKey(event, *character);
}

bool ZanvoController::handleCharacterKey(const KeyEvent& event, const std::string& character) {
  const ConfigManager& config = this->config();
  ZanvoIMEngine& engine = this->engine();
  const uint32_t flags = event.flags();
  const bool visible = window().isVisible();
  const std::string buffer = engine.inputBuffer();
  const std::string first(firstCharacter(buffer));
  const bool extra = contains(config.extraCode(), character);
  const bool keypadOnScreen = config.numberPadOnScreen() && flags == ModifierFlag::kNumericPad;

  // In a mail or web address its digits and punctuation are text: no
  // choice, page key or full-width form breaks it up (a?id=1&x=2, a_b,
  // mail-2, host:a/b). So are digits after a digit the candidates did not
  // take (v1.2.3).
  if (!extra && !keypadOnScreen &&
      ((isAddressBuffer(buffer) && isAddressCharacter(character)) ||
       (isDigitCharacter(character) && holdsDigit(buffer) && !isBootKey(first)))) {
    appendInput(character, false);
    setNeedEnComma(false);
    return true;
  }

  // An apostrophe inside a full-spelling "z" buffer, or between syllables.
  if (character == "'" && visible &&
      ((config.zFullSpell() && characterCount(buffer) > 1 && first == "z") || (!extra && config.quanPin()))) {
    appendInput("'", false);
    return true;
  }

  // Calculator input after ";".
  if (contains(kMathOperations, character) && !keypadOnScreen && !config.disableBootButton() && first == ";") {
    appendInput(character, true);
    setNeedEnComma(false);
    return true;
  }

  // ";" and "'" choose the second and third candidate.
  if (!extra && isBootKey(character) && !first.empty() && !isBootKey(first)) {
    if (!config.closeBootButtonSecond() && visible) {
      const size_t count = engine.candidates().size();
      chooseCandidate(character == ";" ? 1 : 2);
      if (count == 1) return handlePunctuation(event);
      return true;
    }
    commitCandidate();
    return handlePunctuation(event);
  }

  if (!extra && (character == "/" || character == "\\") && visible && config.xg23()) {
    chooseCandidate(character == "/" ? 1 : 2);
    return true;
  }

  // Right after a digit typed straight into the field these stay half-width:
  // 3.5, 10:30, 1/2, 3,500 (a thousands separator far more often than a
  // Chinese comma). Not with Control or Command: a shortcut.
  const bool shortcut = (flags & (ModifierFlag::kControl | ModifierFlag::kCommand)) != 0;
  if (!extra && needEnComma_ && !shortcut &&
      (character == "." || character == ":" || character == "/" || character == "@" || character == ",")) {
    // Digits then "@" (a QQ number's mail address): the rest of the address
    // goes into the buffer after the "@", where its dots and digits stay.
    if (character == "@" && config.internetPoint() && buffer.empty()) {
      appendInput(character, false);
      needEnComma_ = false;
      return true;
    }
    needEnComma_ = false;
    return typeForKey(event, character);
  }
  // Web and mail addresses stay together in the buffer.
  if (!extra && (character == "." || character == ":" || character == "/" || character == "@")) {
    if (config.internetPoint()) {
      const bool append =
          (character == "@" && visible) ||
          (character == "/" && (contains(buffer, ".") || contains(buffer, ":"))) ||
          (character == "." && !buffer.empty() && engine.candidates().empty()) ||
          (character == "." && !buffer.empty() &&
           (buffer.starts_with("www") || buffer.starts_with("ftp") || buffer.find_first_of(".:@") != std::string::npos)) ||
          (character == ":" && (buffer.starts_with("http") || buffer.starts_with("ftp") ||
                                buffer.starts_with("mailto") || buffer.starts_with("file")));
      if (append) {
        appendInput(character, false);
        return true;
      }
    }
  }

  // The code table's mask key alone.
  if (config.isCodeTableModeOn() && character == config.maskKey() && buffer == character) {
    if (!handlePunctuation(event)) clientInsertText(character);
    engine.cleanCache();
    appendInput("", false);
    return true;
  }

  if (!contains(validInputCharacters(), character) || keypadOnScreen) {
    if (characterCount(character) == 1 && contains(kUpperCaseAlphabet, character)) return handleShiftedLetter(character);
    if (visible && characterCount(character) == 1 && contains(kWindowPunctuation, character)) {
      if (auto handled = windowKeys().punctuationKey(*this, event, character)) return *handled;
    }
    if (isDigitCharacter(character)) {
      if (auto handled = windowKeys().digitKey(*this, event, character)) return *handled;
    }
    setNeedEnComma(false);
    return handleKeyCode(event);
  }

  // Boot mode: the buffer begins with ";" or "'".
  if (!extra && !config.disableBootButton() && isBootKey(first)) {
    if (visible && window().alphaIndex()) {
      const std::string lower = asciiLower(character);
      const int position = lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'd' ? lower[0] - 'a' : 0;
      chooseCandidate(position);
      return true;
    }
    setSelectedCandidateText("");
    window().hide();
    return processInputKey(character);
  }

  if (buffer.empty()) {
    internetPointTimeStamp_.reset();
  } else if (internetPointRecent() && !extra) {
    // The "." that paged the window belonged to an address after all.
    appendInput(".", false);
    internetPointTimeStamp_.reset();
  }
  appendInput(character, false);
  setNeedEnComma(false);
  return true;
}

bool ZanvoController::handleKeyCode(const KeyEvent& event) {
  const ConfigManager& config = this->config();
  const uint16_t code = event.keyCode();
  const bool composing = !engine().inputBuffer().empty();

  if (isArrow(code)) {
    if (window().isVisible()) {
      if (auto handled = windowKeys().arrowKey(*this, event)) return *handled;
    }
    return handleRemainingKey(event);
  }
  if (code == KeyCode::kDelete || (code == KeyCode::kH && event.flags() == ModifierFlag::kControl)) {
    if (!composing) return handleRemainingKey(event);
    deleteBackward(event);
    return true;
  }
  if (code == KeyCode::kReturn || code == KeyCode::kKeypadEnter) {
    if (!composing) return handleRemainingKey(event);
    // While the waiting text stands in place of candidates the letters wait
    // too. Without resources no candidate ever comes: they go as typed.
    if (engine().showsNotice() && config.returnKeyBufferAction() == 0 && !engine().resourcesMissing()) {
      if (!engine().noticeDue()) appendInput("", false);
      return true;
    }
    if (config.returnKeyBufferAction() == 0) {
      commitComposition();
    } else {
      discardComposition();
      window().hide();
    }
    return true;
  }
  if (code == KeyCode::kSpace && composing) {
    if (window().isVisible() || !config.spaceClean()) {
      commitCandidate();
    } else {
      discardComposition();
      window().hide();
    }
    return true;
  }
  return handleRemainingKey(event);
}

bool ZanvoController::handleRemainingKey(const KeyEvent& event) {
  const bool composing = !engine().inputBuffer().empty();
  if (composing && event.keyCode() == KeyCode::kEscape) {
    discardComposition();
    window().reloadCells();
    window().hide();
    return true;
  }
  // Control is the desktop's shortcut key (Ctrl+V pastes): the letters stay
  // in the field as typed, as when the focus moves, and the key goes on.
  if (composing && event.flags() == ModifierFlag::kControl) {
    commitComposition();
    return false;
  }
  if (composing) commitCandidate();
  return handlePunctuation(event);
}

// ---- Deleting ----

void ZanvoController::deleteBackward(const KeyEvent& event) {
  internetPointTimeStamp_.reset();
  const size_t count = event.flags() == ModifierFlag::kOption ? unitToDelete() : 1;
  ZanvoIMEngine& engine = this->engine();
  engine.setInputBuffer(dropLastCharacters(engine.inputBuffer(), count));
  appendInput("", isCalculatorBuffer(engine.inputBuffer()));
  engine.discardLearning();
}

size_t ZanvoController::unitToDelete() const {
  const ConfigManager& config = this->config();
  const std::string& buffer = engine().inputBuffer();
  if (config.disableDatabase() || hasCapital(buffer) || buffer.find_first_of(".@") != std::string::npos) return 1;
  const bool zSpelled = config.zFullSpell() && buffer.starts_with('z') && characterCount(buffer) > 1;
  if (zSpelled || config.quanPin()) {
    const std::string keys = zSpelled ? buffer.substr(1) : buffer;
    // The last syllable of the decoder's split; a busy decoder is not
    // waited for, and then nothing is deleted.
    const std::optional<std::vector<std::string>> syllables =
        ZanvoEngine::tryWithEngine([&](ZanvoEngine& decoder) { return decoder.getSplitPinyin(keys); });
    if (!syllables || syllables->empty()) return 0;
    return characterCount(syllables->back());
  }
  return characterCount(buffer) % 2 == 1 ? 1 : 2;
}

}  // namespace zanvo
