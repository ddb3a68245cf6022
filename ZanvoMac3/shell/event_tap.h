// EventTap: the listen-only keyboard tap that feeds the modifier tracker
// with key downs and modifier changes from every program. The shell
// installs it while the desktop lets the input method watch the keyboard
// (keyboardWatchAllowed) and removes it before sleep.
//
// NoEventTap stands in where no tap exists.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_SHELL_EVENT_TAP_H_
#define ZANVO_ZANVOMAC3_SHELL_EVENT_TAP_H_

#include <functional>

namespace zanvo::shell {

class EventTap {
 public:
  virtual ~EventTap() = default;

  // Installed, enabled and its connection valid.
  virtual bool isWorking() const = 0;
  // Makes a new tap (the caller removed any old one); false when none could
  // be made.
  virtual bool install() = 0;
  // Removes the tap, if any.
  virtual void remove() = 0;
};

class NoEventTap final : public EventTap {
 public:
  bool isWorking() const override { return false; }
  bool install() override { return false; }
  void remove() override {}
};

// Whether the desktop lets this process watch every program's keys: true
// in an X11 session (DISPLAY set), false under Wayland (WAYLAND_DISPLAY set
// or XDG_SESSION_TYPE "wayland"), false without a display.
bool keyboardWatchAllowed();
// The same rule over an environment lookup, for tests.
bool keyboardWatchAllowed(const std::function<const char*(const char*)>& env);
// Whether the user could give that access here: no desktop here asks for a
// grant. An X11 session lets every program watch the keyboard and a Wayland
// session lets none, whatever the user does; so it is an X11 session.
bool keyboardWatchGrantable();

}  // namespace zanvo::shell

#endif  // ZANVO_ZANVOMAC3_SHELL_EVENT_TAP_H_
