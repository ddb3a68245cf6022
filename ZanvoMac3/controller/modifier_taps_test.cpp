// Modifier taps on the manual clock with both sources fed: the key events
// through TestClient and the tap by hand, as the X tap would hand them on.
// What the tracker posts, when a tap switches the mode, and what a tap does
// instead with the settings that choose or commit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "ZanvoMac3/controller/controller_test_support.h"
#include "ZanvoMac3/controller/modifier_tracker.h"

namespace zanvo {
namespace {

using std::chrono::milliseconds;
using ::testing::Contains;
using testing::ControllerTest;
using ::testing::ElementsAre;

namespace N = ModifierNotification;

constexpr uint32_t kLeftShiftDown = ModifierFlag::kShift | DeviceFlag::kLeftShift;

class ModifierTapsTest : public ControllerTest {
 protected:
  // The tap's report of a left Shift change, or of another key under it.
  void tapShift(bool down) {
    rig->modifierTracker().tapEvent(KeyEvent::flagsChanged(KeyCode::kShift, down ? kLeftShiftDown : 0));
  }
  void tapOtherKey(uint32_t flags) {
    rig->modifierTracker().tapEvent(KeyEvent(KeyEventType::KeyDown, KeyCode::kUnknown, flags, std::nullopt, false));
  }
  bool english() { return rig->controller().englishMode(); }

  // Every modifier notification posted from now on, as "name code".
  std::vector<std::string>& recordNotifications() {
    for (const char* name : {N::kCapsLock, N::kLeftShift, N::kRightShift, N::kLeftControl, N::kRightControl,
                             N::kLeftCommand, N::kRightCommand, N::kLeftControlShift, N::kRightControlShift}) {
      tokens_.push_back(rig->notifications().addObserver(
          name, [this](const Notification& n) { posted_.push_back(n.name + " " + std::to_string(*n.integer())); }));
    }
    return posted_;
  }

