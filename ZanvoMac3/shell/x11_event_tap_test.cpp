// The shell's event tap on a private Xvfb: what xdotool types reaches the
// modifier tracker as the tap's source.
#include "ZanvoMac3/shell/x11_event_tap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/imhost/notification_center.h"
#include "platform/testing/event_loop.h"
#include "platform/x11/testing/xvfb_server.h"

namespace zanvo::shell {
namespace {

TEST(X11EventTapTest, XdotoolsShiftReachesTheTrackerAsTheTapsSource) {
  testing::XvfbServer x;
  NotificationCenter center;
  ControllerContext context;
  context.notifications = &center;
  context.state.inputSourceSelected = true;
  ModifierFlagsTracker tracker(context);
  X11EventTap tap(tracker, x.display());
  std::vector<int64_t> statuses;
  ObserverToken token = center.addObserver(ModifierNotification::kLeftShift,
                                           [&](const Notification& n) { statuses.push_back(*n.integer()); });

  ASSERT_TRUE(tap.install());
  EXPECT_TRUE(tap.isWorking());
  ASSERT_EQ(x.run({"xdotool", "key", "shift"}), 0);
  testing::runLoopUntil([&] { return statuses.size() >= 2; });
  // A press and a release without a recorded press: the tap never reports a
  // tap itself.
  EXPECT_EQ(statuses, (std::vector<int64_t>{ModifierNotification::kPress, ModifierNotification::kRelease}));
  tap.remove();
  EXPECT_FALSE(tap.isWorking());
}

}  // namespace
}  // namespace zanvo::shell
