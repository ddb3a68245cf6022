/*
 * Checks the way from a key event to a menu action, first in the translation alone, then through a
 * live server. The table test feeds hand-made events to menuShortcutForKey and compares the key
 * code and modifier mask it returns. The server test installs a provider with one shown and one
 * hidden entry, presses both shortcuts through a TestClient, and reads what the provider recorded
 * and what the echo controller saw. The provider must be set before the key is pressed, because
 * the server asks it on each event.
 */
#include "platform/imhost/im_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/imhost/im_server.h"
#include "platform/imhost/manual_main_queue.h"
#include "platform/imhost/test_client.h"
#include "platform/imhost/testing/echo_controller.h"

namespace zanvo {
namespace {

using ::testing::ElementsAre;
using testing::EchoController;

// Shortcuts carry their own modifier bits, distinct from the event's ModifierFlag bits: Control is
// 4096 here but 0x40000 in a KeyEvent, so the function under test has to translate and cannot just
// copy the word.
constexpr int kCommand = 256;
constexpr int kShift = 512;
constexpr int kOption = 2048;
constexpr int kControl = 4096;

TEST(ImMenuTest, KeysThatCanBeMenuShortcuts) {
  struct Case {
    KeyEvent event;
    std::optional<Shortcut> expected;
  };
  const std::vector<Case> cases = {
      {KeyEvent::keyDown(1, ModifierFlag::kCommand), Shortcut{1, kCommand}},
      {KeyEvent::keyDown(1, ModifierFlag::kCommand | ModifierFlag::kShift), Shortcut{1, kCommand | kShift}},
      {KeyEvent::keyDown(8, ModifierFlag::kControl | ModifierFlag::kOption), Shortcut{8, kControl | kOption}},
      // Caps Lock is no part of a shortcut.
      {KeyEvent::keyDown(1, ModifierFlag::kControl | ModifierFlag::kCapsLock), Shortcut{1, kControl}},
      // F5 alone (the keyboard marks it as a function key).
      {KeyEvent::keyDown(96), Shortcut{96, 0}},
      // Plain and shifted keys type text.
      {KeyEvent::keyDown(1), std::nullopt},
      {KeyEvent::keyDown(1, ModifierFlag::kShift), std::nullopt},
      {KeyEvent::keyUp(1, ModifierFlag::kCommand), std::nullopt},
      {KeyEvent::flagsChanged(KeyCode::kCommand, ModifierFlag::kCommand), std::nullopt},
  };
  for (const Case& c : cases) {
    // describe() names the failing row, which the loop would otherwise hide.
    EXPECT_EQ(menuShortcutForKey(c.event), c.expected) << c.event.describe();
  }
}

// Builds the same three entries afresh on each menu() call and records each perform(), so the test
// can tell which entry ran and how often.
class CountingMenu : public ImMenuProvider {
 public:
  ImMenu menu() override {
    return {"menu",
            {ImMenuItem::action("shown", "Shown", false, true, Shortcut{1, kControl}),
             ImMenuItem::separatorItem(),
             ImMenuItem::action("hidden", "Hidden", false, false, Shortcut{2, kControl})}};
  }
  void perform(const std::string& id, ImController* controller) override {
    performed.push_back(id);
    // Only the presence of a controller is kept, since the pointer itself need not stay valid
    // after the call.
    sawController = controller != nullptr;
  }
  std::vector<std::string> performed;
  bool sawController = false;
};

TEST(ImMenuTest, TheServerRunsAShownEntrysShortcutAndConsumesBothHalves) {
  ManualMainQueue queue;
  ScopedMainQueue installed(queue);
  ImServer server("ZanvoMac_4_Connection", "com.qerdo.inputmethod.ZanvoMac3", &EchoController::make);
  CountingMenu menu;
  server.setMenuProvider(&menu);
  TestClient client(server, "org.example.Editor", &queue);
  client.focusIn();

  // The press matches Shortcut{1, kControl}; the server runs the entry and remembers key code 1,
  // so that the release is swallowed as well.
  EXPECT_TRUE(client.press("Ctrl+s"));  // key code 1
  EXPECT_THAT(menu.performed, ElementsAre("shown"));
  EXPECT_TRUE(menu.sawController);
  // The controller saw neither half of it.
  auto& echo = dynamic_cast<EchoController&>(client.controller());
  // Filters by key code because flag changes of the Control key itself may still reach the
  // controller.
  for (const KeyEvent& e : echo.events()) EXPECT_NE(e.keyCode(), 1) << e.describe();

  // A hidden entry's shortcut is an ordinary key.
  client.press("Ctrl+d");  // key code 2
  // Still one element: neither was the hidden entry run, nor the shown one a second time.
  EXPECT_THAT(menu.performed, ElementsAre("shown"));

  // find() looks through hidden entries too, and gives null for an unknown id.
  EXPECT_NE(menu.menu().find("hidden"), nullptr);
  EXPECT_EQ(menu.menu().find("nothing"), nullptr);
  // Two of three: the separator counts as shown, the hidden entry does not.
  EXPECT_EQ(menu.menu().shownItems().size(), 2u);
}

}  // namespace
}  // namespace zanvo
