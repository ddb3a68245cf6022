/*
 * Sorts each modifier change into press, tap, release, Caps Lock or combination and posts the
 * result at once. Events of the tap come in through tapEvent(), which resets that source's press
 * record and may strip Caps Lock before handing them to modifierFlagsHandler(). There the flags
 * are reduced to a comparable word and run through ordered tests, the first match returning. What
 * one event leaves in its source's two flags decides how a later release is reported, so events
 * must arrive in the order they happened.
 */
#include "ZanvoMac3/controller/modifier_tracker.h"

#include <cstdio>

#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "platform/imhost/notification_center.h"

namespace zanvo {
namespace {

namespace N = ModifierNotification;
using namespace ModifierFlag;

// The word the rules compare: the device bits of left Control and the
// Command keys fold away when more than Shift is held, those of the Shift
// keys otherwise.
uint32_t comparedFlags(uint32_t raw) {
  uint32_t flags = raw & ~0xFF00u;
  // Compared by size, not by bit: Control with its device bit already exceeds kControl alone. The
  // equalities below are exact, so a word that also holds Caps Lock stays unfolded and later fails
  // the single-modifier tests.
  if (flags > kControl) {
    if (flags == (kControl | DeviceFlag::kLeftControl)) flags = kControl;
    if (flags == (kCommand | DeviceFlag::kLeftCommand) || flags == (kCommand | DeviceFlag::kRightCommand)) {
      flags = kCommand;
    }
  } else if (flags == (kShift | DeviceFlag::kLeftShift) || flags == (kShift | DeviceFlag::kRightShift)) {
    flags = kShift;
  }
  return flags;
}

const char* nameOfKey(uint16_t code) {
  switch (code) {
    case KeyCode::kShift:
      return N::kLeftShift;
    case KeyCode::kRightShift:
      return N::kRightShift;
    case KeyCode::kControl:
      return N::kLeftControl;
    case KeyCode::kRightControl:
      return N::kRightControl;
    case KeyCode::kCommand:
      return N::kLeftCommand;
    case KeyCode::kRightCommand:
      return N::kRightCommand;
    default:
      // Callers test the code first, so post() never gets this null.
      return nullptr;
  }
}

void console(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

bool isLeftShiftOrControl(uint16_t code) { return code == KeyCode::kShift || code == KeyCode::kControl; }
bool isRightShiftOrControl(uint16_t code) { return code == KeyCode::kRightShift || code == KeyCode::kRightControl; }

}  // namespace

void ModifierFlagsTracker::post(const char* name, int status) {
  NotificationCenter& center = context_.notifications ? *context_.notifications : NotificationCenter::defaultCenter();
  center.post(name, static_cast<int64_t>(status));
}

void ModifierFlagsTracker::tapEvent(const KeyEvent& event) {
  // Cleared even if the event is then ignored. Shift pressed and released through the tap
  // therefore gives 0 and then 2, not 1.
  tap_.pressed = false;
  if (!context_.state.inputSourceSelected) return;
  // With Caps Lock on, Shift would arrive as kCapsLock plus kShift, fail the equality with kShift
  // and count as a combination. The Caps Lock key keeps its bit, which tells on from off.
  const bool dropCapsLock = (event.rawFlags() & kCapsLock) && event.keyCode() != KeyCode::kCapsLock &&
                            context_.engine->configManager()->capslockSwitchMode();
  if (!dropCapsLock) {
    modifierFlagsHandler(event, false);
    return;
  }
  modifierFlagsHandler(KeyEvent(event.type(), event.keyCode(), event.rawFlags() & ~kCapsLock, event.characters(),
                                event.isSpecialKey(), event.native()),
                       false);
}

void ModifierFlagsTracker::modifierFlagsHandler(const KeyEvent& event, bool fromKeyEvent) {
  SourceFlags& source = fromKeyEvent ? keys_ : tap_;
  const int c = fromKeyEvent ? N::kFromKeyEvent : 0;
  const uint32_t flags = comparedFlags(event.rawFlags());
  const uint16_t code = event.keyCode();

  // Control and Shift held together.
  if ((flags & kDeviceIndependentMask) == (kControl | kShift)) {
    if (isLeftShiftOrControl(code)) {
      // Kept for the release. From key events, Control down, Shift down, Shift up, Control up
      // posts 10, 10, nothing, then 11 under the pair's name, because pressed survives from the
      // first key.
      source.ctrlShift = true;
      post(N::kLeftControlShift, c);
      return;
    }
    if (isRightShiftOrControl(code)) {
      source.ctrlShift = true;
      post(N::kRightControlShift, c);
      return;
    }
  }
  // One of the pair released while the other is still held.
  if ((flags == kControl && (code == KeyCode::kShift || code == KeyCode::kRightShift)) ||
      (flags == kShift && (code == KeyCode::kControl || code == KeyCode::kRightControl))) {
    // Leaves both flags alone, so the last key's release can still complete the pair as a tap.
    return;
  }
  const bool shiftOrControl = isLeftShiftOrControl(code) || isRightShiftOrControl(code);
  if (flags == 0 && shiftOrControl) {
    // The key that comes up last picks the left or right name.
    const char* name = source.ctrlShift ? (isLeftShiftOrControl(code) ? N::kLeftControlShift : N::kRightControlShift)
                                        : nameOfKey(code);
    if (source.pressed) {
      source.pressed = false;
      source.ctrlShift = false;
      if (isRightShiftOrControl(code)) console("switch!");
      post(name, c + N::kTap);
    } else {
      post(name, c + N::kRelease);
    }
    return;
  }
  const bool shiftPress = (code == KeyCode::kShift || code == KeyCode::kRightShift) && flags == kShift;
  const bool controlPress = (code == KeyCode::kControl || code == KeyCode::kRightControl) && flags == kControl;
  const bool commandKey = code == KeyCode::kCommand || code == KeyCode::kRightCommand;
  if (shiftPress || controlPress || (commandKey && flags == kCommand)) {
    source.pressed = true;
    post(nameOfKey(code), c + N::kPress);
    return;
  }
  if (commandKey && flags == 0) {
    if (source.pressed) {
      source.pressed = false;
      console("switch!");
      post(nameOfKey(code), c + N::kTap);
    } else {
      post(nameOfKey(code), c + N::kRelease);
    }
    return;
  }
  if (code == KeyCode::kCapsLock && (flags == kCapsLock || flags == 0)) {
    post(N::kCapsLock, c + (flags == kCapsLock ? N::kCapsLockOn : N::kCapsLockOff));
    return;
  }
  // Anything that gets here cancels a pending tap: left Shift down, A, Shift up gives 10, 15, 12
  // from key events. A plain letter without flags only resets.
  if (flags != 0) post(N::kRightControl, c + N::kCombination);
  source.pressed = false;
  source.ctrlShift = false;
}

}  // namespace zanvo
