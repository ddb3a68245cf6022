// ModifierTap: the listen-only keyboard tap of an X11 session. It watches
// the keyboard of every program through XInput2 raw key events on the root
// window, on a private X connection read on the Qt event loop (a
// QSocketNotifier), and hands the modifier tracker what TapKeyFilter lets
// through: the modifier keys with their codes, and "another key", without
// its code, only while a modifier is held.
//
// Privacy. The tap sees every key typed anywhere. A key's X code is read in
// the X callback only to tell a modifier key from any other key and is then
// dropped; no other key's code, character or count leaves the callback, and
// the tap stores and logs nothing of what it hears.
//
// Life. install() makes a new tap (removing an old one first); it fails, and
// no tap exists, without an X display, in a Wayland session, or when the
// server lacks XInput 2. When the X connection is lost the tap stops
// (isWorking() turns false) and the program goes on; the next install()
// makes a new one. remove() ends it.
//
// Thread-safety: main thread only (the thread of the Qt event loop). The
// handler runs there, from the event loop; it may call remove() but must not
// destroy the tap.
#ifndef ZANVO_PLATFORM_X11_MODIFIER_TAP_H_
#define ZANVO_PLATFORM_X11_MODIFIER_TAP_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/imhost/key_event.h"
#include "platform/x11/tap_key_filter.h"

class QSocketNotifier;
class QObject;

namespace zanvo::x11 {

class X11Connection;

class ModifierTap {
 public:
  using Handler = std::function<void(const KeyEvent&)>;

  // `displayName` empty: $DISPLAY.
  explicit ModifierTap(Handler handler, std::string displayName = {});
  ~ModifierTap();
  ModifierTap(const ModifierTap&) = delete;
  ModifierTap& operator=(const ModifierTap&) = delete;

  // Installed and its connection alive.
  bool isWorking() const;
  // A new tap; false when none can be made (a console line says why, once
  // for a run of the same failure).
  bool install();
  void remove();

 private:
  // Null when the tap works, else why it does not.
  const char* connect();
  void rebuildKeyRoles();
  void readEvents();
  void handleRawKey(uint32_t xKeyCode, bool press, bool repeat);

  Handler handler_;
  std::string displayName_;
  std::unique_ptr<X11Connection> connection_;
  std::unique_ptr<QSocketNotifier> notifier_;
  int xiOpcode_ = 0;
  int xkbEventBase_ = -1;
  // The Mac code of each X key code's modifier key; kUnknown for the others.
  std::array<uint16_t, 256> roles_{};
  TapKeyFilter filter_;
  bool reading_ = false;
  const char* lastFailure_ = nullptr;
};

}  // namespace zanvo::x11

#endif  // ZANVO_PLATFORM_X11_MODIFIER_TAP_H_
