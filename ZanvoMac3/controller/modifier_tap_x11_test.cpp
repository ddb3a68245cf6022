// The X tap feeding the input method: xdotool's keys heard by the tap on a
// private Xvfb and the same keys from the focused client's key events give
// one switch; the tap comes back at the next activation after the X server
// was lost.
#include <gtest/gtest.h>

#include "ZanvoMac3/controller/controller_test_support.h"
#include "platform/testing/event_loop.h"
#include "platform/x11/modifier_tap.h"
#include "platform/x11/testing/xvfb_server.h"

namespace zanvo {
namespace {

using testing::ControllerTest;
using testing::runLoopUntil;
using testing::XvfbServer;

class ModifierTapX11Test : public ControllerTest {
 protected:
  // The rig with the tap installed the way the program does it: by the
  // tracker when a controller activates.
  void startWithTap() {
    start();
    rig->modifierTracker().setTapInstaller([this] {
      if (!tap_.isWorking()) tap_.install();
    });
    rig->client().focusOut();
    rig->client().focusIn();
  }

  // A display that may be ended and started again (see onHighDisplay).
  std::unique_ptr<XvfbServer> x_ = XvfbServer::onHighDisplay();
  int heard_ = 0;
  x11::ModifierTap tap_{[this](const KeyEvent& e) {
                          ++heard_;
                          rig->modifierTracker().tapEvent(e);
                        },
                        x_->display()};
};

TEST_F(ModifierTapX11Test, AShiftTapHeardByBothSourcesSwitchesOnce) {
  startWithTap();
  ASSERT_TRUE(tap_.isWorking()) << "activation installs the tap";
  ASSERT_EQ(x_->run({"xdotool", "key", "shift"}), 0);
  ASSERT_TRUE(runLoopUntil([&] { return heard_ == 2; }));
  rig->client().tap("Shift_L");
  EXPECT_TRUE(rig->controller().englishMode());

  // Shift held while a letter goes to another program: only the tap hears
  // the combination, and it keeps the client's Shift from switching.
  ASSERT_EQ(x_->run({"xdotool", "keydown", "shift"}), 0);
  ASSERT_TRUE(runLoopUntil([&] { return heard_ == 3; }));
  rig->client().keyDown("Shift_L");
  ASSERT_EQ(x_->run({"xdotool", "key", "b"}), 0);
  ASSERT_TRUE(runLoopUntil([&] { return heard_ == 4; }));
  ASSERT_EQ(x_->run({"xdotool", "keyup", "shift"}), 0);
  ASSERT_TRUE(runLoopUntil([&] { return heard_ == 5; }));
  rig->client().keyUp("Shift_L");
  EXPECT_TRUE(rig->controller().englishMode());
}

TEST_F(ModifierTapX11Test, TheNextActivationInstallsTheTapAgainAfterTheServerWasLost) {
  startWithTap();
  ASSERT_TRUE(tap_.isWorking());
  const std::string display = x_->display();
  x_->kill();
  ASSERT_TRUE(runLoopUntil([&] { return !tap_.isWorking(); }));
  // Typing goes on without the tap.
  rig->client().tap("Shift_L");
  EXPECT_TRUE(rig->controller().englishMode());

  XvfbServer again(display);
  rig->client().focusOut();
  rig->client().focusIn();
  EXPECT_TRUE(tap_.isWorking());
  ASSERT_EQ(again.run({"xdotool", "key", "shift"}), 0);
  EXPECT_TRUE(runLoopUntil([&] { return heard_ == 2; }));
}

}  // namespace
}  // namespace zanvo
