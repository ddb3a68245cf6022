#include <gtest/gtest.h>

#include "engine/inputstrategy/base.h"
#include "engine/testing/fake_spell_checker.h"
#include "engine/testing/strategy_fixture.h"

namespace zanvo {
namespace {

using testing::records;
using testing::texts;
using Chars = std::vector<std::string>;

class CandidatesTest : public testing::StrategyTest {
 protected:
  CandidatesTest() {
    db->englishPrefix["hello"] = records({"hello", "hellos"}, {FromType::ENGLISH});
    db->englishPrefix["helloworld"] = records({"helloworld"}, {FromType::ENGLISH});
    db->englishPrefix["xyz"] = records({"xyzzy"}, {FromType::ENGLISH});
  }

  // The texts for `buffer` when the strategy answers `own`.
  Chars assemble(const std::string& buffer, CodeTableList own) {
    auto s = make();
    s->result = std::move(own);
    return texts(s->getCandidates(buffer, false));
  }
};

CodeTableList user(std::initializer_list<std::string> t) { return records(t, {FromType::USER}); }

TEST_F(CandidatesTest, EmptyBufferChangesNothing) {
  auto s = make();
  s->result = records({"你"});
  s->getCandidates("ni", false);
  EXPECT_TRUE(s->getCandidates("", false).empty());
  EXPECT_EQ(s->inputBuffer(), "ni");
  EXPECT_EQ(texts(s->candidateCache()), Chars{"你"});
  EXPECT_EQ(s->calls, 1);
}

TEST_F(CandidatesTest, StrategyPartAndScratchMap) {
  auto s = make();
  s->result = records({"你好", "你", "你好"});
  EXPECT_EQ(texts(s->getCandidates("nihao", true)), (Chars{"你好", "你"}));
  EXPECT_EQ(s->lastBuffer, "nihao");
  EXPECT_TRUE(s->lastQuick);
  EXPECT_TRUE(s->resultCache().empty());
}

// Where English words go, by plan and buffer length.
TEST_F(CandidatesTest, EnglishPlaces) {
  db->englishPrefix["abcd"] = records({"abcde"});
  db->englishExact["abcd"] = records({"abcd"});
  db->englishPrefix["abcde"] = records({"abcdef"});
  const CodeTableList three = records({"A", "B", "C"});

  // Full pinyin, 5 letters: the one best completion at 2, or at the end.
  EXPECT_EQ(assemble("hello", three), (Chars{"A", "B", "hello", "C"}));
  EXPECT_TRUE(db->called("getEnglish(hello,true,1)"));
  EXPECT_EQ(assemble("hello", records({"A"})), (Chars{"A", "hello"}));

  // Full pinyin, 10 letters: many words at 3, or after the user's words.
  CodeTableList mixed = user({"U1", "U2", "U3", "U4"});
  mixed.push_back(records({"M"})[0]);
  EXPECT_EQ(assemble("helloworld", mixed), (Chars{"U1", "U2", "U3", "U4", "helloworld", "M"}));
  EXPECT_TRUE(db->called("getEnglish(helloworld,true,20)"));
  EXPECT_EQ(assemble("helloworld", records({"A", "B", "C", "D"})), (Chars{"A", "B", "C", "helloworld", "D"}));
  EXPECT_EQ(assemble("helloworld", user({"U1", "U2", "U3", "U4"})), (Chars{"U1", "U2", "U3", "helloworld", "U4"}));
  EXPECT_EQ(assemble("helloworld", user({"U1"})), (Chars{"U1", "helloworld"}));

  // Double pinyin: 4 keys give exact words at 2, 5 keys prefix words at 0 or
  // after the user's words.
  config->quanPin_ = false;
  EXPECT_EQ(assemble("abcd", three), (Chars{"A", "B", "abcd", "C"}));
  EXPECT_EQ(assemble("abcde", three), (Chars{"abcdef", "A", "B", "C"}));
  CodeTableList userFirst = user({"U"});
  userFirst.push_back(records({"M"})[0]);
  EXPECT_EQ(assemble("abcde", userFirst), (Chars{"U", "abcdef", "M"}));

  // Too short: no lookup.
  db->clearCalls();
  assemble("ab", three);
  EXPECT_EQ(db->count("getEnglish"), 0);
}

TEST_F(CandidatesTest, EnglishInCodeTablesOnlyForLongMisses) {
  config->quanPin_ = false;
  config->isCodeTableModeOn_ = true;
  config->fourCode_ = 2;
  db->englishPrefix["abcde"] = records({"abcdef"});
  EXPECT_EQ(assemble("abcde", records({"甲"})), Chars{"甲"});
  assemble("abcd", {});
  EXPECT_EQ(db->count("getEnglish"), 0);
  EXPECT_EQ(assemble("abcde", {}), (Chars{"abcdef"}));
}

TEST_F(CandidatesTest, NothingFoundOffersTheTypedText) {
  const auto s = make();
  const CodeTableList list = s->getCandidates("xyz", false);
  EXPECT_EQ(texts(list), (Chars{"xyz", "xyzzy"}));
  EXPECT_EQ(list[0]->code, "xyz");
  EXPECT_EQ(list[0]->from, FromSet{FromType::ENGLISH});
}

TEST_F(CandidatesTest, CapitalsSkipTheStrategyAndCapitalise) {
  config->quanPin_ = false;
  const CodeTableList stored = records({"hello", "help"});
  db->englishPrefix["Hello"] = stored;
  db->englishPrefix["heLlo"] = records({"hello"});
  db->englishPrefix["HEllo"] = records({"hello"});

  auto s = make();
  s->result = records({"你"});
  EXPECT_EQ(texts(s->getCandidates("Hello", false)), (Chars{"Hello", "Help"}));
  EXPECT_EQ(s->calls, 0);
  // The database's records are not touched.
  EXPECT_EQ(stored[0]->table, "hello");
  EXPECT_EQ(texts(s->getCandidates("heLlo", false)), (Chars{"hello"}));
  // Two capitals: no English, so nothing at all, and no cached list either.
  EXPECT_TRUE(s->getCandidates("HEllo", false).empty());
  EXPECT_TRUE(s->candidateCache().empty());
  EXPECT_EQ(db->count("getEmoji"), 0);
}

TEST_F(CandidatesTest, OneCapitalStillGetsEnglishOnAnEmptyList) {
  db->englishPrefix["nHao"] = records({"nhao"});
  EXPECT_EQ(assemble("nHao", records({"你"})), Chars{"nhao"});
  EXPECT_TRUE(db->called("getEnglish(nHao,true,1)"));
}

TEST_F(CandidatesTest, EmojiTwoAtSecondPlaceTheRestLast) {
  config->mixEnglishInput_ = false;
  db->emoji["xiao"] = records({"😀", "😃", "😄"}, {FromType::EMOJI});
  EXPECT_EQ(assemble("xiao", records({"笑", "小", "校"})), (Chars{"笑", "小", "😀", "😃", "校", "😄"}));
  // Without a decoder the buffer itself is the key.
  EXPECT_TRUE(db->called("getEmoji(xiao,xiao)"));
  EXPECT_EQ(assemble("xiao", {}), (Chars{"😀", "😃", "😄"}));
}

TEST_F(CandidatesTest, EmojiKeyIsTheDecodersSplit) {
  testing::StandardDecoderPool pool(config);
  config->mixEnglishInput_ = false;
  db->emoji["ni'hao"] = records({"👋"});
  EXPECT_EQ(assemble("nihao", records({"你好"})), (Chars{"你好", "👋"}));
}

TEST_F(CandidatesTest, EmojiSwitches) {
  config->mixEnglishInput_ = false;
  db->emoji["abc"] = records({"😀"});
  config->emojiCandidates_ = false;
  assemble("abc", {});
  EXPECT_EQ(db->count("getEmoji"), 0);
  config->emojiCandidates_ = true;
  config->isCodeTableModeOn_ = true;
  config->fourCode_ = 1;
  assemble("abc", {});
  EXPECT_EQ(db->count("getEmoji"), 0);
  config->fourCode_ = 2;
  EXPECT_EQ(assemble("abc", {}), Chars{"😀"});
}

// The English completion index is no part of the start: the first list asks
// a pool thread to build it, once, whatever the buffer's length.
TEST_F(CandidatesTest, TheFirstListAsksForTheEnglishIndex) {
  auto checker = std::make_shared<testing::FakeSpellChecker>();
  checker->ready = false;
  testing::ScopedSpellChecker scoped(checker);
  auto s = make();
  s->result = records({"你"});
  EXPECT_EQ(texts(s->getCandidates("n", false)), Chars{"你"});
  ASSERT_TRUE(checker->waitForQueries(1));
  s->getCandidates("ni", false);
  EXPECT_EQ(checker->queries(), (std::vector<testing::FakeSpellChecker::Query>{{"prepare", "", "en_US"}}));
}

TEST_F(CandidatesTest, CustomPhrasesStandAtTheirWeight) {
  config->mixEnglishInput_ = false;
  auto phrase = [](const std::string& text, int32_t weight) {
    return makeCodeTable("nh", text, weight, false, {FromType::CUSTOM});
  };
  db->custom["nh"] = {phrase("首", 0), phrase("二", 2), phrase("末", 99), phrase("负", -3), phrase("首", 5)};
  // In their order each goes to the place its weight names, so later ones
  // move earlier ones; a negative weight counts as 0. "二" also comes from
  // the strategy: it stands once, where the phrase put it.
  EXPECT_EQ(assemble("nh", records({"A", "二", "B", "C"})), (Chars{"负", "首", "A", "二", "B", "C", "末"}));
}

TEST_F(CandidatesTest, FruitlessBufferShowsThePreviousList) {
  config->mixEnglishInput_ = false;
  auto s = make();
  s->result = records({"你"});
  s->getCandidates("ni", false);
  s->result = {};
  EXPECT_EQ(texts(s->getCandidates("nix", false)), Chars{"你"});
  s->candidateCacheClear();
  EXPECT_TRUE(s->getCandidates("nix", false).empty());
}

class NoCacheStrategy : public testing::ProbeStrategy {
 public:
  using ProbeStrategy::ProbeStrategy;

 protected:
  bool keepsCandidateCache() const override { return false; }
};

TEST_F(CandidatesTest, CodeTablesKeepNoPreviousList) {
  config->mixEnglishInput_ = false;
  auto s = make<NoCacheStrategy>();
  s->result = records({"甲"});
  s->getCandidates("aaaa", false);
  EXPECT_TRUE(s->candidateCache().empty());
  s->result = {};
  EXPECT_TRUE(s->getCandidates("aaab", false).empty());
}

}  // namespace
}  // namespace zanvo
