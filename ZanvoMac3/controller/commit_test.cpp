// Commits through TestClient: partial commits and their delayed refresh,
// committing the keys as typed, and the automatic blank of insertions.
#include <gtest/gtest.h>

#include <algorithm>

#include "ZanvoMac3/controller/controller_test_support.h"

namespace zanvo {
namespace {

using std::chrono::milliseconds;
using testing::ControllerTest;

class CommitTest : public ControllerTest {};

TEST_F(CommitTest, APartialCommitShowsTheRestTenMillisecondsLater) {
  auto& rig = start();
  rig.client().type("nihao");
  highlight("你");
  rig.client().press("space");
  EXPECT_EQ(rig.client().text(), "你");
  EXPECT_EQ(rig.engine().inputBuffer(), "hao");
  EXPECT_EQ(rig.client().markedText(), "") << "the client takes the insertion first";
  EXPECT_TRUE(rig.controller().refreshPending());

  rig.queue().advance(milliseconds(9));
  EXPECT_EQ(rig.client().markedText(), "");
  rig.queue().advance(milliseconds(1));
  EXPECT_EQ(rig.client().markedText(), "hao");
  EXPECT_EQ(rig.client().text(), "你hao");
  ASSERT_TRUE(rig.window().isVisible());
  EXPECT_EQ(rig.visibleTexts().front(), "好");
  EXPECT_FALSE(rig.controller().refreshPending());

  rig.client().press("space");
  EXPECT_EQ(rig.client().text(), "你好");
  EXPECT_FALSE(rig.window().isVisible());
}

TEST_F(CommitTest, ANewerPartialCommitCancelsTheWaitingRefresh) {
  auto& rig = start();
  rig.client().type("nihaoma");
  highlight("你");
  rig.client().press("space");
  ASSERT_EQ(rig.engine().inputBuffer(), "haoma");
  rig.queue().advance(milliseconds(5));
  const int shows = rig.shows();
  // The window still shows the old page; a candidate of the rest is chosen.
  rig.controller().candidateSelectionChanged(std::string("好"));
  rig.client().press("space");
  ASSERT_EQ(rig.engine().inputBuffer(), "ma");
  EXPECT_EQ(rig.client().text(), "你好");

  rig.queue().advance(milliseconds(5));
  EXPECT_EQ(rig.shows(), shows) << "the first refresh was cancelled";
  EXPECT_EQ(rig.client().markedText(), "");
  rig.queue().advance(milliseconds(5));
  EXPECT_EQ(rig.shows(), shows + 1);
  EXPECT_EQ(rig.client().markedText(), "ma");
}

// Keys typed faster than the refresh of a partial commit act on the rest,
// as they would have on time, and the refresh never comes: a key that ends
// the composition commits the rest after the part; a choice (Space, a digit)
// chooses among the rest's candidates, never the committed part's again.
TEST_F(CommitTest, AKeyBeforeTheRefreshActsOnTheRest) {
  const struct {
    const char* key;
    const char* text;
  } cases[] = {{"Return", "你hao"}, {"comma", "你好，"}, {"period", "你好。"},
               {"space", "你好"},   {"1", "你好"},      {"2", "你号"}};
  auto& rig = start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    rig.client().setText("");
    rig.client().type("nihao");
    highlight("你");
    rig.client().press("space");
    ASSERT_TRUE(rig.controller().refreshPending());
    rig.client().press(c.key);
    EXPECT_EQ(rig.client().text(), c.text);
    EXPECT_EQ(rig.engine().inputBuffer(), "");
    EXPECT_FALSE(rig.controller().refreshPending());
    const int shows = rig.shows();
    rig.queue().advance(milliseconds(50));
    EXPECT_EQ(rig.shows(), shows) << "no window for an ended composition";
    EXPECT_FALSE(rig.window().isVisible());
    EXPECT_EQ(rig.client().markedText(), "");
    EXPECT_EQ(rig.client().text(), c.text);
  }
}

TEST_F(CommitTest, DeactivationCancelsTheWaitingRefresh) {
  auto& rig = start();
  rig.client().type("nihao");
  highlight("你");
  rig.client().press("space");
  rig.client().focusOut();
  EXPECT_FALSE(rig.controller().refreshPending());
  rig.queue().advance(milliseconds(20));
  EXPECT_EQ(rig.client().text(), "你");
}

TEST_F(CommitTest, SpaceWithoutCandidatesCommitsTheKeys) {
  auto& rig = start(codeTable({"工\taaaa"}, 3));
  rig.client().type("cccc");
  ASSERT_TRUE(rig.engine().candidates().empty());
  EXPECT_FALSE(rig.window().isVisible());
  rig.client().press("space");
  EXPECT_EQ(rig.client().text(), "cccc");
  EXPECT_EQ(rig.engine().inputBuffer(), "");
}

TEST_F(CommitTest, SpaceCleanDiscardsAHiddenComposition) {
  auto& rig = start(codeTable({"工\taaaa"}, 3, [](ConfigManager& c) { c.setSpaceClean(true); }));
  rig.client().type("cccc");
  EXPECT_TRUE(rig.client().press("space"));
  EXPECT_EQ(rig.client().text(), "");
}

TEST_F(CommitTest, TheAutomaticBlankSeparatesChineseFromLatin) {
  struct Case {
    const char* program;
    const char* before;
    const char* keys;  // typed, then Return commits the keys or Space the candidate
    bool space;
    const char* text;
  };
  const Case cases[] = {
      {"org.example.Editor", "abc", "nihao", true, "abc 你好"},
      {"org.example.Editor", "中", "hello", false, "中 hello"},
      {"org.example.Editor", "中", "", false, "中，"},  // punctuation: ","
      {"org.example.Editor", "", "nihao", true, "你好"},
      {"jetbrains-idea", "abc", "nihao", true, "abc你好"},
      {"com.jetbrains.pycharm", "abc", "nihao", true, "abc你好"},
  };
  auto& rig = start([](ConfigManager& c) { c.setAutoBlank(true); });
  for (const Case& c : cases) {
    rig.client().setProgramName(c.program);
    rig.client().setText(c.before);
    if (*c.keys) {
      rig.client().type(c.keys);
      rig.client().press(c.space ? "space" : "Return");
    } else {
      rig.client().type(",");
    }
    EXPECT_EQ(rig.client().text(), c.text) << c.program << " " << c.before << " " << c.keys;
  }
}

TEST_F(CommitTest, NoBlankWhenTheTextBeforeTheCaretCannotBeRead) {
  auto& rig = start([](ConfigManager& c) { c.setAutoBlank(true); });
  rig.client().setText("abc");
  rig.client().setTextReadable(false);
  rig.client().type("nihao ");
  EXPECT_EQ(rig.client().text(), "abc你好");
}

TEST_F(CommitTest, FullSpellingZLosesItsZWhenCommittedAsTyped) {
  auto& rig = start(doublePinyin([](ConfigManager& c) { c.setZFullSpell(true); }));
  rig.client().type("znihao");
  rig.client().press("Return");
  EXPECT_EQ(rig.client().text(), "nihao");

  rig.client().setText("");
  rig.config().setZGoScreen(true);
  rig.client().type("znihao");
  rig.client().press("Return");
  EXPECT_EQ(rig.client().text(), "znihao");
}

TEST_F(CommitTest, LockUpperCaseCommitsTheKeysInUpperCase) {
  auto& rig = start([](ConfigManager& c) { c.setLockUpperCase(true); });
  rig.client().type("nihao");
  EXPECT_EQ(rig.client().markedText(), "NIHAO");
  rig.client().press("Return");
  EXPECT_EQ(rig.client().text(), "NIHAO");
}

TEST_F(CommitTest, ACommitConvertsForOutputAndRemembersTheUnconvertedText) {
  auto& rig = start([](ConfigManager& c) { c.setS2t(true); });
  rig.client().type("ruanjian ");
  EXPECT_EQ(rig.client().text(), "軟件");
  EXPECT_EQ(rig.engine().lastCommittedText(), "软件");
}

// The waiting text stands in the list in place of candidates: no key
// commits it and the letters stay. Once the databases are back the first
// key that would commit shows the candidates instead, and the next commits.
TEST_F(CommitTest, TheWaitingTextIsNeverCommitted) {
  auto& rig = start();
  rig.engine().setDatabaseReady(false);
  rig.client().type("nihao");
  ASSERT_TRUE(rig.engine().showsNotice());
  for (const char* key : {"space", "1", "Return", "KP_Enter"}) {
    EXPECT_TRUE(rig.client().press(key)) << key;
    EXPECT_EQ(rig.client().text(), "nihao") << key << ": only the composition";
    EXPECT_EQ(rig.client().markedText(), "nihao") << key;
  }
  rig.controller().commitCandidate();  // a click on it
  EXPECT_EQ(rig.client().text(), "nihao");

  rig.engine().setDatabaseReady(true);
  rig.client().press("space");
  EXPECT_EQ(rig.client().markedText(), "nihao");
  ASSERT_FALSE(rig.engine().showsNotice());
  EXPECT_EQ(rig.visibleTexts().front(), "你好");
  rig.client().press("space");
  EXPECT_EQ(rig.client().text(), "你好");
}

// No candidate will ever come: the message is never committed, and Return
// (Enter too) gives the letters as typed, as it does with candidates.
TEST_F(CommitTest, WithoutResourcesReturnCommitsTheLettersNeverTheMessage) {
  auto& rig = start();
  rig.engine().setResourcesMissing();
  std::string typed;
  for (const char* enter : {"Return", "KP_Enter"}) {
    SCOPED_TRACE(enter);
    rig.client().type("nihao");
    ASSERT_TRUE(rig.engine().showsNotice());
    for (const char* key : {"space", "1"}) {
      rig.client().press(key);
      EXPECT_EQ(rig.client().text(), typed + "nihao") << key;
      EXPECT_EQ(rig.client().markedText(), "nihao") << key << ": only the composition";
    }
    rig.client().press(enter);
    typed += "nihao";
    EXPECT_EQ(rig.client().text(), typed);
    EXPECT_EQ(rig.client().markedText(), "");
    EXPECT_EQ(rig.engine().inputBuffer(), "");
  }
}

// A code table's lone candidate commits itself; a notice does not.
TEST_F(CommitTest, ACodeTableDoesNotCommitANoticeByItself) {
  auto& rig = start(codeTable({"工\taaaa"}, 4));
  rig.engine().setDatabaseReady(false);
  rig.client().type("aaaa");
  EXPECT_EQ(rig.client().text(), "aaaa") << "only the composition";
  EXPECT_EQ(rig.engine().inputBuffer(), "aaaa");
  rig.engine().setDatabaseReady(true);
  rig.client().press("BackSpace");
  rig.client().type("a");
  EXPECT_EQ(rig.client().text(), "工");
}

}  // namespace
}  // namespace zanvo
