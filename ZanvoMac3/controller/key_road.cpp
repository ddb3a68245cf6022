// The key event road: the fixed order of rules by which one key down is
// passed to the application, consumed by a rule, or becomes input of the
// composition. A rule either decides (handled or passed) or leaves the key
// to the next one; the last commits any composition and tries punctuation.
// The rules of keys with a character are character_rules.cpp.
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

bool isArrow(uint16_t code) { return code >= KeyCode::kLeftArrow && code <= KeyCode::kUpArrow; }

// The modifier combinations that go down the road; others reach the
// application.
bool roadFlags(uint32_t flags) {
  using namespace ModifierFlag;
  return flags == 0 || flags == kShift || flags == kControl || flags == kOption || flags == kNumericPad;
}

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
  showRestBeforeKey();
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
  // The key ends the composition: its text comes after all of it.
  if (composing) commitWholeComposition();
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
