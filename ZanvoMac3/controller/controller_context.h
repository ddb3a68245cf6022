// ControllerContext: what every ZanvoController of the program shares: the
// engine wrapper, the candidate window's holder and the windows' context
// (the controller makes itself their active delegate), the process-wide
// state of the controllers, and the services of other parts of the program,
// each behind a small interface (the application shell fills them in; tests
// record).
//
// Thread-safety: main thread only, like the controllers.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_CONTROLLER_CONTEXT_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_CONTROLLER_CONTEXT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZanvoMac3/controller/held_keys.h"
#include "engine/shortcut/shortcut_command.h"
#include "platform/imhost/im_client.h"
#include "platform/imhost/key_event.h"

namespace zanvo {
namespace candidates {
class CandidateBarHolder;
struct CandidateContext;
}  // namespace candidates

class KeyLogger;
class NotificationCenter;
class UsLayoutKeyMap;
class UserDefaults;
class ZanvoController;
class ZanvoIMEngine;

// The controllers' process-wide state.
struct ControllerState {
  // The controller of the active client, set on activation.
  std::weak_ptr<ZanvoController> activeController;
  // The highlighted candidate's text, as the window last reported it: the
  // text the next commit inserts.
  std::string selectedCandidateText;
  // The client's text orientation at the last buffer change (1 horizontal).
  int32_t clientTextOrientation = 1;
  // This input method is the selected one (kept by the status item); the
  // modifier tap's events count only then.
  bool inputSourceSelected = false;
  // Keys typed while the input plan changes (held_keys.h).
  HeldKeys heldKeys;
};

// Key clicks and system sounds.
class KeySound {
 public:
  virtual ~KeySound() = default;
  // The click of one key (when the settings ask for it).
  virtual void playClick() = 0;
  // A named alert sound of the desktop ("Frog": a learned word was removed).
  virtual void playSystemSound(const std::string& name) { (void)name; }
  // The desktop's beep (a key that could not act).
  virtual void beep() {}
};

// The mode hint near the caret and the status item.
class ModeDisplay {
 public:
  virtual ~ModeDisplay() = default;
  // A short hint ("En", "中", "繁") near the client's caret (none: the mouse).
  virtual void showHint(const std::string& text, const ImClient* client) = 0;
  // The status item shows the mode.
  virtual void showMode(bool englishMode) = 0;
};

// The touch bar of a controller.
class TouchBar {
 public:
  virtual ~TouchBar() = default;
  // The English/Chinese button's title: "En" or "中".
  virtual void setModeButtonTitle(const std::string& title) = 0;
  // The traditional/simplified button's title: "繁" or "简".
  virtual void setScriptButtonTitle(const std::string& /*title*/) {}
  // The touch bar of a controller that lost its client's focus goes.
  virtual void dismiss(const ZanvoController& controller) = 0;
};

// The modifier tracker and its event tap: every key event passes it
// (modifier_tracker.h is the program's).
class ModifierTracker {
 public:
  virtual ~ModifierTracker() = default;
  // One event of a source: the controller's key events (fromKeyEvent) or
  // the tap.
  virtual void modifierFlagsHandler(const KeyEvent& event, bool fromKeyEvent) = 0;
  // A controller became active: the tap must be running.
  virtual void ensureEventTap() = 0;
};

// The keys that act on a visible candidate window: page keys, the
// punctuation keys that page, move or choose, digits and arrows. Each answers
// whether the key was handled, or none when no rule applied and the road goes
// on. CandidateWindowKeys (window_keys.h) has the program's rules.
class WindowKeys {
 public:
  virtual ~WindowKeys() = default;
  // Page Down, Page Up and Tab.
  virtual std::optional<bool> pageKey(ZanvoController& controller, const KeyEvent& event) = 0;
  // ",", ".", "[", "]", "-", "=" while the window shows.
  virtual std::optional<bool> punctuationKey(ZanvoController& controller, const KeyEvent& event,
                                             const std::string& character) = 0;
  // A digit that is no input character, window shown or not.
  virtual std::optional<bool> digitKey(ZanvoController& controller, const KeyEvent& event,
                                       const std::string& digit) = 0;
  // The four arrows while the window shows.
  virtual std::optional<bool> arrowKey(ZanvoController& controller, const KeyEvent& event) = 0;
};

// No window rules: every key goes on down the road.
class NoWindowKeys final : public WindowKeys {
 public:
  std::optional<bool> pageKey(ZanvoController&, const KeyEvent&) override { return std::nullopt; }
  std::optional<bool> punctuationKey(ZanvoController&, const KeyEvent&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<bool> digitKey(ZanvoController&, const KeyEvent&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<bool> arrowKey(ZanvoController&, const KeyEvent&) override { return std::nullopt; }
};

// Carries out the commands of one boot line, for one controller (held
// weakly: a command finds it gone and does nothing). A command may take
// steps on the main queue (synthesised key presses); `done` runs once its
// last step has run, and the next command waits for it.
class ShortcutExecutor {
 public:
  virtual ~ShortcutExecutor() = default;
  virtual void execute(const ShortcutCommand& command, std::function<void()> done) = 0;
};

using ShortcutExecutorFactory =
    std::function<std::shared_ptr<ShortcutExecutor>(std::weak_ptr<ZanvoController> controller)>;

struct ControllerContext {
  // Required.
  ZanvoIMEngine* engine = nullptr;
  candidates::CandidateBarHolder* window = nullptr;
  // The context `window` was made with: its active delegate follows the
  // active controller; its screen reader decides whether the buffer is shown
  // inline (voiceOverHideBuffer).
  candidates::CandidateContext* windowContext = nullptr;
  UserDefaults* defaults = nullptr;

  // Optional: absent services do nothing.
  KeyLogger* keyLogger = nullptr;
  KeySound* sound = nullptr;
  ModeDisplay* modeDisplay = nullptr;
  TouchBar* touchBar = nullptr;
  ModifierTracker* tracker = nullptr;
  // Every name of a client's program for the silent-program list (its own
  // first, then its desktop entries' program IDs); absent: its own.
  std::function<std::vector<std::string>(const std::string& program)> programNames;
  // Absent: CandidateWindowKeys.
  WindowKeys* windowKeys = nullptr;
  // Where the modifier notifications travel; absent: the default center.
  NotificationCenter* notifications = nullptr;
  // Absent: a boot line's commands are dropped, with a console line.
  ShortcutExecutorFactory executorFactory;
  // The US layout for forceQwerty; absent: UsLayoutKeyMap::shared().
  UsLayoutKeyMap* usLayout = nullptr;

  ControllerState state;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_CONTROLLER_CONTEXT_H_
