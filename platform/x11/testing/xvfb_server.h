// XvfbServer: a private virtual X server for one test, on a display number
// the server picks itself (-displayfd), so that parallel tests never race
// for one. The constructor returns once the server accepts connections; the
// destructor ends it.
//
//   XvfbServer x;
//   x.run({"xdotool", "key", "shift"});   // a program on this display
//   x.kill();                             // the server dies at once
//
// Thread-safety: one object is used by one thread.
#ifndef ZANVO_PLATFORM_X11_TESTING_XVFB_SERVER_H_
#define ZANVO_PLATFORM_X11_TESTING_XVFB_SERVER_H_

#include <memory>
#include <string>
#include <vector>

namespace zanvo::testing {

class ChildProcess;

class XvfbServer {
 public:
  // Throws std::runtime_error when Xvfb cannot be started.
  XvfbServer();
  // On the display ":N" given (a server that comes back where one was).
  explicit XvfbServer(const std::string& display);
  // On a display number far above those -displayfd hands out, so that a
  // test can end the server and start another on the same number while
  // other tests start servers of their own.
  static std::unique_ptr<XvfbServer> onHighDisplay();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N".
  const std::string& display() const { return display_; }
  // Ends the server at once (SIGKILL), as a crash would.
  void kill();
  // Runs `argv` (a program found on PATH) with DISPLAY set to this server
  // and waits for it; its exit status, or -1 when it could not start.
  int run(const std::vector<std::string>& argv) const;
  // Maps a top-level window of WM_CLASS class `windowClass` and gives it the
  // input focus; it lives as long as this object.
  void showFocusedWindow(const std::string& windowClass);

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string display_;
  void* windowConnection_ = nullptr;  // Display*
};

}  // namespace zanvo::testing

#endif  // ZANVO_PLATFORM_X11_TESTING_XVFB_SERVER_H_
