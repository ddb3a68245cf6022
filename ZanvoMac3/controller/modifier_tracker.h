// ModifierFlagsTracker: turns the modifier changes of two sources into the
// notifications every controller decides on (ZanvoController::
// handleModifierTap). The sources are the key events the focused client's
// controller receives (fromKeyEvent) and the listen-only tap, which hears
// the keyboard of every program (platform/x11/modifier_tap.h) and hands its
// events to tapEvent().
//
// Notifications (names below), each with the status code as an integer
// object, plus 10 from the key-event source:
//   0  a modifier went down alone
//   1  it came up with its press recorded: a tap
//   2  it came up without a recorded press
//   3  Caps Lock turned on, 4 off ("CapslockPressed")
//   5  another key or modifier while modifiers were held: a combination,
//      posted as "RightControlPressed"
// Each source keeps its own "pressed" and "Control+Shift" flags. The tap
// clears its pressed flag before every event it passes on, so it never
// reports a tap itself, only what tells a tap from a combination.
//
// Thread-safety: main thread only; posts synchronously.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_MODIFIER_TRACKER_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_MODIFIER_TRACKER_H_

#include <functional>

#include "ZanvoMac3/controller/controller_context.h"

namespace zanvo {

namespace ModifierNotification {
inline constexpr const char* kCapsLock = "CapslockPressed";
inline constexpr const char* kLeftShift = "LeftShiftPressed";
inline constexpr const char* kRightShift = "RightShiftPressed";
inline constexpr const char* kLeftControl = "LeftControlPressed";
inline constexpr const char* kRightControl = "RightControlPressed";
inline constexpr const char* kLeftCommand = "LeftCommandPressed";
inline constexpr const char* kRightCommand = "RightCommandPressed";
inline constexpr const char* kLeftControlShift = "LeftCtrlAndShiftPressed";
inline constexpr const char* kRightControlShift = "RightCtrlAndShiftPressed";
// Status codes (plus kFromKeyEvent for the key-event source).
inline constexpr int kPress = 0;
inline constexpr int kTap = 1;
inline constexpr int kRelease = 2;
inline constexpr int kCapsLockOn = 3;
inline constexpr int kCapsLockOff = 4;
inline constexpr int kCombination = 5;
inline constexpr int kFromKeyEvent = 10;
}  // namespace ModifierNotification

class ModifierFlagsTracker final : public ModifierTracker {
 public:
  // `context` gives the settings, inputSourceSelected and the center; it must
  // outlive the tracker.
  explicit ModifierFlagsTracker(ControllerContext& context) : context_(context) {}

  void modifierFlagsHandler(const KeyEvent& event, bool fromKeyEvent) override;
  // Asks the program to install the tap when none works (set by the shell).
  void ensureEventTap() override {
    if (installTap_) installTap_();
  }
  void setTapInstaller(std::function<void()> install) { installTap_ = std::move(install); }

  // One event of the tap: counted only while this input method is the
  // selected one; with capslockSwitchMode the Caps Lock bit of other keys is
  // dropped.
  void tapEvent(const KeyEvent& event);

 private:
  struct SourceFlags {
    bool pressed = false;
    bool ctrlShift = false;
  };
  void post(const char* name, int status);

  ControllerContext& context_;
  std::function<void()> installTap_;
  SourceFlags tap_;
  SourceFlags keys_;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_MODIFIER_TRACKER_H_
