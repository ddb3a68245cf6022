// ModifierTap on a private Xvfb, driven by xdotool as a typist would drive
// the keyboard: what it hands on, what it keeps to itself, and a server that
// goes away.
#include "platform/x11/modifier_tap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/event_loop.h"
#include "platform/x11/testing/xvfb_server.h"

namespace zanvo::x11 {
namespace {

using testing::runLoopUntil;
using testing::XvfbServer;

class ModifierTapTest : public ::testing::Test {
 protected:
  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(x_.run(args), 0) << "xdotool failed";
  }

  // Taps left Alt and waits for the tap to report its release: every key
  // typed before it has then been heard. Returns the events before it.
  std::vector<KeyEvent> heardUpToMarker() {
    xdotool({"key", "Alt_L"});
    const KeyEvent markerUp = KeyEvent::flagsChanged(KeyCode::kOption, 0);
    EXPECT_TRUE(runLoopUntil([&] { return !events_.empty() && events_.back() == markerUp; }));
    std::vector<KeyEvent> before = events_;
    if (before.size() >= 2) before.erase(before.end() - 2, before.end());
    events_.clear();
    return before;
  }

  static std::vector<std::string> described(const std::vector<KeyEvent>& events) {
    std::vector<std::string> lines;
    for (const KeyEvent& e : events) lines.push_back(e.describe());
    return lines;
  }

  XvfbServer x_;
  std::vector<KeyEvent> events_;
  ModifierTap tap_{[this](const KeyEvent& e) { events_.push_back(e); }, x_.display()};
};

TEST_F(ModifierTapTest, HearsShiftAndAnotherKeyButNoLetter) {
  ASSERT_TRUE(tap_.install());
  ASSERT_TRUE(tap_.isWorking());
  xdotool({"key", "shift"});
  xdotool({"type", "secret"});
  xdotool({"key", "shift+a"});
  const std::vector<KeyEvent> heard = heardUpToMarker();

  const std::vector<std::string> expected = {"flags 56 0x20002", "flags 56 0x0", "flags 56 0x20002",
                                             "down 65535 0x20002", "flags 56 0x0"};
  EXPECT_EQ(described(heard), expected);
  // The letters' key codes (s 1, e 14, c 8, r 15, t 17, a 0) appear nowhere.
  for (const KeyEvent& e : heard) {
    for (uint16_t letter : {1, 14, 8, 15, 17, 0}) EXPECT_NE(e.keyCode(), letter) << e.describe();
    EXPECT_FALSE(e.characters()) << e.describe();
    EXPECT_EQ(e.native(), NativeKey{}) << e.describe();
  }
}

TEST_F(ModifierTapTest, CapsLockAndTheOtherModifiers) {
  ASSERT_TRUE(tap_.install());
  xdotool({"key", "Caps_Lock"});
  xdotool({"key", "Caps_Lock"});
  xdotool({"key", "ctrl+shift+x"});
  xdotool({"key", "super"});
  const std::vector<std::string> expected = {"flags 57 0x10000", "flags 57 0x0",       "flags 59 0x40001",
                                             "flags 56 0x60003", "down 65535 0x60003", "flags 56 0x40001",
                                             "flags 59 0x0",     "flags 55 0x100008",  "flags 55 0x0"};
  EXPECT_EQ(described(heardUpToMarker()), expected);
}

TEST(ModifierTapLostServerTest, ALostServerStopsTheTapAndANewOneIsTappedAgain) {
  std::unique_ptr<XvfbServer> x = XvfbServer::onHighDisplay();
  const std::string display = x->display();
  int heard = 0;
  ModifierTap tap([&](const KeyEvent&) { ++heard; }, display);
  ASSERT_TRUE(tap.install());
  x->kill();
  ASSERT_TRUE(runLoopUntil([&] { return !tap.isWorking(); })) << "the tap did not notice";
  EXPECT_FALSE(tap.install()) << "no server to tap";

  // The next activation installs it again, once there is a server.
  x = std::make_unique<XvfbServer>(display);
  ASSERT_TRUE(tap.install());
  ASSERT_EQ(x->run({"xdotool", "key", "shift"}), 0);
  EXPECT_TRUE(runLoopUntil([&] { return heard == 2; }));
}

TEST_F(ModifierTapTest, RemovedTapHearsNothing) {
  ASSERT_TRUE(tap_.install());
  tap_.remove();
  EXPECT_FALSE(tap_.isWorking());
  xdotool({"key", "shift"});
  ASSERT_TRUE(tap_.install());
  EXPECT_TRUE(heardUpToMarker().empty());
}

}  // namespace
}  // namespace zanvo::x11
