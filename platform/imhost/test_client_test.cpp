#include "platform/imhost/test_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/imhost/manual_main_queue.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Records every event and consumes none, unless told which key codes to take.
class Recorder : public ImController {
 public:
  using ImController::ImController;
  bool handleEvent(const KeyEvent& event) override {
    seen.push_back(event.describe() + " at " + std::to_string((mainQueue().now() - start) / 1ms));
    return consume.count(event.keyCode()) > 0 && event.type() == KeyEventType::KeyDown;
  }
  std::vector<std::string> seen;
  std::set<uint16_t> consume;
  MainQueue::TimePoint start = mainQueue().now();
};

class TestClientTest : public ::testing::Test {
 protected:
  ManualMainQueue queue;
  ScopedMainQueue installed{queue};
  ImServer server{"c", "me", [](ImServer& s, ImClient& c) { return std::make_shared<Recorder>(s, c); }};
  TestClient client{server, "org.example.Editor", &queue};

  Recorder& recorder() { return dynamic_cast<Recorder&>(client.controller()); }
};

TEST_F(TestClientTest, ChordsAndTapsSendWhatAnXKeyboardSends) {
  client.focusIn();
  client.press("Shift+Tab");
  client.press("A");
  client.press("Ctrl+c");
  client.tap("Shift_R");
  client.press("KP_Enter");
  client.press("+");
  client.press("Ctrl++");
  EXPECT_THAT(recorder().seen,
              ElementsAre("flags 56 0x20002 at 0", "down 48 0x20002 special at 0", "up 48 0x20002 special at 0",
                          "flags 56 0x0 at 0",
                          "flags 56 0x20002 at 0", "down 0 0x20002 \"A\" at 0", "up 0 0x20002 \"A\" at 0",
                          "flags 56 0x0 at 0",
                          "flags 59 0x40001 at 0", "down 8 0x40001 \"\\x03\" at 0", "up 8 0x40001 \"\\x03\" at 0",
                          "flags 59 0x0 at 0",
                          "flags 60 0x20004 at 0", "flags 60 0x0 at 0",
                          "down 76 0x200000 special at 0", "up 76 0x200000 special at 0",
                          "flags 56 0x20002 at 0", "down 24 0x20002 \"+\" at 0", "up 24 0x20002 \"+\" at 0",
                          "flags 56 0x0 at 0",
                          "flags 59 0x40001 at 0", "flags 56 0x60003 at 0", "down 24 0x60003 \"+\" at 0",
                          "up 24 0x60003 \"+\" at 0", "flags 56 0x40001 at 0", "flags 59 0x0 at 0"));
  EXPECT_THROW(client.press("Hyperspace"), std::invalid_argument);
  EXPECT_THROW(client.press("Meta+a"), std::invalid_argument);
}

TEST_F(TestClientTest, HoldMovesTheManualClockBetweenDownAndUp) {
  client.focusIn();
  client.hold("Shift_L", 500ms);
  client.tap("Caps_Lock");
  client.press("a");
  client.tap("Caps_Lock");
  EXPECT_THAT(recorder().seen, ElementsAre("flags 56 0x20002 at 0", "flags 56 0x0 at 500",
                                           "flags 57 0x10000 at 500", "down 0 0x10000 \"A\" at 500",
                                           "up 0 0x10000 \"A\" at 500", "flags 57 0x0 at 500"));
  TestClient noClock(server);
  EXPECT_THROW(noClock.hold("a", 1ms), std::logic_error);
}

TEST_F(TestClientTest, TheEditorTypesKeysTheControllerPasses) {
  client.focusIn();
  client.type("Hello, 世界!\n");
  EXPECT_EQ(client.text(), "Hello, 世界!\n");
  client.press("BackSpace");
  client.press("BackSpace");
  client.press("Left");
  client.press("Left");
  client.type("x");
  EXPECT_EQ(client.text(), "Hello, x世界");
  client.press("Home");
  client.press("Delete");
  client.press("End");
  client.press("Ctrl+a");  // control characters are not typed
  EXPECT_EQ(client.text(), "ello, x世界");
  EXPECT_EQ(client.selectedRange(), (TextRange{9, 0}));

  // Keys the controller consumes do not reach the editor.
  recorder().consume = {0};
  client.type("a");
  EXPECT_EQ(client.text(), "ello, x世界");
}

TEST_F(TestClientTest, MarkedTextAndInsertionFollowTheClientRules) {
  client.setText("ab");
  client.select({1, 0});
  client.setMarkedText("ni", TextRange::none(), TextRange::none());
  EXPECT_EQ(client.text(), "anib");
  EXPECT_EQ(client.markedRange(), (TextRange{1, 2}));
  EXPECT_EQ(client.selectedRange(), (TextRange{3, 0}));
  client.setMarkedText("你hao", {1, 0}, TextRange::none());
  EXPECT_EQ(client.text(), "a你haob");
  EXPECT_EQ(client.markedRange(), (TextRange{1, 4}));
  EXPECT_EQ(client.selectedRange(), (TextRange{2, 0}));
  EXPECT_EQ(client.textInRange({0, 3}), "a你h");
  EXPECT_EQ(client.textInRange({5, 100}), "b");

  client.insertText("你好", TextRange::none());
  EXPECT_EQ(client.text(), "a你好b");
  EXPECT_FALSE(client.markedRange().found());
  EXPECT_EQ(client.selectedRange(), (TextRange{3, 0}));

  // A found replacement range wins; an empty marked text ends the composition.
  client.insertText("X", {0, 1});
  EXPECT_EQ(client.text(), "X你好b");
  client.setMarkedText("zz", TextRange::none(), TextRange::none());
  client.setMarkedText("", TextRange::none(), TextRange::none());
  EXPECT_EQ(client.text(), "X你好b");
  EXPECT_EQ(client.selectedRange(), (TextRange{1, 0}));

  // Text around the caret goes; the caret stays between.
  client.select({2, 0});
  client.deleteAroundCaret(1, 1);
  EXPECT_EQ(client.text(), "Xb");
  client.sendKey(KeyEvent::keyDown(KeyCode::kRightArrow));
  client.sendKey(KeyEvent::keyDown(KeyCode::kDelete));
  EXPECT_EQ(client.text(), "X");
  EXPECT_THAT(client.log(), ::testing::Contains("sendKey down 51 0x0 special"));

  client.setTextReadable(false);
  EXPECT_EQ(client.textInRange({0, 1}), std::nullopt);
}

TEST_F(TestClientTest, SurrogatePairsCountTwoUnitsAndMoveTogether) {
  client.setText("a😀b");
  EXPECT_EQ(client.selectedRange(), (TextRange{4, 0}));
  client.sendKey(KeyEvent::keyDown(KeyCode::kLeftArrow));
  client.sendKey(KeyEvent::keyDown(KeyCode::kLeftArrow));
  EXPECT_EQ(client.selectedRange(), (TextRange{1, 0}));
  client.sendKey(KeyEvent::keyDown(KeyCode::kForwardDelete));
  EXPECT_EQ(client.text(), "ab");
}

}  // namespace
}  // namespace zanvo
