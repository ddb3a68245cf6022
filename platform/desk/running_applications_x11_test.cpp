// The running programs' windows as an X server shows them (run under
// scripts/with-xvfb): top-level windows without a window manager, then the list a
// window manager keeps, which the test writes itself.
#include "platform/desk/running_applications.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zanvo::desk {
namespace {

// A process of another user, for windows that are not ours.
class OtherUsersProcess {
 public:
  OtherUsersProcess() {
    if (getuid() != 0) {
      pid_ = 1;  // init belongs to root
      return;
    }
    int ready[2];
    if (pipe(ready) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      if (setuid(65534) != 0) _exit(1);
      const char done = 1;
      if (write(ready[1], &done, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char done = 0;
    if (read(ready[0], &done, 1) == 1) pid_ = child_;  // the child is another user's now
    close(ready[0]);
  }
  ~OtherUsersProcess() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t child_ = -1;
  pid_t pid_ = 0;
};

class RunningApplicationsTest : public ::testing::Test {
 protected:
  RunningApplicationsTest() : display_(XOpenDisplay(nullptr)) {}
  ~RunningApplicationsTest() override {
    if (!display_) return;
    for (Window w : windows_) XDestroyWindow(display_, w);
    XDeleteProperty(display_, root(), atom("_NET_CLIENT_LIST"));
    XCloseDisplay(display_);
  }
  void SetUp() override { ASSERT_NE(display_, nullptr) << "run under scripts/with-xvfb"; }

  Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  struct Shape {
    const char* cls = "";
    long pid = 0;
    bool map = true;
    bool overrideRedirect = false;
    const char* type = nullptr;   // _NET_WM_WINDOW_TYPE_…
    const char* state = nullptr;  // _NET_WM_STATE_…
  };
  Window window(const Shape& shape) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = shape.overrideRedirect;
    Window w = XCreateWindow(display_, root(), 10, 10, 100, 80, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect, &attributes);
    std::string cls = shape.cls;
    std::string instance = "instance-of-" + cls;
    XClassHint hint{instance.data(), cls.data()};
    if (!cls.empty()) XSetClassHint(display_, w, &hint);
    if (shape.pid) {
      long pid = shape.pid;
      XChangeProperty(display_, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&pid), 1);
    }
    if (shape.type) {
      Atom type = atom(shape.type);
      XChangeProperty(display_, w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&type), 1);
    }
    if (shape.state) {
      Atom state = atom(shape.state);
      XChangeProperty(display_, w, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&state), 1);
    }
    if (shape.map) XMapWindow(display_, w);
    XSync(display_, False);
    windows_.push_back(w);
    return w;
  }
  void setClientList(const std::vector<Window>& list) {
    std::vector<long> items(list.begin(), list.end());
    XChangeProperty(display_, root(), atom("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(items.data()), static_cast<int>(items.size()));
    XSync(display_, False);
  }
  static std::vector<QString> classes(const std::vector<RunningWindow>& list) {
    std::vector<QString> out;
    for (const RunningWindow& w : list) out.push_back(w.windowClass);
    return out;
  }

  Display* display_;
  std::vector<Window> windows_;
};

TEST_F(RunningApplicationsTest, TopLevelWindowsWithoutAWindowManager) {
  OtherUsersProcess other;
  ASSERT_GT(other.pid(), 0);
  const Window silent = window({.cls = "zanvo-silent", .pid = getpid()});
  window({.cls = "zanvo-silent"});  // a second window of the same program
  window({.cls = "zanvo-unmapped", .map = false});
  window({.cls = "zanvo-popup", .overrideRedirect = true});
  window({.cls = "zanvo-other-user", .pid = other.pid()});
  window({.cls = "zanvo-dock", .type = "_NET_WM_WINDOW_TYPE_DOCK"});
  window({.cls = ""});

  const std::vector<RunningWindow> running = X11RunningApplications().windows();
  EXPECT_EQ(classes(running), std::vector<QString>({"zanvo-silent"}));
  ASSERT_FALSE(running.empty());
  EXPECT_EQ(running.front(), (RunningWindow{silent, "zanvo-silent", getpid()}));
}

TEST_F(RunningApplicationsTest, TheWindowManagersListDecides) {
  window({.cls = "zanvo-not-managed"});
  const Window editor = window({.cls = "zanvo-editor", .type = "_NET_WM_WINDOW_TYPE_NORMAL"});
  const Window dialog = window({.cls = "zanvo-dialog", .type = "_NET_WM_WINDOW_TYPE_DIALOG"});
  const Window tray = window({.cls = "zanvo-tray", .state = "_NET_WM_STATE_SKIP_TASKBAR"});
  const Window plain = window({.cls = "zanvo-plain"});
  const Window gone = window({.cls = "zanvo-gone"});
  setClientList({plain, dialog, gone, tray, editor});
  XDestroyWindow(display_, gone);  // closes while listed
  XSync(display_, False);
  windows_.erase(std::find(windows_.begin(), windows_.end(), gone));

  EXPECT_EQ(classes(X11RunningApplications().windows()), std::vector<QString>({"zanvo-plain", "zanvo-editor"}));
}

TEST(RunningApplicationsWithoutX, AnUnreachableDisplayListsNothing) {
  EXPECT_TRUE(X11RunningApplications(":4093").windows().empty());
}

}  // namespace
}  // namespace zanvo::desk
