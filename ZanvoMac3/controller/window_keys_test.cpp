// The keys that act on a visible candidate window, through TestClient on
// the shipped data: paging, moving the highlight, choosing by digit and by
// punctuation, the deferred dot, removing a learned word and Control with a
// digit as a shortcut.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3/controller/controller_test_support.h"

namespace zanvo {
namespace {

using std::chrono::milliseconds;
using testing::Configure;
using ::testing::Contains;
using testing::ControllerTest;
using ::testing::IsEmpty;
using ::testing::Not;

// A code table whose one code has a short page.
const std::vector<std::string> kThreeOfOneCode = {"工\taaaa", "式\taaaa", "戒\taaaa"};

// The tests drive the input method as a user would: `start` builds a rig with the given settings,
// the client types or presses keys, and the checks read the window, the engine's buffer and the
// client's text. These helpers ask `rig` anew at each call, so they show the state after the
// latest key. A test that needs other settings from the start resets `rig` and starts again.
class WindowKeysTest : public ControllerTest {
 protected:
  int page() { return rig->window().currentPage(); }
  int highlighted() { return rig->window().selectedIndex(); }
  // The highlight counts within the visible page, not within the whole list. An index of -1 turns
  // into a huge size_t, so at() throws instead of reading outside the page.
  std::string highlightedText() { return rig->visibleTexts().at(static_cast<size_t>(highlighted())); }
};

TEST_F(WindowKeysTest, BracketsAndMinusEqualsPageByDefault) {
  auto& rig = start();
  rig.client().type("shi");
  ASSERT_TRUE(rig.window().isVisible());
  const std::vector<std::string> first = rig.visibleTexts();
  struct Step {
    const char* key;
    int page;
  };
  // Pages count from 0. The walk goes 1, 2, 1, 2, 1, 0; the next "minus" finds no earlier page and
  // stays at 0, then Next and Prior go to 1 and back.
  for (const Step& step : {Step{"bracketright", 1}, Step{"bracketright", 2}, Step{"bracketleft", 1}, Step{"equal", 2},
                           Step{"minus", 1}, Step{"minus", 0}, Step{"minus", 0}, Step{"Next", 1}, Step{"Prior", 0}}) {
    // The key must count as handled even where the page does not change, or the program would
    // receive a stray "-".
    EXPECT_TRUE(rig.client().press(step.key)) << step.key;
    EXPECT_EQ(page(), step.page) << step.key;
  }
  // The walk ends on page 0, so the list must be the one read before the first key.
  EXPECT_EQ(rig.visibleTexts(), first);
  EXPECT_EQ(rig.engine().inputBuffer(), "shi");
  EXPECT_EQ(rig.client().text(), "shi") << "only the marked text";
}

TEST_F(WindowKeysTest, CommaAndDotCommitAndThenPunctuateByDefault) {
  auto& rig = start();
  for (const auto& [key, mark] : {std::pair{",", "，"}, std::pair{".", "。"}}) {
    // Emptying the field for each mark keeps the first round's commit out of the second
    // comparison.
    rig.client().setText("");
    rig.client().type("ni");
    const std::string first = rig.visibleTexts().front();
    EXPECT_TRUE(rig.client().press(key));
    EXPECT_EQ(rig.client().text(), first + mark);
    EXPECT_EQ(rig.engine().inputBuffer(), "");
  }
}

TEST_F(WindowKeysTest, TheFirstApplyingRowWins) {
  struct Case {
    const char* what;
    Configure configure;
    const char* key;
    // Zero-based, and checked only when `highlighted` is not -1, since a choice ends the
    // composition.
    int page;
    int highlighted;  // -1: a candidate was chosen
    int chosen = -1;
  };
  // Candidate numbers count from 0, so "the third" is `chosen` 2. The kh23, jdMove and jd23 rows
  // set one option only: paging by brackets and by minus and equals is already on by default, so
  // these rows still test one rule against another.
  const std::vector<Case> cases = {
      {"djMove over djPage", [](ConfigManager& c) { c.setDjMove(true), c.setDjPage(true); }, "period", 0, 1},
      {"djMove back at the first page", [](ConfigManager& c) { c.setDjMove(true); }, "comma", 0, 0},
      {"dj23 chooses the third", [](ConfigManager& c) { c.setDj23(true), c.setDjPage(true); }, "period", 0, -1, 2},
      {"dj23 chooses the second", [](ConfigManager& c) { c.setDj23(true); }, "comma", 0, -1, 1},
      {"djPage pages", [](ConfigManager& c) { c.setDjPage(true); }, "period", 1, 0},
      {"kh23 over khPage", [](ConfigManager& c) { c.setKh23(true); }, "bracketright", 0, -1, 2},
      {"jdMove over jdPage", [](ConfigManager& c) { c.setJdMove(true); }, "equal", 0, 1},
      {"jd23 over jdPage", [](ConfigManager& c) { c.setJd23(true); }, "minus", 0, -1, 1},
      {"khPage off: the bracket commits", [](ConfigManager& c) { c.setKhPage(false); }, "bracketright", 0, -1, 0},
  };
  for (const Case& c : cases) {
    // Each case gets a rig of its own, so a setting made for one row cannot decide the key of the
    // next.
    start(c.configure);
    rig->client().type("shi");
    const std::vector<std::string> first = rig->visibleTexts();
    EXPECT_TRUE(rig->client().press(c.key)) << c.what;
    if (c.highlighted >= 0) {
      EXPECT_EQ(rig->engine().inputBuffer(), "shi") << c.what;
      EXPECT_EQ(page(), c.page) << c.what;
      EXPECT_EQ(highlighted(), c.highlighted) << c.what;
    } else {
      EXPECT_EQ(rig->engine().inputBuffer(), "") << c.what;
      // Only the beginning is compared, because a key that commits may add its own mark after the
      // candidate.
      EXPECT_TRUE(rig->client().text().starts_with(first.at(static_cast<size_t>(c.chosen))))
          << c.what << ": " << rig->client().text();
    }
    rig.reset();
  }
}

TEST_F(WindowKeysTest, DigitsChooseByPlaceAndJoinTheBufferPastThePage) {
  // The vertical window holds ten.
  start([](ConfigManager& c) { c.setVerticalCandidates(true); });
  rig->client().type("shi");
  // Read before the digit, since choosing ends the composition. The local name hides the fixture's
  // page() in this test.
  const std::vector<std::string> page = rig->visibleTexts();
  // The check must stop the test here: page[9] below is not bounds-checked.
  ASSERT_EQ(page.size(), 10u) << "a full page";
  rig->client().type("0");
  EXPECT_EQ(rig->client().text(), page[9]);

  rig->client().setText("");
  rig->client().type("ni");
  const std::string second = rig->visibleTexts().at(1);
  rig->client().type("2");
  EXPECT_EQ(rig->client().text(), second);

  // A short page: "0" joins the buffer.
  rig.reset();
  // All three words share one code, which keeps the page short. "0" stands for the tenth place,
  // which this page lacks, so the digit is appended to the code instead.
  start(codeTable(kThreeOfOneCode, 0));
  rig->client().type("aaaa");
  ASSERT_LT(rig->visibleTexts().size(), 9u);
  rig->client().type("0");
  EXPECT_EQ(rig->engine().inputBuffer(), "aaaa0");
}

TEST_F(WindowKeysTest, DigitsWithoutAWindowAreTypedAndThePunctuationAfterThemStaysHalfWidth) {
  auto& rig = start();
  // The half-width state covers one mark after the digit: in "3,," the first comma stays "," and
  // the second becomes "，". A blank ends it too, as "3 ," shows, and in ",." no digit has set it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3.5", "3.5"},
      {"10:30", "10:30"},
      {"1/2", "1/2"},
      // The comma after a digit is a thousands separator.
      {"3,500,000", "3,500,000"},
      {"3,,", "3,，"},
      {"3.,", "3.，"},
      {"3 ,", "3 ，"},
      {",.", "，。"},
  };
  for (const auto& [keys, expected] : cases) {
    rig.client().setText("");
    rig.client().type(keys);
    EXPECT_EQ(rig.client().text(), expected) << keys;
  }
  // With the setting off the digit no longer matters: both marks of "3,5." come out full width.
  rig.config().setAutoHalfPuncAfterNumber(false);
  rig.client().setText("");
  rig.client().type("3,5.");
  EXPECT_EQ(rig.client().text(), "3，5。");
}

TEST_F(WindowKeysTest, KeypadDigitsCommitTheFirstCandidateWithNumberPadOnScreen) {
  auto& rig = start([](ConfigManager& c) { c.setNumberPadOnScreen(true); });
  rig.client().type("ni");
  const std::string first = rig.visibleTexts().front();
  // The keypad digit does not choose by place. It commits the highlighted candidate and then adds
  // itself; a choice would have left the text without the "1".
  EXPECT_TRUE(rig.client().press("KP_1"));
  EXPECT_EQ(rig.client().text(), first + "1");
}

TEST_F(WindowKeysTest, ArrowsMoveAcrossPagesOrPageByTheWindowsOrientation) {
  start();
  rig->client().type("shi");
  const int count = static_cast<int>(rig->visibleTexts().size());
  // The highlight starts at 0, so count - 1 presses reach the last candidate without turning the
  // page.
  for (int i = 1; i < count; ++i) rig->client().press("Right");
  EXPECT_EQ(highlighted(), count - 1);
  // The controller's selected text must follow the highlight, because that text is what a commit
  // inserts.
  EXPECT_EQ(rig->controller().selectedCandidateText(), highlightedText());
  rig->client().press("Right");
  EXPECT_EQ(page(), 1) << "Right at the page's end turns it";
  EXPECT_EQ(highlighted(), 0);
  rig->client().press("Left");
  EXPECT_EQ(page(), 0) << "and Left turns it back";
  // Going back enters the earlier page at its last candidate, not its first, so Right and then
  // Left return to the same word.
  EXPECT_EQ(highlighted(), count - 1);
  rig->client().press("Down");
  EXPECT_EQ(page(), 1);
  rig->client().press("Up");
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(rig->engine().inputBuffer(), "shi");

  // The vertical window: Up and Down move, Left and Right page.
  rig->client().press("Escape");
  rig->config().setVerticalCandidates(true);
  // The orientation was changed on a running rig, so the window is reloaded before the next
  // composition is typed.
  rig->window().reload();
  rig->client().type("shi");
  rig->client().press("Down");
  EXPECT_EQ(highlighted(), 1);
  rig->client().press("Up");
  EXPECT_EQ(highlighted(), 0);
  rig->client().press("Right");
  EXPECT_EQ(page(), 1);

  // At the last page's last candidate Right stays (the table alone: with
  // double pinyin beside it, its scheme adds the words of "aaaa").
  rig.reset();
  start(codeTable(kThreeOfOneCode, 0, [](ConfigManager& c) { c.setDisableDatabase(true); }));
  rig->client().type("aaaa");
  const int shown = static_cast<int>(rig->visibleTexts().size());
  ASSERT_GT(shown, 1);
  // One press more than there are steps: with three candidates two presses reach index 2 and the
  // third has nowhere to go. That one must still be taken, or the arrow would move the program's
  // caret.
  for (int i = 0; i < shown; ++i) EXPECT_TRUE(rig->client().press("Right"));
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(highlighted(), shown - 1);
}

TEST_F(WindowKeysTest, TabPagesOnlyWithTabPage) {
  auto& rig = start([](ConfigManager& c) { c.setTabPage(true); });
  rig.client().type("shi");
  EXPECT_TRUE(rig.client().press("Tab"));
  EXPECT_EQ(page(), 1);
  EXPECT_TRUE(rig.client().press("Shift+Tab"));
  EXPECT_EQ(page(), 0);

  // Without it Tab ends the composition and reaches the editor.
  rig.config().setTabPage(false);
  rig.client().setText("");
  rig.client().type("ni");
  const std::string first = rig.visibleTexts().front();
  // The key is passed on, yet the candidate stands before the tab in the text: the commit has to
  // happen before the key is let through.
  EXPECT_FALSE(rig.client().press("Tab"));
  EXPECT_EQ(rig.client().text(), first + "\t");
}

TEST_F(WindowKeysTest, ADotThatPagedComesBackWhenAnAddressGoesOn) {
  auto& rig = start([](ConfigManager& c) { c.setDjPage(true); });
  rig.client().type("baidu.");
  EXPECT_EQ(page(), 1) << "the dot paged";
  EXPECT_EQ(rig.engine().inputBuffer(), "baidu");
  // The buffer holds "baidu" until the "c" arrives; the remembered dot then goes in before the
  // letter, which gives "baidu.com" rather than "baiducom".
  rig.client().type("com");
  EXPECT_EQ(rig.engine().inputBuffer(), "baidu.com");

  // After two seconds the dot is forgotten.
  rig.client().press("Escape");
  rig.client().type("baidu.");
  // The limit includes exactly two seconds, so 2001 ms is the first whole millisecond past it. The
  // rig's queue supplies the time, and the test does not wait.
  rig.queue().advance(milliseconds(2001));
  rig.client().type("c");
  EXPECT_EQ(rig.engine().inputBuffer(), "baiduc");

  // With internetPoint off the dot only pages.
  rig.client().press("Escape");
  rig.config().setInternetPoint(false);
  rig.client().type("baidu.c");
  EXPECT_EQ(rig.engine().inputBuffer(), "baiduc");
}

TEST_F(WindowKeysTest, ControlWithADigitRemovesALearnedWordAndPlaysTheSound) {
  start();
  rig->client().type("de");
  const std::string third = rig->visibleTexts().at(2);
  // Choosing the word is what teaches it; the removal below needs a learned row to delete.
  rig->client().type("3");
  ASSERT_EQ(rig->client().text(), third);
  ASSERT_THAT(learned(third), Not(IsEmpty()));

  rig->client().setText("");
  rig->client().type("de");
  // Control with a digit acts by place. Had learning moved the word, Ctrl+3 would remove a
  // different one and the checks below would mean nothing.
  ASSERT_EQ(rig->visibleTexts().at(2), third);
  // Drops the calls recorded so far, so that the sound found below can only come from the removal.
  rig->calls().clear();
  EXPECT_TRUE(rig->client().press("Ctrl+3"));
  EXPECT_THAT(learned(third), IsEmpty());
  EXPECT_THAT(rig->calls(), Contains("sound Frog"));
  EXPECT_TRUE(rig->window().isVisible()) << "the window shows the new list";
  EXPECT_EQ(rig->engine().inputBuffer(), "de");
  EXPECT_EQ(rig->client().text(), "de") << "nothing was typed";

  // Past the page: a beep and nothing else.
  rig.reset();
  start(codeTable(kThreeOfOneCode, 0));
  rig->client().type("aaaa");
  const std::vector<std::string> shown = rig->visibleTexts();
  // Ctrl+9 tests a missing place only while fewer than nine candidates are shown.
  ASSERT_LT(shown.size(), 9u);
  rig->calls().clear();
  EXPECT_TRUE(rig->client().press("Ctrl+9"));
  EXPECT_THAT(rig->calls(), Contains("beep"));
  EXPECT_EQ(rig->visibleTexts(), shown);
}

// Without the user dictionary Control with a digit is a shortcut of the
// program's: the composition reaches the field first, as typed (the window
// showing or not), and only then the key, which the field gets as a key.
TEST_F(WindowKeysTest, ControlWithADigitWithoutTheUserDictionaryPassesAfterTheComposition) {
  start([](ConfigManager& c) { c.setUserDict(false); });
  for (const bool window : {true, false}) {
    SCOPED_TRACE(window ? "the window showing" : "no window");
    rig->client().setText("");
    rig->client().type("de");
    // Only the window goes; the buffer still holds "de", which must reach the field all the same.
    if (!window) rig->window().hide();
    ASSERT_EQ(rig->window().isVisible(), window);
    // Leaves only this key press in the log, so that the positions compared below belong to it.
    rig->client().clearLog();
    EXPECT_FALSE(rig->client().press("Ctrl+3"));
    EXPECT_EQ(rig->client().text(), "de");
    EXPECT_EQ(rig->client().markedText(), "");
    EXPECT_EQ(rig->engine().inputBuffer(), "");
    EXPECT_FALSE(rig->window().isVisible());
    const std::vector<std::string>& log = rig->client().log();
    const auto inserted = std::find(log.begin(), log.end(), "insert \"de\"");
    const auto passed = std::find_if(log.begin(), log.end(), [](const std::string& line) {
      return line.starts_with("key down") && line.ends_with("-> passed");
    });
    ASSERT_NE(inserted, log.end()) << ::testing::PrintToString(log);
    ASSERT_NE(passed, log.end()) << ::testing::PrintToString(log);
    // The final text alone could not show the order: had the key gone first, the program would
    // have acted on its shortcut before "de" was in the field.
    EXPECT_LT(inserted - log.begin(), passed - log.begin()) << ::testing::PrintToString(log);
  }
  EXPECT_TRUE(learnedRows().empty());
}

}  // namespace
}  // namespace zanvo
