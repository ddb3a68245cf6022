// focusedProgramName on a private Xvfb: the input focus climbed to its
// top-level window, the window manager's active window, a frame without a
// class.
#include "platform/x11/focused_program.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/x11/testing/xvfb_server.h"

// After gtest, whose names (None, Bool) Xlib's macros would break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zanvo::x11 {
namespace {

using testing::XvfbServer;

class FocusedProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(x_.display().c_str());
    ASSERT_NE(display_, nullptr);
    root_ = DefaultRootWindow(display_);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  // A mapped window inside `parent`, of class `windowClass` unless empty.
  Window window(Window parent, const std::string& windowClass) {
    const Window w = XCreateSimpleWindow(display_, parent, 0, 0, 100, 100, 0, 0, 0);
    if (!windowClass.empty()) {
      std::string name = "zanvo";
      XClassHint hint{name.data(), const_cast<char*>(windowClass.c_str())};
      XSetClassHint(display_, w, &hint);
    }
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
  }

  void focus(Window w) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
  }

  XvfbServer x_;
  Display* display_ = nullptr;
  Window root_ = None;
};

TEST_F(FocusedProgramTest, TheFocusClimbsToItsTopLevelWindow) {
  EXPECT_EQ(focusedProgramName(x_.display()), "") << "nothing has the focus yet";
  const Window top = window(root_, "zanvo-silent");
  const Window inner = window(top, "");
  focus(inner);
  EXPECT_EQ(focusedProgramName(x_.display()), "zanvo-silent");
}

TEST_F(FocusedProgramTest, TheWindowManagersActiveWindowWins) {
  const Window focused = window(root_, "zanvo-focused");
  const Window active = window(root_, "zanvo-active");
  focus(focused);
  const Atom atom = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  const unsigned long value = active;
  XChangeProperty(display_, root_, atom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value),
                  1);
  XSync(display_, False);
  EXPECT_EQ(focusedProgramName(x_.display()), "zanvo-active");

  // A manager that says no window is active: the focus decides.
  const unsigned long none = None;
  XChangeProperty(display_, root_, atom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&none),
                  1);
  XSync(display_, False);
  EXPECT_EQ(focusedProgramName(x_.display()), "zanvo-focused");
}

TEST_F(FocusedProgramTest, AFrameWithoutAClassLendsTheClassOfItsClient) {
  const Window frame = window(root_, "");
  const Window client = window(frame, "Gedit");
  focus(client);
  EXPECT_EQ(focusedProgramName(x_.display()), "Gedit");
  focus(frame);
  EXPECT_EQ(focusedProgramName(x_.display()), "Gedit");
}

TEST_F(FocusedProgramTest, AWindowThatIsGoneOrNoDisplayNamesNothing) {
  const Window w = window(root_, "zanvo-gone");
  focus(w);
  XDestroyWindow(display_, w);
  XSync(display_, False);
  EXPECT_EQ(focusedProgramName(x_.display()), "");
  EXPECT_EQ(focusedProgramName(":4095"), "") << "no server there";
}

}  // namespace
}  // namespace zanvo::x11
