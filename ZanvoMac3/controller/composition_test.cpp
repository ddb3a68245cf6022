// Composition through TestClient: the code-table commit rules of the append,
// boot keys and boot lines, the calculator's lettered window and the
// display positions of the marked text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ZanvoMac3/controller/controller_test_support.h"
#include "engine/utils/plist_tool.h"

namespace zanvo {
namespace {

using testing::ControllerTest;

class CompositionTest : public ControllerTest {
 protected:
  // The commands the recording executor ran, in order.
  std::vector<std::string> commands() {
    // The rig records other calls in the same list, so the prefix filters them; "command " is
    // eight characters, which turns "command ClearBuffer" into "ClearBuffer".
    std::vector<std::string> out;
    for (const std::string& call : rig->calls()) {
      if (call.starts_with("command ")) out.push_back(call.substr(8));
    }
    return out;
  }
  // A boot-button list in the document folder, read when the settings load.
  void writeBootButtons(const PlistDict& map) {
    // Has to run before start(), because a rig that is already up has loaded its settings.
    const std::filesystem::path file = std::filesystem::path(home.paths.documentsDir) /
                                       std::string(kDocumentFolderName) / "BootButtons" / "BootButtons.plist";
    std::filesystem::create_directories(file.parent_path());
    getPlistTool()->writePlist(file.string(), PlistValue(map));
  }
};

// ---- Code-table rules ----

// The default commit method, Space: no code commits itself, not even a
// full-length one with a single candidate.
TEST_F(CompositionTest, FourCode0CommitsNothingBeforeSpace) {
  auto& rig = start(codeTable({"工\taaab", "式\taaaa"}, 0));
  // Eight keys are twice the code length of 4, so a commit at the fourth or the fifth key would
  // shorten the buffer.
  rig.client().type("aaabaaab");
  EXPECT_EQ(rig.engine().inputBuffer(), "aaabaaab");
  // The client's text includes its marked text; when the two are equal, no committed text stands
  // beside the composition.
  EXPECT_EQ(rig.client().text(), rig.client().markedText()) << "nothing committed";
  rig.client().press("space");
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  EXPECT_NE(rig.client().text(), "");
}

// The fifth key makes newLength 5, codeLength + 1, so appendInput commits 工 before it queries "b"
// as a new code. Two candidates share aaaa, which shows that the first one is taken without a
// choice. The full code bbbb then waits for Space, as rule 2 acts only on a further key.
TEST_F(CompositionTest, FourCode2CommitsTheFirstCandidateOnTheKeyAfterTheCode) {
  auto& rig = start(codeTable({"工\taaaa", "式\taaaa", "戈\tbbbb"}, 2));
  rig.client().type("aaaa");
  EXPECT_EQ(rig.client().text(), "aaaa");
  EXPECT_EQ(rig.visibleTexts().front(), "工");
  rig.client().type("b");
  EXPECT_EQ(rig.client().text(), "工b");
  EXPECT_EQ(rig.engine().inputBuffer(), "b");
  rig.client().type("bbb");
  rig.client().press("space");
  EXPECT_EQ(rig.client().text(), "工戈");
}

// An English first candidate fails the isEnglish check of the fifth-key branch, so the key just
// extends the buffer to "aaaab". Position 3 writes no marked text, hence the client stays empty
// and any commit would show.
TEST_F(CompositionTest, FourCode2KeepsACodeWhoseFirstCandidateIsEnglish) {
  // Display position 3 puts the keys as typed first, as an English candidate.
  auto& rig = start(codeTable({"工\taaaa"}, 2, [](ConfigManager& c) { c.setBufferDisplayPosition(3); }));
  rig.client().type("aaaa");
  ASSERT_FALSE(rig.engine().candidates().empty());
  ASSERT_TRUE(rig.engine().candidates().front()->from.contains(FromType::ENGLISH));
  rig.client().type("b");
  EXPECT_EQ(rig.engine().inputBuffer(), "aaaab");
  EXPECT_EQ(rig.client().text(), "");
}

// Rule 1 acts inside the append of the fourth key: aaab has one candidate and goes in without
// Space, aaaa has two and stays as marked text.
TEST_F(CompositionTest, FourCode1CommitsALoneCandidateAndEmptyCleanDropsACodeWithout) {
  auto& rig = start(codeTable({"工\taaab", "式\taaaa", "戈\taaaa"}, 1));
  rig.client().type("aaab");
  EXPECT_EQ(rig.client().text(), "工");
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  rig.client().type("aaaa");
  EXPECT_EQ(rig.client().text(), "工aaaa") << "two candidates wait";
  rig.client().press("Escape");

  rig.client().type("cccc");
  EXPECT_EQ(rig.engine().inputBuffer(), "cccc") << "without emptyClean the code stays";
  rig.client().press("Escape");
  // The settings are read on every append, so the change applies to the running rig. The fourth
  // "c" now clears the engine, and the empty buffer removes the marked text and hides the window.
  rig.config().setEmptyClean(true);
  rig.client().type("cccc");
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  EXPECT_EQ(rig.client().text(), "工");
  EXPECT_FALSE(rig.window().isVisible());
}

// hasNoLongerCode looks up the buffer plus "_": "x_" still finds xy, so the first key commits
// nothing, while "xy_" finds nothing and 丙 goes in. "ab_" finds abc, which holds ab back.
TEST_F(CompositionTest, FourCode4CommitsALoneCandidateOnlyWhenNoLongerCodeExists) {
  auto& rig = start(codeTable({"甲\tab", "乙\tabc", "丙\txy"}, 4));
  rig.client().type("xy");
  EXPECT_EQ(rig.client().text(), "丙");
  EXPECT_EQ(rig.engine().inputBuffer(), "");
  rig.client().type("ab");
  EXPECT_EQ(rig.engine().inputBuffer(), "ab") << "abc extends ab";
  EXPECT_EQ(rig.client().text(), "丙ab");
}

// "xyq" has no candidate, so the first candidate of "xy" is committed and "q" is queried again by
// itself. 丁 stays uncommitted although nothing extends q, since committing a lone candidate at
// once belongs to rule 4.
TEST_F(CompositionTest, FourCode3CommitsThePreviousCodeWhenAKeyLeavesNoCandidate) {
  auto& rig = start(codeTable({"丙\txy", "丁\tq"}, 3));
  rig.client().type("xyq");
  EXPECT_EQ(rig.client().text(), "丙q");
  EXPECT_EQ(rig.engine().inputBuffer(), "q");
}

// Four keys with one table entry would meet rule 1. The exemption is taken from the buffer before
// the key, here "zaa", so it already holds when the fourth key arrives.
TEST_F(CompositionTest, AFullSpellingZBufferIsExemptFromTheCodeTableRules) {
  auto& rig = start(codeTable({"再\tzaaa"}, 1, [](ConfigManager& c) { c.setZFullSpell(true); }));
  rig.client().type("zaaa");
  EXPECT_EQ(rig.engine().inputBuffer(), "zaaa");
}

// ---- Boot keys and lines ----

TEST_F(CompositionTest, BootKeysLookUpTheBootButtonMap) {
  struct Case {
    const char* keys;
    const char* text;
  };
  // ";" selects the plain entries, "'" the swipe entries ("a⇣" is empty);
  // the boot key twice is punctuation.
  const Case cases[] = {{";a", "！"}, {";;", "；"}, {"'a", ""}, {"''", "‘"}, {";y", "@"}};
  auto& rig = start();
  for (const Case& c : cases) {
    rig.client().setText("");
    rig.client().type(c.keys);
    EXPECT_EQ(rig.client().text(), c.text) << c.keys;
    EXPECT_EQ(rig.engine().inputBuffer(), "") << c.keys;
    EXPECT_FALSE(rig.window().isVisible()) << c.keys;
  }
  // The entries went in as plain text; none was run as a macro line.
  EXPECT_TRUE(commands().empty());
}

TEST_F(CompositionTest, MacroLinesRunTheirCommandsTwentyMillisecondsApart) {
  auto& rig = start();
  rig.client().type(";h");  // "《》#光标左移"
  const std::vector<std::string> first = commands();
  ASSERT_EQ(first.size(), 1u) << "the first command runs right after the key";
  // 19 ms and then 1 ms pin the boundary: the second command must not run before the twentieth
  // millisecond.
  rig.queue().advance(std::chrono::milliseconds(19));
  EXPECT_EQ(commands().size(), 1u);
  rig.queue().advance(std::chrono::milliseconds(1));
  EXPECT_EQ(commands().size(), 2u);
  rig.queue().advance(std::chrono::seconds(1));
  const std::vector<std::string> all = commands();
  EXPECT_NE(std::find(all.begin(), all.end(), "InsertText(text=《》)"), all.end());
  // One step back from the end of 《》 leaves the caret between the two marks.
  EXPECT_EQ(all.back(), "MoveCursor(offset=-1)");
  EXPECT_EQ(rig.client().text(), "") << "the commands do the work";
}

// The whole line goes in verbatim, with its "#" part. The queue is advanced a second so that a
// command merely delayed would be noticed.
TEST_F(CompositionTest, MacroLinesGoInAsTextInGvim) {
  start({}, {.programName = "Gvim"});
  rig->client().type(";h");
  EXPECT_EQ(rig->client().text(), "《》#光标左移");
  rig->queue().advance(std::chrono::seconds(1));
  EXPECT_TRUE(commands().empty());
}

TEST_F(CompositionTest, ContextLinesMatchTheLongestEndOfTheTextBeforeTheCaret) {
  writeBootButtons({{"a", PlistValue("plain")},
                    {"prefix-a", PlistValue(PlistDict{{"你", PlistValue("one")}, {"好你", PlistValue("two")}})}});
  auto& rig = start();
  // This text ends in both 你 and 好你; the longer key wins and gives "two". 他 further down matches
  // neither, so the plain entry of "a" is used.
  rig.client().setText("你好你");
  rig.client().type(";a");
  rig.queue().advance(std::chrono::seconds(1));
  const std::vector<std::string> expected = {"ClearBuffer", "InsertText(text=two)"};
  EXPECT_EQ(commands(), expected) << "no commit first: a prefix line";

  rig.client().setText("他");
  rig.client().type(";a");
  EXPECT_EQ(rig.client().text(), "他plain");
}

TEST_F(CompositionTest, CalculatorResultsShowInTheLetteredWindow) {
  auto& rig = start();
  rig.client().type(";1+2");
  EXPECT_EQ(rig.engine().inputBuffer(), ";1+2");
  EXPECT_TRUE(rig.temporaryBar());
  EXPECT_EQ(rig.visibleTexts(), std::vector<std::string>{"1+2=3.00"});
  // In the lettered window "a" picks the first candidate instead of extending the buffer.
  rig.client().type("a");
  EXPECT_EQ(rig.client().text(), "1+2=3.00");
  rig.client().type("n");
  EXPECT_FALSE(rig.temporaryBar()) << "the next buffer change drops it";
}

// ---- Marked text ----

TEST_F(CompositionTest, DisplayPositionsShowTheBufferInlineInTheWindowOrNowhere) {
  auto& rig = start([](ConfigManager& c) { c.setBufferDisplayPosition(1); });
  rig.client().type("ni");
  // Position 1 leaves only the placeholder "_" in the client; the keys themselves are on the
  // window's buffer line.
  EXPECT_EQ(rig.client().markedText(), "_");
  EXPECT_EQ(rig.bufferLine(), "ni");
  rig.client().press("Escape");
  EXPECT_EQ(rig.client().text(), "");

  rig.config().setBufferDisplayPosition(0);
  rig.client().type("ni");
  // Position 0 returns before the client is touched, yet the engine still composes, so Space has a
  // candidate to commit.
  EXPECT_EQ(rig.client().markedText(), "");
  rig.client().press("space");
  EXPECT_FALSE(rig.client().text().empty());

  rig.client().setText("");
  rig.config().setBufferDisplayPosition(2);
  rig.config().setLockUpperCase(true);
  rig.client().type("ni");
  EXPECT_EQ(rig.client().markedText(), "NI");
}

// Hiding affects the display only: setMarkedText returns early while the screen reader is on, and
// the engine keeps the keys.
TEST_F(CompositionTest, AHiddenBufferForTheScreenReaderSetsNoMarkedText) {
  auto& rig = start();
  rig.screenReader().setEnabled(true);
  rig.client().type("ni");
  EXPECT_EQ(rig.client().markedText(), "");
  EXPECT_EQ(rig.engine().inputBuffer(), "ni");
}

}  // namespace
}  // namespace zanvo
