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

// A word committed by Space many times, then another of its keys picked
// from lower in the list: the pick is first from its second time on (the
// first only brings a new word in), and Space then learns it as usual.
TEST_F(LearningTest, AWordPickedTwiceFromBelowIsFirstHoweverOftenTheFirstWasCommitted) {
  auto& rig = start();
  // Types the keys into an empty field; the composition stays.
  auto typeKeys = [&] {
    rig.engine().finishLearning();
    rig.client().setText("");
    rig.client().type("youyong");
  };
  auto first = [&] {
    typeKeys();
    const CodeTableList& list = rig.engine().candidates();
    const std::string text = list.empty() ? std::string() : list.front()->table;
    rig.client().press("Escape");
    return text;
  };
  auto commit = [&](const std::string& word) {
    typeKeys();
    highlight(word);
    rig.client().press("space");
    ASSERT_EQ(rig.client().text(), word);
  };
  const std::string often = first();
  ASSERT_EQ(often, "有用") << describe(rig.engine().candidates());
  for (int i = 0; i < 19; ++i) commit(often);
  commit("游泳");
  EXPECT_EQ(first(), often) << "a single pick of a new word";
  commit("游泳");
  EXPECT_EQ(first(), "游泳");
  commit("游泳");  // now by Space on the first
  EXPECT_EQ(first(), "游泳");
  // The other way back: 有用 has its row, so one pick does it.
  commit(often);
  EXPECT_EQ(first(), often);
}

// Under 繁体输出 a single character chosen from the traditional lists is
// learned in its simplified form, alone or as part of a phrase, so that
// nothing learned then puts a traditional form first once the switch is off;
// a character that is a simplified one of its own for its reading (乾 for
// qian, not for gan) stays.
struct TraditionalCase {
  bool doublePinyin;
  const char* keys;
  const char* chosen;
  const char* learned;
};

class TraditionalLearningTest : public LearningTest, public ::testing::WithParamInterface<TraditionalCase> {};

TEST_P(TraditionalLearningTest, ACharacterChosenUnderTraditionalOutputIsLearnedSimplified) {
  const TraditionalCase& c = GetParam();
  auto traditional = [](ConfigManager& config) { config.setS2t(true); };
  auto& rig = start(c.doublePinyin ? doublePinyin(traditional) : testing::Configure(traditional));
  for (int i = 0; i < 2; ++i) {
    rig.client().setText("");
    rig.client().type(c.keys);
    ASSERT_NE(indexOf(c.chosen), rig.engine().candidates().size()) << describe(rig.engine().candidates());
    rig.controller().candidateSelectionChanged(std::string(c.chosen));
    rig.client().press("space");
    ASSERT_EQ(rig.client().text(), c.chosen);
  }
  EXPECT_THAT(learned(c.learned), Contains(Row{c.keys, c.learned, "1"}));
  if (std::string(c.learned) != c.chosen) EXPECT_THAT(learned(c.chosen), IsEmpty());

  rig.config().setS2t(false);
  rig.client().setText("");
  rig.client().type(c.keys);
  ASSERT_FALSE(rig.engine().candidates().empty());
  EXPECT_EQ(rig.engine().candidates().front()->table, c.learned) << describe(rig.engine().candidates());
}

INSTANTIATE_TEST_SUITE_P(Plans, TraditionalLearningTest,
                         ::testing::Values(TraditionalCase{false, "xue", "學", "学"},
                                           TraditionalCase{true, "xm", "學", "学"},
                                           TraditionalCase{false, "hou", "後", "后"},
                                           TraditionalCase{false, "gan", "乾", "干"},
                                           TraditionalCase{false, "qian", "乾", "乾"}));

TEST_F(LearningTest, UnderTraditionalOutputAPhraseOfCharactersIsLearnedSimplified) {
  auto& rig = start([](ConfigManager& c) { c.setS2t(true); });
  rig.client().type("xuexi");
  rig.controller().candidateSelectionChanged(std::string("學"));
  rig.client().press("space");
  rig.queue().advance(milliseconds(10));
  rig.controller().candidateSelectionChanged(std::string("習"));
  rig.client().press("space");
  ASSERT_EQ(rig.client().text(), "學習");
  EXPECT_THAT(learned("学习"), Contains(Row{"xuexi", "学习", "1"}));
  EXPECT_THAT(learned("學習"), IsEmpty());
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