  std::vector<ObserverToken> tokens_;
  std::vector<std::string> posted_;
};

TEST_F(ModifierTapsTest, TheTrackerPostsWhatEachSourceSaw) {
  struct Case {
    const char* keys;  // TestClient keys, one by one: "+x" down, "-x" up
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"+Shift_L -Shift_L", {"LeftShiftPressed 10", "LeftShiftPressed 11"}},
      {"+Shift_R -Shift_R", {"RightShiftPressed 10", "RightShiftPressed 11"}},
      {"+Control_R -Control_R", {"RightControlPressed 10", "RightControlPressed 11"}},
      {"+Super_L -Super_L", {"LeftCommandPressed 10", "LeftCommandPressed 11"}},
      {"+Shift_L +a -a -Shift_L",
       {"LeftShiftPressed 10", "RightControlPressed 15", "RightControlPressed 15", "LeftShiftPressed 12"}},
      {"+Control_L +Shift_L -Shift_L -Control_L",
       {"LeftControlPressed 10", "LeftCtrlAndShiftPressed 10", "LeftCtrlAndShiftPressed 11"}},
      {"+Caps_Lock -Caps_Lock +Caps_Lock -Caps_Lock", {"CapslockPressed 13", "CapslockPressed 14"}},
      {"+Alt_L -Alt_L", {"RightControlPressed 15"}},
      {"+a -a", {}},
  };
  start([](ConfigManager& c) { c.setShiftSwitchMode(false); });
  std::vector<std::string>& posted = recordNotifications();
  for (const Case& c : cases) {
    posted.clear();
    std::istringstream keys(c.keys);
    for (std::string key; keys >> key;) {
      key[0] == '+' ? rig->client().keyDown(key.substr(1)) : rig->client().keyUp(key.substr(1));
    }
    EXPECT_EQ(posted, c.expected) << c.keys;
  }
}

TEST_F(ModifierTapsTest, TheTapReportsPressesAndCombinationsButNeverATap) {
  start([](ConfigManager& c) { c.setShiftSwitchMode(false); });
  std::vector<std::string>& posted = recordNotifications();
  tapShift(true);
  tapOtherKey(kLeftShiftDown);
  tapShift(false);
  tapShift(true);
  tapShift(false);
  EXPECT_THAT(posted, ElementsAre("LeftShiftPressed 0", "RightControlPressed 5", "LeftShiftPressed 2",
                                  "LeftShiftPressed 0", "LeftShiftPressed 2"));

  // Only while this input method is the selected one.
  posted.clear();
  rig->context().state.inputSourceSelected = false;
  tapShift(true);
  tapShift(false);
  EXPECT_THAT(posted, ::testing::IsEmpty());
  rig->context().state.inputSourceSelected = true;

  // With capslockSwitchMode the tap drops Caps Lock from other keys.
  const KeyEvent lockedShift = KeyEvent::flagsChanged(KeyCode::kShift, ModifierFlag::kCapsLock | kLeftShiftDown);
  posted.clear();
  rig->modifierTracker().tapEvent(lockedShift);
  rig->config().setCapslockSwitchMode(true);
  rig->modifierTracker().tapEvent(lockedShift);
  EXPECT_THAT(posted, ElementsAre("RightControlPressed 5", "LeftShiftPressed 0"));
}

TEST_F(ModifierTapsTest, OneShiftTapSwitchesOnceWhicheverSourceComesFirst) {
  start();
  ASSERT_FALSE(english());
  // The tap first.
  tapShift(true);
  rig->client().keyDown("Shift_L");
  tapShift(false);
  rig->client().keyUp("Shift_L");
  EXPECT_TRUE(english());
  // The key events first.
  rig->client().keyDown("Shift_L");
  tapShift(true);
  rig->client().keyUp("Shift_L");
  tapShift(false);
  EXPECT_FALSE(english());
  // The key events alone.
  rig->calls().clear();
  rig->client().tap("Shift_L");
  EXPECT_TRUE(english());
  EXPECT_THAT(rig->calls(), Contains("hint En"));
  EXPECT_EQ(std::count(rig->calls().begin(), rig->calls().end(), "hint En"), 1);
  // A short hold of 0.2 s is still a tap.
  rig->client().hold("Shift_L", milliseconds(200));
  EXPECT_FALSE(english());
}

TEST_F(ModifierTapsTest, ALongPressDoesNotSwitchWithOrWithoutTheTap) {
  start();
  rig->client().hold("Shift_L", milliseconds(500));
  EXPECT_FALSE(english()) << "the key events alone";
  EXPECT_NEAR(rig->controller().timerCount(), 0, 1e-9) << "the decision ends the count";

  tapShift(true);
  rig->client().keyDown("Shift_L");
  rig->queue().advance(milliseconds(500));
  tapShift(false);  // the tap hears the release first
  EXPECT_NEAR(rig->controller().timerCount(), 0.5, 1e-9) << "the hold time waits for the decision";
  rig->client().keyUp("Shift_L");
  EXPECT_FALSE(english()) << "with the tap";
  EXPECT_FALSE(rig->controller().modifierTimer().isValid());
}

TEST_F(ModifierTapsTest, ShiftWithAnotherKeyOrASelectionDoesNotSwitch) {
  start();
  // Shift+A, both sources.
  tapShift(true);
  rig->client().keyDown("Shift_L");
  tapOtherKey(kLeftShiftDown);
  rig->client().keyDown("a");
  rig->client().keyUp("a");
  tapShift(false);
  rig->client().keyUp("Shift_L");
  EXPECT_FALSE(english());
  EXPECT_EQ(rig->engine().inputBuffer(), "A");
  rig->client().press("Escape");

  // Shift with a key the focused client never got (the tap alone heard it).
  tapShift(true);
  rig->client().keyDown("Shift_L");
  rig->queue().advance(milliseconds(10));
  tapOtherKey(kLeftShiftDown);
  tapShift(false);
  rig->queue().advance(milliseconds(10));
  rig->client().keyUp("Shift_L");
  EXPECT_FALSE(english());
  EXPECT_FALSE(rig->controller().isCombo()) << "the combination is spent";

  // Shift+click: the selection changed while Shift was down.
  rig->client().setText("hello");
  rig->client().keyDown("Shift_L");
  rig->client().select({0, 3});
  rig->client().keyUp("Shift_L");
  EXPECT_FALSE(english());
  // The next plain tap switches.
  rig->client().tap("Shift_L");
  EXPECT_TRUE(english());
}

// Select-all and Backspace, then a quick tap: the tap hears the press
// before the client's report of its emptied text has come, and the client's
// own report of the press comes after it, within the 3 ms of the same change.
TEST_F(ModifierTapsTest, ASelectionClearedJustBeforeTheTapDoesNotSpoilIt) {
  start();
  for (bool switched : {true, false}) {
    rig->client().setText("hao ");
    rig->client().select({0, 4});
    tapShift(true);
    rig->client().setText("");
    rig->client().keyDown("Shift_L");
    tapShift(false);
    rig->client().keyUp("Shift_L");
    EXPECT_EQ(english(), switched);
    rig->queue().advance(milliseconds(500));
  }
}

TEST_F(ModifierTapsTest, AShortcutNeverSpoilsTheShiftTapAfterIt) {
  // Ctrl+C as each source reports it: the tap as "K" (Control down, another
  // key under it, Control up), the key events as "k" (Control down, c down,
  // c up, Control up). The two arrive in any order, here all within the
  // 3 ms in which a second report of the same change counts as the same.
  constexpr uint32_t kLeftControlDown = ModifierFlag::kControl | DeviceFlag::kLeftControl;
  const std::vector<std::string> orders = {
      "KkKkkKk",  // each change heard by the tap first
      "kKkKkkK",  // each heard through the client first
      "kkkkKKK",  // the tap far behind
      "KKKkkkk",  // the tap far ahead
  };
  start();
  const auto shortcut = [&](const std::string& order) {
    int tapStep = 0, keyStep = 0;
    for (char source : order) {
      if (source == 'K') {
        const int step = tapStep++;
        if (step == 0) rig->modifierTracker().tapEvent(KeyEvent::flagsChanged(KeyCode::kControl, kLeftControlDown));
        if (step == 1) tapOtherKey(kLeftControlDown);
        if (step == 2) rig->modifierTracker().tapEvent(KeyEvent::flagsChanged(KeyCode::kControl, 0));
      } else {
        const int step = keyStep++;
        if (step == 0) rig->client().keyDown("Control_L");
        if (step == 1) rig->client().keyDown("c");
        if (step == 2) rig->client().keyUp("c");
        if (step == 3) rig->client().keyUp("Control_L");
      }
    }
  };
  for (const std::string& order : orders) {
    // The Shift tap after it, in either order of the sources.
    for (bool tapFirst : {true, false}) {
      shortcut(order);
      rig->queue().advance(milliseconds(500));
      const bool before = english();
      if (tapFirst) {
        tapShift(true);
        rig->client().keyDown("Shift_L");
        tapShift(false);
        rig->client().keyUp("Shift_L");
      } else {
        rig->client().keyDown("Shift_L");
        tapShift(true);
        rig->client().keyUp("Shift_L");
        tapShift(false);
      }
      EXPECT_NE(english(), before) << order << (tapFirst ? ", then the tap first" : ", then the keys first");
      rig->queue().advance(milliseconds(500));
    }
  }
}

// A Shift tap, then at once Shift+B: the tap hears the second hold and its
// B before the key events report the first release (a busy engine after a
// long line), or any other way the two sources interleave. The tap switches
// once; the B is no tap.
TEST_F(ModifierTapsTest, ACapitalRightAfterATapNeverSpoilsIt) {
  // 'T' the tap's next report (Shift down, up, down, B under Shift, up);
  // 'k' the key events' (Shift down, up, down, B down, B up, Shift up).
  const std::vector<std::string> orders = {
      "TkTkTkTkkkT",  // each change heard by the tap first
      "kTkTkTkkkTT",  // each heard through the client first
      "TTTTkkkkkkT",  // the tap a whole hold ahead
      "TTTTTkkkkkk",  // the tap far ahead
      "TTTkkTkkkkT",  // the tap's second press before the first release's report
      "kkkkkkTTTTT",  // the tap far behind
  };
  start();
  for (const std::string& order : orders) {
    for (bool spaced : {false, true}) {
      const bool before = english();
      int tapStep = 0, keyStep = 0;
      for (char source : order) {
        if (source == 'T') {
          const int step = tapStep++;
          if (step == 0 || step == 2) tapShift(true);
          if (step == 1 || step == 4) tapShift(false);
          if (step == 3) tapOtherKey(kLeftShiftDown);
        } else {
          const int step = keyStep++;
          if (step == 0 || step == 2) rig->client().keyDown("Shift_L");
          if (step == 1 || step == 5) rig->client().keyUp("Shift_L");
          if (step == 3) rig->client().keyDown("b");
          if (step == 4) rig->client().keyUp("b");
        }
        // Within the 3 ms of the same change, or each report apart.
        if (spaced) rig->queue().advance(milliseconds(5));
      }
      EXPECT_NE(english(), before) << order << (spaced ? " spaced" : " at once");
      rig->client().press("Escape");
      rig->queue().advance(milliseconds(500));
    }
  }
}

// A combination the client never got still spoils its own hold when the
// tap reports it a whole hold ahead of the key events.
TEST_F(ModifierTapsTest, ACombinationOnlyTheTapHeardSpoilsItsOwnHoldOnly) {
  start();
  // Hold 1: Shift with a key the client never got; hold 2: a plain tap.
  tapShift(true);
  tapOtherKey(kLeftShiftDown);
  tapShift(false);
  tapShift(true);
  tapShift(false);
  rig->queue().advance(milliseconds(10));
  rig->client().keyDown("Shift_L");
  rig->client().keyUp("Shift_L");
  EXPECT_FALSE(english()) << "the first hold had a combination";
  rig->client().keyDown("Shift_L");
  rig->client().keyUp("Shift_L");
  EXPECT_TRUE(english()) << "the second hold was a tap";

  // A tap, then Alt+Tab that went to the desktop, heard before the key
  // events report the tap: it belongs to no hold.
  rig->queue().advance(milliseconds(500));
  tapShift(true);
  tapShift(false);
  tapOtherKey(ModifierFlag::kOption);
  rig->queue().advance(milliseconds(10));
  rig->client().keyDown("Shift_L");
  rig->client().keyUp("Shift_L");
  EXPECT_FALSE(english()) << "a tap before Alt+Tab";
}

TEST_F(ModifierTapsTest, ControlAndControlShiftSwitchOnlyWhenAsked) {
  start();
  rig->client().tap("Control_L");
  rig->client().press("Ctrl+Shift_L");
  EXPECT_FALSE(english()) << "by default only Shift switches";

  rig->config().setControlShiftSwitchMode(true);
  rig->client().press("Ctrl+Shift_L");
  EXPECT_TRUE(english());
  rig->config().setControlSwitchMode(true);
  rig->client().tap("Control_R");
  EXPECT_FALSE(english());
}

TEST_F(ModifierTapsTest, ShiftChoosesTheSecondOrThirdCandidateWithShift23) {
  start([](ConfigManager& c) { c.setShift23(true); });
  rig->client().type("ni");
  const std::vector<std::string> page = rig->visibleTexts();
  rig->client().tap("Shift_R");
  EXPECT_EQ(rig->client().text(), page.at(2));
  EXPECT_FALSE(english());
  rig->client().type("ni");
  const std::string second = rig->visibleTexts().at(1);
  rig->client().tap("Shift_L");
  EXPECT_EQ(rig->client().text(), page.at(2) + second);
  // Without a window Shift switches.
  rig->client().tap("Shift_L");
  EXPECT_TRUE(english());
}

TEST_F(ModifierTapsTest, ShiftCommitsOneCharacterOfTheWordWithShiftWords2Char) {
  struct Case {
    bool reverse;
    const char* shift;
    const char* expected;
  };
  for (const Case& c : {Case{false, "Shift_L", "你"}, Case{false, "Shift_R", "好"}, Case{true, "Shift_L", "好"},
                        Case{true, "Shift_R", "你"}}) {
    start([&](ConfigManager& config) {
      config.setShiftWords2Char(true);
      config.setShiftWords2CharReverse(c.reverse);
    });
    rig->client().type("nihao");
    highlight("你好");
    rig->client().tap(c.shift);
    EXPECT_EQ(rig->client().text(), c.expected) << c.shift << " reverse " << c.reverse;
    EXPECT_EQ(rig->engine().inputBuffer(), "");
    EXPECT_FALSE(rig->window().isVisible());
    EXPECT_EQ(rig->engine().lastCommittedText(), c.expected);
    rig.reset();
  }
}

TEST_F(ModifierTapsTest, TheRememberedModeSurvivesARestart) {
  start([](ConfigManager& c) { c.setStartingMode(2); });
  rig->client().tap("Shift_L");
  ASSERT_TRUE(english());
  rig.reset();
  start([](ConfigManager& c) { c.setStartingMode(2); });
  EXPECT_TRUE(english());
  rig->client().tap("Shift_L");
  rig.reset();
  start([](ConfigManager& c) { c.setStartingMode(2); });
  EXPECT_FALSE(english());
}

TEST_F(ModifierTapsTest, CapsLockCommitsTheKeysAsTyped) {
  start();
  rig->client().type("nihao");
  rig->client().tap("Caps_Lock");
  EXPECT_EQ(rig->client().text(), "nihao");
  EXPECT_EQ(rig->engine().inputBuffer(), "");
}

TEST_F(ModifierTapsTest, AnInactiveControllerIgnoresTaps) {
  start();
  auto other = rig->newClient("org.zanvo.Other");
  other->focusIn();
  rig->client().focusIn();
  rig->client().tap("Shift_L");
  EXPECT_TRUE(english());
  EXPECT_FALSE(static_cast<ZanvoController&>(other->controller()).englishMode());
}

}  // namespace
}  // namespace zanvo
