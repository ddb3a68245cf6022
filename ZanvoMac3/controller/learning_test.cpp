// Learning from the typist's choices, seen in a real "user.db": what a
// choice teaches, the background queue that writes it, and what survives
// the end of the process (a helper process that is killed or quits).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "ZanvoMac3/controller/controller_test_support.h"
#include "ZanvoMac3/controller/text_rules.h"
#include "engine/testing/child_process.h"
#include "engine/testing/gate.h"
#include "engine/utils/executor.h"

namespace zanvo {
namespace {

using std::chrono::milliseconds;
using testing::ChildProcess;
using testing::ControllerTest;
using testing::Gate;
using testing::Rows;
using Row = std::vector<std::string>;
using ::testing::_;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Runs each job on the general pool once the gate opens.
class GatedExecutor final : public Executor {
 public:
  void execute(Job job) override {
    generalPool().execute([this, job = std::move(job)] {
      gate.wait();
      job();
    });
  }
  Gate gate;
};

std::string describe(const CodeTableList& list) {
  std::string text;
  for (const auto& c : list) text += c->table + "(" + c->code + " " + c->from.toString() + ") ";
  return text;
}

class LearningTest : public ControllerTest {
 protected:
  // The index of `text` in the engine's list.
  size_t indexOf(const std::string& text) {
    const CodeTableList& list = rig->engine().candidates();
    auto it = std::find_if(list.begin(), list.end(), [&](const CodeTablePtr& c) { return c->table == text; });
    return static_cast<size_t>(it - list.begin());
  }
};

TEST_F(LearningTest, AWordThatUsesUpTheBufferIsLearnedAloneWithWeightZero) {
  auto& rig = start();
  rig.client().type("nihao ");
  ASSERT_EQ(rig.client().text(), "你好");
  EXPECT_THAT(learned("你好"), Contains(Row{"nihao", "你好", "0"}));
}

TEST_F(LearningTest, ConsecutiveChoicesAreLearnedAsOnePhrase) {
  auto& rig = start();
  rig.client().type("nihao");
  highlight("你");
  rig.client().press("space");
  EXPECT_THAT(learned("你"), IsEmpty()) << "nothing is written before the buffer is used up";
  rig.queue().advance(milliseconds(10));
  highlight("好");
  rig.client().press("space");
  ASSERT_EQ(rig.client().text(), "你好");
  const Rows rows = learned("你好");
  EXPECT_THAT(rows, Contains(Row{"nihao", "你好", "1"}));
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r[0] == "nihao"; }), 1);
  EXPECT_THAT(learned("你"), IsEmpty());
  EXPECT_THAT(learned("好"), IsEmpty());
}

TEST_F(LearningTest, EditingTheBufferForgetsThePhraseBeingCollected) {
  auto& rig = start();
  rig.client().type("nihao");
  highlight("你");
  rig.client().press("space");
  rig.queue().advance(milliseconds(10));
  rig.client().press("BackSpace");
  rig.client().type("o ");
  EXPECT_THAT(learned("你好"), IsEmpty());
}

TEST_F(LearningTest, ADoublePinyinWordOfTheDecoderUsesTwoKeysPerCharacter) {
  auto& rig = start(doublePinyin());
  rig.client().type("nihkwo");
  const CodeTableList& list = rig.engine().candidates();
  auto word = std::find_if(list.begin(), list.end(), [](const CodeTablePtr& c) { return c->table == "你好"; });
  ASSERT_NE(word, list.end()) << describe(list);
  ASSERT_FALSE((*word)->from.contains(FromType::MAIN)) << "a word of no code: its characters count";
  rig.controller().candidateSelectionChanged(std::string("你好"));
  rig.client().press("space");
  EXPECT_EQ(rig.client().text(), "你好");
  EXPECT_EQ(rig.engine().inputBuffer(), "wo");
  rig.queue().advance(milliseconds(10));
  rig.client().press("space");
  EXPECT_THAT(learned("你好我"), Contains(Row{"nihkwo", "你好我", "1"}));
}

TEST_F(LearningTest, AnEnglishChoiceIsLearnedUnderTheLowerCaseKeys) {
  auto& rig = start();
  rig.client().type("Hello");
  const CodeTableList& list = rig.engine().candidates();
  auto english = std::find_if(list.begin(), list.end(), [](const CodeTablePtr& c) {
    return c->table == "Hello" && c->from.contains(FromType::ENGLISH);
  });
  ASSERT_NE(english, list.end());
  rig.controller().candidateSelectionChanged(std::string("Hello"));
  rig.client().press("space");
  EXPECT_EQ(rig.client().text(), "Hello");
  EXPECT_THAT(learned("Hello"), Contains(Row{"hello", "Hello", "0"}));
}

TEST_F(LearningTest, DoublePinyinKeysCommittedAsTheyAreAreNotLearned) {
  // A scheme that exists nowhere: the keys stay keys.
  auto& rig = start([](ConfigManager& c) {
    c.setQuanPin(false);
    c.setInputPlanName("无此方案");
    c.setInputPlanMap({});
    c.setEnglishInUserDict(true);
  });
  rig.client().type("nihk ");
  EXPECT_EQ(rig.client().text(), "nihk");
  rig.client().setText("");
  rig.client().type("Hello ");
  EXPECT_EQ(rig.client().text(), "Hello");
  EXPECT_THAT(learned("nihk"), IsEmpty());
  EXPECT_THAT(learned("Hello"), Contains(Row{"hello", "Hello", "0"})) << "a capital asks for English";
}

