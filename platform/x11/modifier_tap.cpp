#include "platform/x11/modifier_tap.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

// Qt before Xlib, whose macros (Bool, Status, None) break Qt's headers.
#include <QSocketNotifier>
#include <QTimer>

#include "platform/imhost/key_table.h"
#include "platform/x11/x11_connection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace zanvo::x11 {
namespace {

bool waylandSession() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  return (wayland && *wayland) || (session && std::string_view(session) == "wayland");
}

void console(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

constexpr const char* kWayland = "modifier tap: none in a Wayland session";
constexpr const char* kNoDisplay = "modifier tap: no X display";
constexpr const char* kNoXInput2 = "modifier tap: the X server has no XInput 2";
constexpr const char* kRefused = "modifier tap: the X server refused it";

}  // namespace

ModifierTap::ModifierTap(Handler handler, std::string displayName)
    : handler_(std::move(handler)), displayName_(std::move(displayName)) {
  roles_.fill(KeyCode::kUnknown);
}

ModifierTap::~ModifierTap() { remove(); }

bool ModifierTap::isWorking() const { return connection_ && !connection_->isBroken() && notifier_; }

void ModifierTap::remove() {
  if (notifier_) {
    notifier_->setEnabled(false);
    // Not inside its own signal: a handler may remove the tap.
    if (reading_) {
      notifier_.release()->deleteLater();
    } else {
      notifier_.reset();
    }
  }
  connection_.reset();
  filter_.reset();
}

bool ModifierTap::install() {
  remove();
  const char* failure = waylandSession() ? kWayland : connect();
  if (!failure) {
    lastFailure_ = nullptr;
    return true;
  }
  remove();
  // Every activation tries again; the reason is said once.
  if (failure != lastFailure_) console(failure);
  lastFailure_ = failure;
  return false;
}

const char* ModifierTap::connect() {
  connection_ = std::make_unique<X11Connection>(displayName_);
  if (!connection_->isOpen()) return kNoDisplay;
  Display* display = connection_->display();

  int event = 0, error = 0;
  int major = 2, minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &xiOpcode_, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success || major < 2) {
    return kNoXInput2;
  }

  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);

  // Keyboard layout changes move the modifier keys.
  int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
  if (XkbQueryExtension(display, &xkbOpcode, &xkbEventBase_, &xkbError, &xkbMajor, &xkbMinor)) {
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) filter_.setCapsLocked(state.locked_mods & LockMask);
  } else {
    xkbEventBase_ = -1;
  }
  rebuildKeyRoles();
  if (connection_->takeErrors() > 0 || connection_->isBroken()) return kRefused;

  notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
  // Events Xlib already read while we asked the server are in its queue, where
  // the socket no longer tells of them.
  QTimer::singleShot(0, notifier_.get(), [this] { readEvents(); });
  return nullptr;
}

void ModifierTap::rebuildKeyRoles() {
  roles_.fill(KeyCode::kUnknown);
  Display* display = connection_->display();
  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(display, &minCode, &maxCode);
  if (minCode < 0 || maxCode > 255 || minCode > maxCode) return;
  int perCode = 0;
  KeySym* syms = XGetKeyboardMapping(display, static_cast<::KeyCode>(minCode), maxCode - minCode + 1, &perCode);
  if (!syms) return;
  for (int code = minCode; code <= maxCode && perCode > 0; ++code) {
    const auto place = keyByKeysym(static_cast<uint32_t>(syms[(code - minCode) * perCode]));
    if (place && TapKeyFilter::isModifierCode(place->key->macCode)) roles_[code] = place->key->macCode;
  }
  XFree(syms);
}

void ModifierTap::readEvents() {
  reading_ = true;
  while (connection_ && !connection_->isBroken() && XPending(connection_->display()) > 0) {
    Display* display = connection_->display();
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      rebuildKeyRoles();
      continue;
    }
    if (xkbEventBase_ >= 0 && event.type == xkbEventBase_) {
      rebuildKeyRoles();
      continue;
    }
    if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_) continue;
    if (!XGetEventData(display, &event.xcookie)) continue;
    const int type = event.xcookie.evtype;
    uint32_t xKeyCode = 0;
    bool repeat = false;
    if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
      const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
      xKeyCode = static_cast<uint32_t>(raw->detail);
      repeat = raw->flags & XIKeyRepeat;
    }
    XFreeEventData(display, &event.xcookie);
    if (xKeyCode != 0) handleRawKey(xKeyCode, type == XI_RawKeyPress, repeat);
  }
  if (connection_ && connection_->isBroken()) {
    console("modifier tap: the X connection was lost");
    remove();
  }
  reading_ = false;
}

void ModifierTap::handleRawKey(uint32_t xKeyCode, bool press, bool repeat) {
  const uint16_t macCode = xKeyCode < roles_.size() ? roles_[xKeyCode] : KeyCode::kUnknown;
  const std::optional<KeyEvent> out =
      macCode == KeyCode::kUnknown ? filter_.otherKey(press, repeat) : filter_.modifierKey(macCode, press, repeat);
  if (out && handler_) handler_(*out);
}

}  // namespace zanvo::x11
