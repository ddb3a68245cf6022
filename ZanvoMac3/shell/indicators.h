// Indicators: what the input method shows and plays beside the candidate
// window: the status item, the touch bar and its control-strip item, the
// mode hint near the caret, the key click and named sounds, and the
// permission and about windows. It is also what the controllers call for
// hints, clicks and the touch bar (ModeDisplay, KeySound, TouchBar).
// indicators::DeskIndicators (ZanvoMac3/indicators/) is the program's; the
// shell's tests record.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_SHELL_INDICATORS_H_
#define ZANVO_ZANVOMAC3_SHELL_INDICATORS_H_

#include <string>

#include "ZanvoMac3/controller/controller_context.h"
#include "platform/imhost/im_client.h"

namespace zanvo::shell {

class Indicators : public ModeDisplay, public KeySound, public TouchBar {
 public:
  // Shows the status item when the statusBarHint setting is on.
  virtual void showStatusItem() = 0;
  // Removes the status item, if one is shown.
  virtual void removeStatusItem() = 0;
  // The touch bar's control-strip item is offered.
  virtual void showTouchBarItem() = 0;
  // The input method's touch bar goes away.
  virtual void dismissTouchBar() = 0;

  // One of the named sounds: "Frog", "buffer-hide", "buffer-show".
  virtual void playSound(const std::string& name) = 0;
  // Reads the key click sound again (it may have been replaced).
  virtual void loadClickSound() = 0;

  // A new accessibility-permission window.
  virtual void openAccessWindow() = 0;
  // The about window, made once and brought to the front.
  virtual void showAbout() = 0;
};

}  // namespace zanvo::shell

#endif  // ZANVO_ZANVOMAC3_SHELL_INDICATORS_H_
