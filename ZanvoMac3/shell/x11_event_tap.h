// X11EventTap: the event tap of an X11 session: the listen-only modifier tap
// (platform/x11/modifier_tap.h) handing what it hears to the controllers'
// modifier tracker as the tap's source.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_SHELL_X11_EVENT_TAP_H_
#define ZANVO_ZANVOMAC3_SHELL_X11_EVENT_TAP_H_

#include <string>

#include "ZanvoMac3/controller/modifier_tracker.h"
#include "ZanvoMac3/shell/event_tap.h"
#include "platform/x11/modifier_tap.h"

namespace zanvo::shell {

class X11EventTap final : public EventTap {
 public:
  // `tracker` must outlive the tap; `displayName` empty: $DISPLAY.
  explicit X11EventTap(ModifierFlagsTracker& tracker, std::string displayName = {})
      : tap_([&tracker](const KeyEvent& event) { tracker.tapEvent(event); }, std::move(displayName)) {}

  bool isWorking() const override { return tap_.isWorking(); }
  bool install() override { return tap_.install(); }
  void remove() override { tap_.remove(); }

 private:
  x11::ModifierTap tap_;
};

}  // namespace zanvo::shell

#endif  // ZANVO_ZANVOMAC3_SHELL_X11_EVENT_TAP_H_
