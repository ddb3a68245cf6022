#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/decoder_fixture.h"
#include "engine/testing/fake_config.h"
#include "engine/zanvo_engine.h"

namespace zanvo {
namespace {

using testing::DecoderFixture;
using testing::FakeConfig;
using testing::stored;
namespace fx = testing::fx;
using State = ZanvoEngine::State;

std::vector<std::string> sentences(const std::vector<ZanvoEngine::Path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.sentence);
  return out;
}

class SentenceSearchTest : public ::testing::Test {
 protected:
  std::shared_ptr<ZanvoEngine> decoder(std::shared_ptr<const ZEConfigDelegate> config = nullptr,
                                       int32_t beam = 20) {
    return ZanvoEngine::forTesting(data_.vocab, data_.binLM, data_.pinyinDAT, std::move(config), beam);
  }
  EngineData data_ = DecoderFixture::standard().build();
};

TEST_F(SentenceSearchTest, EmptyInputGivesNothing) {
  auto d = decoder();
  EXPECT_TRUE(d->solve("", 10).empty());
  EXPECT_TRUE(d->getSplitPinyin("").empty());
  EXPECT_EQ(d->candidatesWithSplit("", 10), EngineResult{});
  EXPECT_EQ(d->candidatesWithSplit(PyCodeList{}, 10), EngineResult{});
  // Only apostrophes: the lattice has no position to cover, so no sentence.
  EXPECT_TRUE(d->solve("''", 10).empty());
  // No path reaches the end: a letter no syllable covers.
  EXPECT_TRUE(d->solve("nihaoq", 10).empty());
}

TEST_F(SentenceSearchTest, OneWordScoresItsUnigramAndTwoSegmentationsOfOneSentenceCountOnce) {
  auto d = decoder();
  const std::vector<ZanvoEngine::Path> paths = d->solve("nihao", 10);
  // 你好 as one word (unigram), and as 你 + 好 (lower, dropped); 倪 + 好 by
  // the back-off of 倪 (0) and the unigram of 好.
  ASSERT_EQ(sentences(paths), (std::vector<std::string>{"你好", "倪好"}));
  EXPECT_EQ(paths[0], (ZanvoEngine::Path{"你好", {"你好"}, {"ni", "hao"}, stored(-2.0f) + 0.0f + 0.0f}));
  EXPECT_EQ(paths[1].wordPath, (std::vector<std::string>{"倪", "好"}));
  EXPECT_EQ(paths[1].score, (stored(0.0f) + stored(-2.2f)) + stored(-4.0f) + 0.0f);

  // With a bigram the two-word reading wins, and its score is kept.
  const std::vector<ZanvoEngine::Path> more = d->solve("zhongguoren", 10);
  ASSERT_EQ(sentences(more), (std::vector<std::string>{"中国人"}));
  EXPECT_EQ(more[0].wordPath, (std::vector<std::string>{"中国", "人"}));
  EXPECT_EQ(more[0].score, stored(-0.7f) + stored(-1.8f) + 0.0f);
}

TEST_F(SentenceSearchTest, TrigramAndBackOffScores) {
  auto d = decoder();
  const std::vector<ZanvoEngine::Path> paths = d->solve("woaibeijing", 10);
  ASSERT_EQ(sentences(paths), (std::vector<std::string>{"我爱北京", "我爱背景"}));
  const float woAi = stored(-0.5f) + stored(-1.5f);
  EXPECT_EQ(paths[0].score, stored(-0.3f) + woAi + 0.0f);
  EXPECT_EQ(paths[1].score, (stored(-0.25f) + (stored(-0.6f) + stored(-2.8f))) + woAi + 0.0f);
  EXPECT_EQ(paths[0].pinyinSegments, (std::vector<std::string>{"wo", "ai", "bei", "jing"}));
}

TEST_F(SentenceSearchTest, ScoreBacksOffFromTrigramToBigramToUnigram) {
  auto d = decoder();
  const State start;
  const State wo{-1.0f, fx::wo, &start, nullptr};
  const State ai{-1.0f, fx::ai, &start, nullptr};
  const State woAi{-2.0f, fx::ai, &wo, nullptr};
  const State aiWo{-2.0f, fx::wo, &ai, nullptr};
  struct Case {
    const char* name;
    const State* state;
    int32_t word;
    float expected;
  } cases[] = {
      {"start: unigram", &start, fx::wo, stored(-1.5f)},
      {"bigram", &wo, fx::ai, stored(-0.5f)},
      {"no bigram: bo(w1) + unigram", &wo, fx::beijing, stored(-0.2f) + stored(-2.3f)},
      {"trigram", &woAi, fx::beijing, stored(-0.3f)},
      {"no trigram: bo(w2 w1) + bo(w1) + unigram", &woAi, fx::beijingBg,
       stored(-0.25f) + (stored(-0.6f) + stored(-2.8f))},
      {"no context bigram: 0 + bigram", &aiWo, fx::ai, 0.0f + stored(-0.5f)},
  };
  for (const Case& c : cases) EXPECT_EQ(d->score(*c.state, c.word), c.expected) << c.name;
}

TEST_F(SentenceSearchTest, LimitCutsAfterDeduplication) {
  auto d = decoder();
  EXPECT_TRUE(d->solve("nihao", 0).empty());
  EXPECT_TRUE(d->solve("nihao", -1).empty());
  EXPECT_EQ(sentences(d->solve("nihao", 1)), (std::vector<std::string>{"你好"}));
  EXPECT_EQ(d->candidates("nihao"), (std::vector<std::string>{"你好", "倪好"}));
}

TEST_F(SentenceSearchTest, EqualScoresKeepTheirOrderInTheBeam) {
  // 时 and 诗 have the same probability; the index lists 时 first.
  EXPECT_EQ(sentences(decoder()->solve("shi", 10)), (std::vector<std::string>{"是", "时", "诗"}));
}

TEST_F(SentenceSearchTest, FuzzyEdgeCostsExactlyOne) {
  auto config = std::make_shared<FakeConfig>();
  config->z2zh_ = true;
  auto d = decoder(config);
  const std::vector<ZanvoEngine::Path> fuzzy = d->solve("zi", 10);
  ASSERT_EQ(sentences(fuzzy), (std::vector<std::string>{"之", "字"}));
  EXPECT_EQ(fuzzy[0].score, stored(-2.0f) + 0.0f + -1.0f);
  EXPECT_EQ(fuzzy[0].pinyinSegments, (std::vector<std::string>{"zhi"}));
  EXPECT_EQ(fuzzy[1].score, stored(-3.1f));
  const std::vector<ZanvoEngine::Path> exact = d->solve("zhi", 1);
  ASSERT_EQ(sentences(exact), (std::vector<std::string>{"之"}));
  EXPECT_EQ(exact[0].score - fuzzy[0].score, 1.0f);
}

TEST_F(SentenceSearchTest, MultiSyllableEdgeGivesOneSegmentPerSyllable) {
  auto d = decoder();
  const EngineResult result = d->candidatesWithSplit("nihaoma", 1);
  EXPECT_EQ(result.candidates, (std::vector<std::string>{"你好吗"}));
  EXPECT_EQ(result.wordPath, (std::vector<std::string>{"你好吗"}));
  EXPECT_EQ(result.splitPinyin, (std::vector<std::string>{"ni", "hao", "ma"}));
  EXPECT_EQ(d->getSplitPinyin("nihaoma"), (std::vector<std::string>{"ni", "hao", "ma"}));
}

TEST_F(SentenceSearchTest, ApostropheAndTrailingInitialShapeTheSentence) {
  auto d = decoder();
  // 先 beats 西安 as one syllable; the apostrophe forces xi + an.
  EXPECT_EQ(d->candidates("xian"), (std::vector<std::string>{"先", "西安"}));
  EXPECT_EQ(d->candidates("xi'an"), (std::vector<std::string>{"西安"}));
  // A last bare initial is completed over the whole input.
  const EngineResult completed = d->candidatesWithSplit("nihaom", 5);
  EXPECT_EQ(completed.candidates, (std::vector<std::string>{"你好吗"}));
  EXPECT_EQ(completed.splitPinyin, (std::vector<std::string>{"ni", "hao", "ma"}));
}

TEST_F(SentenceSearchTest, SyllableCodeForm) {
  auto d = decoder();
  const auto code = [](const char* s) { return *PyString::pyCode(s); };
  const EngineResult result = d->candidatesWithSplit(PyCodeList{{code("wo")}, {code("ai")}, {code("bei")}, {code("jing")}}, 1);
  EXPECT_EQ(result.candidates, (std::vector<std::string>{"我爱北京"}));
  EXPECT_EQ(result.splitPinyin, (std::vector<std::string>{"wo", "ai", "bei", "jing"}));
  EXPECT_EQ(result.wordPath, (std::vector<std::string>{"我", "爱", "北京"}));
  // Any position without alternatives: nothing, and the lattice is untouched.
  d->solve("nihao", 1);
  EXPECT_EQ(d->candidatesWithSplit(PyCodeList{{code("wo")}, {}}, 1), EngineResult{});
  EXPECT_EQ(d->lattice().length(), 5);
}

TEST_F(SentenceSearchTest, InputLongerThanTheLatticeIsRefused) {
  auto d = decoder();
  std::string input;
  for (int i = 0; i < 102; ++i) input += "nihao";  // 510 letters: nodes 0..510
  const std::vector<ZanvoEngine::Path> fits = d->solve(input, 1);
  ASSERT_EQ(fits.size(), 1u);
  EXPECT_EQ(fits[0].wordPath.size(), 102u);
  EXPECT_EQ(d->solve(input + "ni", 1), std::vector<ZanvoEngine::Path>{});  // 512
  EXPECT_EQ(d->lattice().length(), 0);
  EXPECT_EQ(d->lattice().edgeCount(), 0);
  EXPECT_TRUE(d->candidates1Gram(input + "ni", 5).candidates.empty());
  // The decoder works on after a refusal.
  EXPECT_EQ(d->candidates("nihao").front(), "你好");
}

TEST_F(SentenceSearchTest, RecombinationKeepsOneStatePerLastTwoWords) {
  const State start;
  const State ni{-1.0f, fx::ni, &start, nullptr};
  const State niAgain{-5.0f, fx::ni, &start, nullptr};
  const std::string first = "first", second = "second";
  ZanvoEngine::Beam beam;
  ZanvoEngine::addToBeam(beam, State{-3.0f, fx::hao, &ni, &first}, 15);
  // Same last two words (another but equal previous state), equal score: the
  // first stays.
  ZanvoEngine::addToBeam(beam, State{-3.0f, fx::hao, &niAgain, &second}, 15);
  ASSERT_EQ(beam.size(), 1u);
  EXPECT_EQ(*beam[0].pinyinStr, "first");
  // Strictly higher: replaced in place.
  ZanvoEngine::addToBeam(beam, State{-2.0f, fx::hao, &niAgain, &second}, 15);
  ASSERT_EQ(beam.size(), 1u);
  EXPECT_EQ(beam[0].score, -2.0f);
  EXPECT_EQ(*beam[0].pinyinStr, "second");
  // Another previous word: a state of its own.
  ZanvoEngine::addToBeam(beam, State{-4.0f, fx::hao, &start, &first}, 15);
  EXPECT_EQ(beam.size(), 2u);
}

TEST_F(SentenceSearchTest, BeamGrowsToTwiceTheWidthThenKeepsTheBestWidth) {
  ZanvoEngine::Beam beam;
  for (int32_t i = 0; i < 30; ++i) {
    ZanvoEngine::addToBeam(beam, State{-static_cast<float>(i % 10), i, nullptr, nullptr}, 15);
  }
  ASSERT_EQ(beam.size(), 30u);
  ZanvoEngine::addToBeam(beam, State{0.0f, 30, nullptr, nullptr}, 15);
  std::vector<int32_t> kept;
  for (size_t i = 0; i < beam.size(); ++i) kept.push_back(beam[i].wordId);
  // Best first; equal scores in insertion order.
  EXPECT_EQ(kept, (std::vector<int32_t>{0, 10, 20, 30, 1, 11, 21, 2, 12, 22, 3, 13, 23, 4, 14}));
}

TEST_F(SentenceSearchTest, BeamListsReturnToThePool) {
  auto d = decoder();
  d->solve("woaibeijing", 1);  // one list per position 0..11, kept for reuse
  EXPECT_EQ(d->listPool().pooled(), 0u);
  d->solve("nihao", 1);  // nothing shared: all back, 6 taken again
  EXPECT_EQ(d->listPool().pooled(), 6u);
  d->solve("nihaoma", 1);  // 0..5 kept, 2 more taken
  EXPECT_EQ(d->listPool().pooled(), 4u);
  d->solve(std::string(600, 'a'), 1);  // refused: every list back
  EXPECT_EQ(d->listPool().pooled(), 12u);
}

// Typing decodes prefix after prefix on one decoder, which reuses the beams
// the inputs share; every answer must equal a fresh decoder's.
TEST_F(SentenceSearchTest, ReusedBeamsGiveTheAnswersOfAFreshSearch) {
  auto config = std::make_shared<FakeConfig>();
  config->z2zh_ = true;
  auto typing = decoder(config, 3);
  const char* inputs[] = {"w", "wo", "woa", "woai", "woaib", "woaibeijing", "woaibeijin", "woaibeijing",
                          "nihao", "nihaom", "nihaoma", "nihaom", "nihao", "ni'hao", "nihao", "zishi",
                          "zhishi", "zishi", "xian", "xi'an", "xian", "zhongguoren", "zhongguor",
                          "zhongguoren"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    const auto expected = decoder(config, 3)->solve(input, 10);
    EXPECT_EQ(typing->solve(input, 10), expected);
    typing->candidates1Gram(input, 5);
  }
  // A changed switch changes the graph: nothing is reused.
  typing->solve("zishi", 10);
  config->z2zh_ = false;
  EXPECT_EQ(typing->solve("zishi", 10), decoder(config, 3)->solve("zishi", 10));
  // A search over codes in between leaves nothing to reuse either.
  typing->solveWithPyList({{*PyString::pyCode("zi")}}, 1);
  EXPECT_EQ(typing->solve("zishi", 10), decoder(config, 3)->solve("zishi", 10));
}

TEST(SentenceRecordsTest, TextForms) {
  const std::string spelled = "ni'hao";
  const State start;
  const State s{-2.5f, 2, &start, &spelled};
  EXPECT_EQ(s.toString(), "State(score=-2.5, wordId=2, back=State(score=0, wordId=-1, back=null, pinyinStr=null), "
                          "pinyinStr=ni'hao)");
  const std::string same = "ni'hao";
  EXPECT_EQ(s, (State{-2.5f, 2, &start, &same}));
  EXPECT_NE(s, (State{-2.5f, 2, nullptr, &same}));
  const ZanvoEngine::Path p{"你好", {"你好"}, {"ni", "hao"}, -2.0f};
  EXPECT_EQ(p.toString(), "Path(sentence=你好, wordPath=[你好], pinyinSegments=[ni, hao], score=-2)");
}

}  // namespace
}  // namespace zanvo
