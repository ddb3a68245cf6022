#include "platform/x11/x11_connection.h"

#include <X11/Xlib.h>

#include <map>
#include <utility>

#include "base/mutex.h"

namespace zanvo::x11 {
namespace {

// Our connections and their protocol errors; the handlers before ours serve
// the others.
struct Entry {
  const X11Connection* owner;
  int errors;
};
Mutex registryMu;
std::map<Display*, Entry>& registry() REQUIRES(registryMu) {
  static std::map<Display*, Entry> entries;
  return entries;
}
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIOHandler = nullptr;

bool isOurs(Display* display) {
  MutexLock lock(registryMu);
  return registry().contains(display);
}

int countError(Display* display, XErrorEvent* event) {
  {
    MutexLock lock(registryMu);
    auto it = registry().find(display);
    if (it != registry().end()) {
      ++it->second.errors;
      return 0;
    }
  }
  return previousHandler ? previousHandler(display, event) : 0;
}

// Xlib's default exits before the connection's exit handler is asked; ours
// returns for our connections, so that their exit handler decides.
int connectionLost(Display* display) {
  if (isOurs(display)) return 0;
  return previousIOHandler ? previousIOHandler(display) : 0;
}

void installErrorHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    previousHandler = XSetErrorHandler(countError);
    previousIOHandler = XSetIOErrorHandler(connectionLost);
  });
}

}  // namespace

X11Connection::X11Connection(const std::string& displayName) {
  installErrorHandlers();
  display_ = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!display_) return;
  {
    MutexLock lock(registryMu);
    registry()[display_] = Entry{this, 0};
  }
  XSetIOErrorExitHandler(display_, &X11Connection::onConnectionLost, this);
}

X11Connection::~X11Connection() {
  if (!display_) return;
  // Still ours while it closes: a server that went away meanwhile must not
  // reach Xlib's default handlers.
  XCloseDisplay(display_);
  MutexLock lock(registryMu);
  auto it = registry().find(display_);
  // Another thread's new connection may already have the same address.
  if (it != registry().end() && it->second.owner == this) registry().erase(it);
}

void X11Connection::onConnectionLost(Display*, void* self) { static_cast<X11Connection*>(self)->broken_ = true; }

int X11Connection::takeErrors() {
  if (!display_ || broken_) return 0;
  XSync(display_, False);
  MutexLock lock(registryMu);
  auto it = registry().find(display_);
  return it == registry().end() ? 0 : std::exchange(it->second.errors, 0);
}

}  // namespace zanvo::x11
