// What the controller does with a modifier notification: a tap of Shift,
// Control or Command alone chooses a candidate, commits one character of the
// highlighted word or switches the mode, by the settings.
//
// Both sources (the key events and the tap) usually report one change; the
// second report within 3 ms is dropped. A press starts a 0.1 s counter; a
// tap whose press lasted more than 0.2 s, or during which the selection
// changed (Shift+click), does not switch. The counter keeps its value until
// the tap's decision, so that the tap's own report of the release (which
// comes first) cannot make a long press look short. The selection compared
// is the client's at its own report of the press, even when that report is
// dropped as the same change: the client's text arrives in order with its
// keys, while the tap may hear the press before the client's last edit
// (select-all, Backspace, then a quick tap).
//
// A combination only the tap heard (a key the client never got) spoils the
// tap decision of the hold it happened in. The two sources arrive in either
// order, and the tap may be whole holds ahead (a Shift tap, then Shift+B at
// once, while the key events lag): the mark names its hold by number. Each
// source numbers its own lone presses (each keeps its order), and the key
// events' tap decision of hold n is spoiled only by the tap's mark of hold
// n; one the tap heard between its holds spoils none. A shortcut such as
// Ctrl+C thus never spoils the Shift tap after it, nor Shift+B the tap
// before it. The numbers start again as the controller activates: keys the
// client did not get (another program's) count only for the tap.
#include "ZanvoMac3/controller/modifier_tracker.h"
#include "ZanvoMac3/controller/text_rules.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/inputstrategy/text_characters.h"

namespace zanvo {
namespace {

namespace N = ModifierNotification;

constexpr std::chrono::microseconds kSameChange{3000};
constexpr std::chrono::milliseconds kCounterStep{100};
// Above this many steps a press is a long press.
constexpr int kLongPressSteps = 2;

bool nameHas(const std::string& name, std::string_view part) { return name.find(part) != std::string::npos; }

}  // namespace

void ZanvoController::handleModifierTap(const Notification& notification) {
  if (!activated_) return;
  const int64_t* object = notification.integer();
  if (!object) return;
  const MainQueue::TimePoint now = mainQueue().now();
  const bool fromTap = *object < N::kFromKeyEvent;
  const int status = static_cast<int>(fromTap ? *object : *object - N::kFromKeyEvent);
  const int source = fromTap ? 0 : 1;
  const std::string& name = notification.name;

  if (status == N::kPress) ++(fromTap ? tapHolds_ : keyHolds_);
  if (fromTap && (status == N::kPress || status == N::kRelease)) tapHolding_ = status == N::kPress;
  if (!fromTap && status == N::kPress) selectionCount_ = client() ? client()->selectedRange().length : 0;
  if (status == lastStatus_ && name == lastEventName_ && source != lastSource_ && lastTimestamp_ &&
      now - *lastTimestamp_ < kSameChange) {
    return;
  }
  lastStatus_ = status;
  lastEventName_ = name;
  lastSource_ = source;
  lastTimestamp_ = now;

  // Combinations come from the tap, which hears every program: they are
  // not written to the console, lest the log count keys typed elsewhere.
  if (!fromTap && status == N::kTap && comboHold_ == keyHolds_) {
    comboHold_.reset();
    timerTicks_ = 0;
    timer_.invalidate();
    return;
  }

  switch (status) {
    case N::kPress:
      timerTicks_ = 0;
      timer_ = mainQueue().repeat(kCounterStep, [this] { ++timerTicks_; });
      return;
    case N::kTap:
      decideTap(name);
      timerTicks_ = 0;
      timer_.invalidate();
      return;
    case N::kCombination:
      // Outside a hold (Alt+Tab) it spoils none.
      if (fromTap && tapHolding_) comboHold_ = tapHolds_;
      break;
    default:
      break;
  }
  // The press is over; its length waits for the decision.
  timer_.invalidate();
}

void ZanvoController::decideTap(const std::string& name) {
  const ConfigManager& config = this->config();
  const bool visible = window().isVisible();
  const bool highlighted = !selectedCandidateText().empty();

  struct Key {
    std::string_view part;
    std::string_view left;
    bool words2Char;
    bool reverse;
    bool choose23;
  };
  const Key keys[] = {
      {"Shift", N::kLeftShift, config.shiftWords2Char(), config.shiftWords2CharReverse(), config.shift23()},
      {"Control", N::kLeftControl, config.controlWords2Char(), config.controlWords2CharReverse(), config.control23()},
      {"Command", N::kLeftCommand, config.commandWords2Char(), config.commandWords2CharReverse(), config.command23()},
  };
  for (const Key& key : keys) {
    if (key.words2Char && visible && nameHas(name, key.part) && highlighted) {
      commitCharacterOfWord((name == key.left) != key.reverse);
      return;
    }
  }
  for (const Key& key : keys) {
    if (key.choose23 && visible && nameHas(name, key.part)) {
      chooseCandidate(name == key.left ? 1 : 2);
      return;
    }
  }

  const ImClient* c = client();
  if (timerTicks_ > kLongPressSteps || !c || c->selectedRange().length != selectionCount_) {
    selectionCount_ = 0;
    if (comboHold_ == keyHolds_) comboHold_.reset();
    return;
  }
  selectionCount_ = 0;
  const bool shift = name == N::kLeftShift || name == N::kRightShift;
  const bool control = name == N::kLeftControl || name == N::kRightControl;
  const bool controlShift = name == N::kLeftControlShift || name == N::kRightControlShift;
  if ((config.shiftSwitchMode() && shift) || (config.controlSwitchMode() && control) ||
      (config.controlShiftSwitchMode() && controlShift)) {
    toggleEnglishMode();
  }
}

void ZanvoController::commitCharacterOfWord(bool first) {
  const std::vector<std::string_view> characters = splitCharacters(selectedCandidateText());
  if (characters.empty()) return;
  const std::string ch(first ? characters.front() : characters.back());
  engine().cleanCache();
  setSelectedCandidateText("");
  engine().setLastCommittedText(ch);
  window().hide();
  clientInsertText(ch);
}

void ZanvoController::handleCapsLockSwitch(const Notification&) {
  if (!activated_) return;
  commitComposition();
}

}  // namespace zanvo
