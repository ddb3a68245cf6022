/*
 * Starts an Xvfb child process, learns its display number from the child's output and then serves
 * that display to a test. Construction blocks until the number has arrived, so every other method
 * finds display_ set. Programs are run as separate processes with DISPLAY pointing there, while
 * the focused window belongs to an Xlib connection that this object opens on first use. That
 * connection stays open until destruction, because the server destroys a client's windows when its
 * connection closes.
 */
#include "platform/x11/testing/xvfb_server.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <stdexcept>
#include <string_view>

#include "engine/testing/child_process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace zanvo::testing {
namespace {

std::string xvfbPath() {
  for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  throw std::runtime_error("no Xvfb (scripts/setup installs it)");
}

}  // namespace

XvfbServer::XvfbServer() : XvfbServer(std::string()) {}

XvfbServer::XvfbServer(const std::string& display) {
  // Xvfb writes its display number to fd 1 once it accepts connections.
  std::vector<std::string> args{"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "800x600x24"};
  // A given display goes in front of the options; without one, -displayfd makes the server choose
  // a free number. Either way display_ comes from the line the server writes: "99" becomes ":99".
  if (!display.empty()) args.insert(args.begin(), display);
  process_ = std::make_unique<ChildProcess>(xvfbPath(), args);
  const std::optional<std::string> number = process_->readLine(std::chrono::seconds(60));
  if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + *number;
}

XvfbServer::~XvfbServer() {
  if (windowConnection_) XCloseDisplay(static_cast<Display*>(windowConnection_));
}

void XvfbServer::showFocusedWindow(const std::string& windowClass) {
  if (!windowConnection_) windowConnection_ = XOpenDisplay(display_.c_str());
  Display* display = static_cast<Display*>(windowConnection_);
  if (!display) throw std::runtime_error("cannot connect to " + display_);
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
  // XClassHint wants writable char pointers, so both strings are local copies that live through
  // the call.
  std::string name = "zanvo";
  std::string className = windowClass;
  XClassHint hint{name.data(), className.data()};
  XSetClassHint(display, window, &hint);
  XMapWindow(display, window);
  XSync(display, False);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  // Waits until the server has handled the focus request, so that a program started next on its
  // own connection finds the window focused.
  XSync(display, False);
}

std::unique_ptr<XvfbServer> XvfbServer::onHighDisplay() {
  std::mt19937 random(static_cast<unsigned>(::getpid()) ^ std::random_device{}());
  std::uniform_int_distribution<int> numbers(400, 4000);
  // A number with a lock file is skipped but still counts as an attempt. Another process may take
  // a number after the check; the constructor then throws and a new number is drawn. From attempt
  // 20 on, a failed start is passed to the caller.
  for (int attempt = 0;; ++attempt) {
    const int number = numbers(random);
    // A lock file names a server that runs (or a stale one Xvfb removes).
    if (::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
    try {
      return std::make_unique<XvfbServer>(":" + std::to_string(number));
    } catch (const std::runtime_error&) {
      if (attempt >= 20) throw;
    }
  }
}

void XvfbServer::kill() {
  if (process_) process_->kill();
}

int XvfbServer::run(const std::vector<std::string>& argv) const {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // The inherited DISPLAY is dropped, so the child sees just the one added below.
    if (std::string_view(*e).starts_with("DISPLAY=")) continue;
    env.emplace_back(*e);
  }
  env.push_back("DISPLAY=" + display_);
  std::vector<char*> envp;
  // Pointers are taken only now that env is complete: a growing vector would move its strings and
  // leave them dangling.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program ended by a signal has no exit status and gives -1 too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zanvo::testing
