// X11Connection: one private Xlib connection that survives what would end the
// program under Xlib's defaults.
//
//   - Protocol errors (a window that vanished between two requests) are
//     counted on the connection instead of reaching Xlib's default handler,
//     which prints and exits. Errors of other Xlib connections of the
//     process still go to the handler that was installed before ours.
//   - A lost connection (the X server ended) marks the connection broken
//     instead of exiting (XSetIOErrorExitHandler). The Xlib call under way
//     returns; the owner sees isBroken() and closes the connection when it
//     is back in its own code.
//
// Thread-safety: one connection is used by one thread; separate connections
// may live on separate threads.
#ifndef ZANVO_PLATFORM_X11_X11_CONNECTION_H_
#define ZANVO_PLATFORM_X11_X11_CONNECTION_H_

#include <string>

typedef struct _XDisplay Display;

namespace zanvo::x11 {

class X11Connection {
 public:
  // Opens `displayName` (empty: $DISPLAY); isOpen() tells whether it worked.
  explicit X11Connection(const std::string& displayName = {});
  // Closes the connection (also a broken one).
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  bool isOpen() const { return display_ != nullptr; }
  Display* display() const { return display_; }

  // The server is gone: nothing more may be asked of the connection.
  bool isBroken() const { return broken_; }
  // Protocol errors since the last call (waits for the server's answers
  // first); 0 on a broken connection.
  int takeErrors();

 private:
  static void onConnectionLost(Display* display, void* self);

  Display* display_ = nullptr;
  bool broken_ = false;
};

}  // namespace zanvo::x11

#endif  // ZANVO_PLATFORM_X11_X11_CONNECTION_H_
