/*
 * Exercises the assist-code filter end to end on a probe strategy, with the fixture's database
 * standing in for the real tables. Each test fills the word and assist rows it needs, calls
 * assistCode and checks the records that come back, or the lookups the database recorded.
 * Configuration flags are changed between calls on the same strategy, which works because
 * assistCode reads them at every request.
 */
#include <gtest/gtest.h>

#include "engine/double2pinyin.h"
#include "engine/testing/double_pinyin_schemes.h"
#include "engine/testing/strategy_fixture.h"

namespace zanvo {
namespace {

using testing::texts;
using testing::words;
using testing::writePy2hz;
using Chars = std::vector<std::string>;

class AssistCodeTest : public testing::StrategyTest {
 protected:
  AssistCodeTest() {
    config->isAssistCodeModeOn_ = true;
    config->moveBack_ = false;
    db->translator = std::make_shared<Double2Pinyin>(config, testing::xiaoheScheme(), KeyboardLayout::Qwerty);
    // The map has to be written before make(), because the strategy's constructor reads it once
    // and keeps it.
    writePy2hz(folders, {{"ni", "你尼泥"}});
    strategy = make();
  }

  // Filters against the strategy's own candidateCache, so setCandidateCache decides which previous
  // list takes part.
  Chars assisted(const std::string& buffer) { return texts(strategy->assistCode(buffer)); }

  std::unique_ptr<testing::ProbeStrategy> strategy;
};

TEST_F(AssistCodeTest, BufferSplitsIntoMainAndAssistKeys) {
  struct Case {
    std::string buffer;
    std::string assist;
    std::string wordLookup;  // "" when the main keys are one syllable
  };
  const Case cases[] = {
      {"nih", "h", ""},
      {"nihk", "hk", ""},
      {"nihkwo", "wo", "getWordsFromDB(nihk,false,true,0)"},
      {"nihkw", "w", "getWordsFromDB(nihk,false,true,0)"},
  };
  // Each assist row names only 你, so 尼, 泥 and 拟好 drop out and exactly one record is left in each
  // case, whichever lookup found it.
  db->assistWords = {{"h", "你"}, {"hk", "你"}, {"wo", "你"}, {"w", "你"}};
  db->wordsByCode["nihk"] = words({"你好", "拟好"});
  for (const Case& c : cases) {
    // The recorded calls are emptied for each case, otherwise the lookup counts below would add up
    // over the loop.
    db->clearCalls();
    const CodeTableList list = strategy->assistCode(c.buffer);
    EXPECT_TRUE(db->called("getAssistWord(" + c.assist + ")")) << c.buffer;
    EXPECT_EQ(db->count("getWordsFromDB"), c.wordLookup.empty() ? 0 : 1) << c.buffer;
    if (!c.wordLookup.empty()) {
      EXPECT_TRUE(db->called(c.wordLookup)) << c.buffer;
    }
    ASSERT_EQ(list.size(), 1u) << c.buffer;
    const std::string mainKeys = c.buffer.substr(0, c.buffer.size() - c.assist.size());
    EXPECT_EQ(list[0]->code, mainKeys);
    EXPECT_EQ(list[0]->assistedCode, c.assist);
    EXPECT_EQ(list[0]->from, FromSet{FromType::ASSISTED});
  }
}

TEST_F(AssistCodeTest, NothingWithoutModeBufferOrAssistRow) {
  db->assistWords["h"] = "你";
  EXPECT_EQ(assisted("nih"), Chars{"你"});
  // The main keys have characters, but the assist code has no row.
  EXPECT_TRUE(assisted("nix").empty());
  EXPECT_TRUE(assisted("").empty());
  config->isAssistCodeModeOn_ = false;
  EXPECT_TRUE(assisted("nih").empty());
  // Only "nih" and "nix" reached the assist table; the empty buffer and the switched-off mode
  // return before any lookup.
  EXPECT_EQ(db->count("getAssistWord"), 2);
}

TEST_F(AssistCodeTest, ModesTestFirstLastOrAnyCharacter) {
  db->wordsByCode["nihk"] = words({"你好", "好你", "大家"});
  db->assistWords["w"] = "你";
  const std::pair<int32_t, Chars> cases[] = {
      {0, {"你好", "好你"}},
      {1, {"你好"}},
      {2, {"好你"}},
      {7, {"你好", "好你"}},  // any other value: any character
  };
  for (const auto& [mode, expected] : cases) {
    config->assistMode_ = mode;
    EXPECT_EQ(assisted("nihkw"), expected) << mode;
  }
}

TEST_F(AssistCodeTest, PreviousWholeSyllableCandidatesFollowTheNewOnes) {
  db->wordsByCode["nihk"] = words({"你好"});
  db->assistWords["w"] = "你好";
  const CodeTablePtr kept = makeCodeTable("hkni", "好你", 0, false, {FromType::USER});
  // The predicted 你 has two keys for one character and its text is in the assist row, so only its
  // FUTURE mark keeps it out.
  strategy->setCandidateCache({
      kept,
      makeCodeTable("nim", "你们"),                               // 3 keys for 2 characters
      makeCodeTable("nihk", "你好"),                              // found again: once, first place
      makeCodeTable("ni", "你", 0, false, {FromType::FUTURE}),  // predicted
  });
  const CodeTableList list = strategy->assistCode("nihkw");
  EXPECT_EQ(texts(list), (Chars{"你好", "好你"}));
  EXPECT_EQ(list[1]->from, FromSet{FromType::ASSISTED});
  // Only newly looked-up records get the main keys as their code; an entry of the previous list
  // keeps its own.
  EXPECT_EQ(list[1]->code, "hkni");
  // The previous list's record itself is unchanged.
  EXPECT_EQ(kept->from, FromSet{FromType::USER});
  EXPECT_EQ(kept->assistedCode, "");
}

// The swap needs the setting on, two or more results, and a previous first record equal to the new
// first one. Here 你好 leads both lists, so it changes places with 你们.
TEST_F(AssistCodeTest, MoveBackPutsThePreviousFirstCandidateSecond) {
  config->moveBack_ = true;
  db->assistWords["w"] = "你";
  db->wordsByCode["nihk"] = words({"你好", "你们"});
  strategy->setCandidateCache({makeCodeTable("nihk", "你好")});
  EXPECT_EQ(assisted("nihkw"), (Chars{"你们", "你好"}));

  // A single record stays; a different first record does not move.
  db->wordsByCode["nihk"] = words({"你好"});
  EXPECT_EQ(assisted("nihkw"), Chars{"你好"});
  // Now 你们 led before while 你好 leads the new result, so the order stays.
  strategy->setCandidateCache({makeCodeTable("nihk", "你们")});
  db->wordsByCode["nihk"] = words({"你好", "你们"});
  EXPECT_EQ(assisted("nihkw"), (Chars{"你好", "你们"}));

  config->moveBack_ = false;
  strategy->setCandidateCache({makeCodeTable("nihk", "你好")});
  EXPECT_EQ(assisted("nihkw"), (Chars{"你好", "你们"}));
}

}  // namespace
}  // namespace zanvo
