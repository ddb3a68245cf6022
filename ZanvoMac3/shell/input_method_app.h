// InputMethodApp: the whole input method in one process, as the program's
// main makes it: the main queue on the Qt loop, the settings, the engine
// wrapper and its key statistics, the candidate windows, the controllers'
// context with the boot-line executor, the input menu, the desktop services
// (the settings program's channel and sender watch on the session bus,
// notifications, logind's sleep and wake on the system bus, the workspace),
// the application shell, and the orderly end on SIGTERM and SIGINT.
//
// Services still to come (the modifier tap, the indicators' windows) are
// stand-ins here. The server is the IBus bridge's in the exec mode the
// options name (IBusFrontEnd), else the options' own.
//
// Thread-safety: make it, run it and destroy it on the main thread, inside
// a QApplication.
#ifndef ZANVO_ZANVOMAC3_SHELL_INPUT_METHOD_APP_H_
#define ZANVO_ZANVOMAC3_SHELL_INPUT_METHOD_APP_H_

#include <functional>
#include <memory>
#include <optional>

#include "ZanvoMac3/ibus/ibus_front_end.h"
#include "ZanvoMac3/shell/app_delegate.h"

namespace zanvo {

class Executor;
class ZanvoController;
struct ControllerContext;
class ZanvoIMEngine;

namespace shell {

class GracefulShutdown;

struct AppOptions {
  // Serve through the IBus daemon, started by it (Component) or not.
  std::optional<IBusFrontEnd::Mode> ibus;
  // The candidates in the IBus panel; absent: in Wayland sessions.
  std::optional<bool> ibusPanel;
  // Without `ibus`, the server; absent: a server whose clients come from
  // inside the process (tests).
  AppDelegate::ServerFactory makeServer;
  // The settings program's channel and the notifications on the session
  // bus; false: an in-process channel and no notifications.
  bool sessionBus = true;
  // Sleep and wake from logind on the system bus.
  bool followSleep = true;
  // Where the learning writes run; null: the general pool.
  Executor* learningExecutor = nullptr;
  // Runs first when the process begins to end.
  std::function<void()> ending;
};

class InputMethodApp {
 public:
  explicit InputMethodApp(AppOptions options);
  ~InputMethodApp();
  InputMethodApp(const InputMethodApp&) = delete;
  InputMethodApp& operator=(const InputMethodApp&) = delete;

  // Starts the shell (AppDelegate::start) and shows the menu to the server.
  void start();
  // Starts the shell unless it was, runs the event loop until the orderly
  // end and answers the exit code.
  int run();

  AppDelegate& delegate();
  ImServer& server();
  ZanvoIMEngine& engine();
  ControllerContext& controllerContext();
  GracefulShutdown& shutdown();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace shell
}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_SHELL_INPUT_METHOD_APP_H_