TEST_F(LearningTest, QuickUserDictGivesTheFirstCandidateItsMarkerWeight) {
  auto& rig = start([](ConfigManager& c) { c.setQuickUserDict(true); });
  rig.client().type("shiji");
  const CodeTableList list = rig.engine().candidates();
  ASSERT_FALSE(list.empty());
  const std::string first = list.front()->table;
  rig.client().press("space");
  // The marker weight teaches only the derived codes: no row of its own.
  EXPECT_THAT(learned(first), Not(Contains(Row{"shiji", first, "0"})));

  // Another word of the same keys is learned as usual.
  auto other = std::find_if(list.begin() + 1, list.end(), [](const CodeTablePtr& c) {
    return characterCount(c->table) == 2 && c->from.contains(FromType::MAIN) && !c->from.contains(FromType::FUTURE);
  });
  ASSERT_NE(other, list.end()) << describe(list);
  const std::string second = (*other)->table;
  rig.client().type("shiji");
  rig.controller().candidateSelectionChanged(second);
  rig.client().press("space");
  ASSERT_EQ(rig.client().text(), first + second);
  EXPECT_THAT(learned(second), Contains(Row{"shiji", second, "0"}));
}

TEST_F(LearningTest, NothingIsLearnedWithoutTheUserDictionary) {
  auto& rig = start([](ConfigManager& c) { c.setUserDict(false); });
  rig.client().type("nihao ");
  EXPECT_THAT(learned("你好"), IsEmpty());
}

TEST_F(LearningTest, DeleteAndPinComeAfterEarlierLearningAndIgnoreIndexesPastTheList) {
  auto& rig = start();
  rig.client().type("nihao ");
  // The learn of 你好 may still be on its way: the delete must land after it.
  rig.client().type("nihao");
  rig.engine().deleteCandidate(indexOf("你好"));
  EXPECT_THAT(learned("你好"), IsEmpty());

  const size_t count = rig.engine().candidates().size();
  rig.engine().deleteCandidate(count);
  rig.engine().pinCandidate(count + 5);
  EXPECT_EQ(rig.engine().inputBuffer(), "nihao");

  rig.engine().pinCandidate(indexOf("你"));
  EXPECT_THAT(learned("你"), Contains(Row{"nihao", "你", "9999999"}));
}

TEST_F(LearningTest, ACommitDoesNotWaitForTheLearningQueue) {
  GatedExecutor writes;
  auto& rig = start({}, {.learningExecutor = &writes});
  rig.client().type("nihao ");
  EXPECT_EQ(rig.client().text(), "你好");
  rig.client().type("shijie");
  EXPECT_EQ(rig.client().markedText(), "shijie");
  rig.client().press("space");
  EXPECT_EQ(rig.client().text(), "你好世界");
  writes.gate.open();
  EXPECT_THAT(learned("你好"), Contains(Row{"nihao", "你好", "0"}));
  EXPECT_THAT(learned("世界"), Contains(Row{"shijie", "世界", "0"}));
}

// ---- Across processes ----

class HelperProcessTest : public LearningTest {
 protected:
  std::unique_ptr<ChildProcess> startHelper(int startingMode = 0) {
    return std::make_unique<ChildProcess>(
        ZANVO_CONTROLLER_HELPER,
        std::vector<std::string>{home.paths.dataHome, home.paths.documentsDir, std::to_string(startingMode)});
  }
  static void ask(ChildProcess& child, const std::string& command, const std::string& expected = "ok") {
    ASSERT_TRUE(child.writeLine(command)) << command;
    auto reply = child.readLine();
    ASSERT_TRUE(reply) << "no answer to " << command;
    EXPECT_EQ(*reply, expected) << command;
  }
};

TEST_F(HelperProcessTest, AWriteReportedDoneSurvivesSigkill) {
  {
    auto child = startHelper();
    ask(*child, "type nihao");
    ask(*child, "press space");
    ask(*child, "text", "你好");
    ask(*child, "learned");
    child->kill();
  }
  start();
  EXPECT_THAT(learned("你好"), Contains(Row{"nihao", "你好", "0"}));
}

TEST_F(HelperProcessTest, AnOrderlyQuitRightAfterACommitKeepsIt) {
  {
    auto child = startHelper();
    ask(*child, "type shijie");
    ask(*child, "press space");
    ASSERT_TRUE(child->writeLine("quit"));
    EXPECT_EQ(child->wait(), 0);
  }
  start();
  EXPECT_THAT(learned("世界"), Contains(Row{"shijie", "世界", "0"}));
}

TEST_F(HelperProcessTest, StartingMode2RemembersEnglishModeAcrossProcesses) {
  {
    auto child = startHelper(2);
    ask(*child, "english", "zh");
    ask(*child, "toggle");
    ask(*child, "english", "en");
    child->kill();
  }
  auto child = startHelper(2);
  ask(*child, "english", "en");
  ask(*child, "type ni");
  ask(*child, "text", "ni");
}

}  // namespace
}  // namespace zanvo
