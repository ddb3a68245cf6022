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
using Words = std::vector<std::string>;

int32_t code(const char* syllable) { return *PyString::pyCode(syllable); }

std::shared_ptr<ZanvoEngine> decoderOver(const EngineData& data, std::shared_ptr<const ZEConfigDelegate> config = nullptr) {
  return ZanvoEngine::forTesting(data.vocab, data.binLM, data.pinyinDAT, std::move(config), 20);
}

class SingleWordTest : public ::testing::Test {
 protected:
  EngineData data_ = DecoderFixture::standard().build();
  std::shared_ptr<ZanvoEngine> d_ = decoderOver(data_);
};

TEST_F(SingleWordTest, StringFormRanksTheWordsOfEverySpanningEdge) {
  struct Case {
    const char* input;
    Words words;
    Words split;
  } cases[] = {
      // Spanning edges xian (newest) and xi'an; xi alone ends early.
      {"xian", {"先", "西安"}, {"xian"}},
      {"xi'an", {"西安"}, {"xi", "an"}},
      {"nihao", {"你好"}, {"ni", "hao"}},
      {"ni", {"你", "倪"}, {"ni"}},
      // Ties keep the index's order.
      {"shi", {"是", "时", "诗"}, {"shi"}},
      // The completion edge is the newest spanning edge.
      {"nihaom", {"你好吗"}, {"ni", "hao", "ma"}},
      // Only edges that end before the last letter; only apostrophes.
      {"nihaoz", {}, {}},
      {"'''", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const EngineResult r = d_->candidates1Gram(c.input, 10);
    EXPECT_EQ(r.candidates, c.words);
    EXPECT_EQ(r.splitPinyin, c.split);
    EXPECT_TRUE(r.wordPath.empty());
  }
}

TEST_F(SingleWordTest, LimitCutsBeforeSpellingButKeepsTheSplit) {
  EXPECT_EQ(d_->candidates1Gram("shi", 2).candidates, (Words{"是", "时"}));
  const EngineResult none = d_->candidates1Gram("nihao", 0);
  EXPECT_TRUE(none.candidates.empty());
  EXPECT_EQ(none.splitPinyin, (Words{"ni", "hao"}));
  EXPECT_THROW(d_->candidates1Gram("nihao", -1), std::invalid_argument);
  EXPECT_THROW(d_->candidates1Gram(PyCodeList{{code("ni")}}, -1, false), std::invalid_argument);
}

TEST_F(SingleWordTest, FuzzyWordsCompeteWithoutPenalty) {
  auto config = std::make_shared<FakeConfig>();
  config->z2zh_ = true;
  const EngineResult r = decoderOver(data_, config)->candidates1Gram("zi", 10);
  EXPECT_EQ(r.candidates, (Words{"之", "字"}));
  EXPECT_EQ(r.splitPinyin, (Words{"zhi"}));
}

TEST_F(SingleWordTest, StringFormCountsAWordOncePerEdgeCodeFormOnce) {
  DecoderFixture f;
  const int32_t only = f.word("只", "zi", -2.0f);
  f.reading(only, "zhi");
  f.word("字", "zi", -3.0f);
  EngineData data = f.build();
  auto config = std::make_shared<FakeConfig>();
  config->z2zh_ = true;
  auto d = decoderOver(data, config);
  EXPECT_EQ(d->candidates1Gram("zi", 10).candidates, (Words{"只", "只", "字"}));
  EXPECT_EQ(d->candidates1Gram(PyCodeList{{code("zi"), code("zhi")}}, 10, false).candidates, (Words{"只", "字"}));
}

// A rare reading has an id of its own with the word's text: the code form
// gives the text once, in the better id's place, and the copy takes no place.
TEST_F(SingleWordTest, CodeFormGivesATextOnceWhateverItsIds) {
  DecoderFixture f;
  f.word("和", "he", -1.0f);
  f.word("火", "huo", -2.5f);
  f.word("和", "huo", -4.0f);
  f.word("或", "huo", -5.0f);
  auto d = decoderOver(f.build());
  const PyCodeList both = {{code("he"), code("huo")}};
  EXPECT_EQ(d->candidates1Gram(both, 10, false).candidates, (Words{"和", "火", "或"}));
  EXPECT_EQ(d->candidates1Gram(both, 3, false).candidates, (Words{"和", "火", "或"}));
  EXPECT_EQ(d->candidates1Gram("huo", 10).candidates, (Words{"火", "和", "或"}));
}

TEST_F(SingleWordTest, CodeFormLooksUpEveryCombination) {
  const int32_t zhong = code("zhong"), guo = code("guo"), ren = code("ren"), ni = code("ni"), hao = code("hao"),
                wo = code("wo");
  struct Case {
    const char* name;
    PyCodeList list;
    Words words;
    Words split;
  } cases[] = {
      {"two positions", {{ni}, {hao}}, {"你好"}, {"ni", "hao"}},
      {"alternatives", {{wo, ni}}, {"我", "你", "倪"}, {"wo"}},
      {"one id through two combinations", {{ni, ni}, {hao}}, {"你好"}, {"ni", "hao"}},
      {"last position of an initial is completed", {{zhong}, {guo}, {code("r")}}, {"中国人"}, {"zhong", "guo", "r"}},
      {"an initial among full syllables stays", {{zhong}, {guo}, {code("r"), hao}}, {}, {}},
      // 4 x 4 x 4 = 64 after the third position: the fourth is never added,
      // so the three-syllable word is found.
      {"64 combinations stop the forming",
       {{ni, hao, wo, zhong}, {ni, hao, wo, guo}, {ni, hao, wo, ren}, {code("shi")}},
       {"中国人"},
       {"ni", "ni", "ni", "shi"}},
      // The fifth alternative of a position is cut.
      {"four alternatives a position", {{ni, hao, wo, ren, zhong}, {guo}}, {}, {}},
      {"empty position", {{ni}, {}}, {}, {}},
      {"empty list", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineResult r = d_->candidates1Gram(c.list, 10, false);
    EXPECT_EQ(r.candidates, c.words);
    EXPECT_EQ(r.splitPinyin, c.split);
  }
}

TEST_F(SingleWordTest, CompletedLastPositionKeepsItsFirst32Syllables) {
  // z then zh: every z-syllable, then the zh-syllables, cut to 32.
  std::vector<int32_t> full = PyString::getFullPinyinForShengmu(code("z"));
  const auto& zh = PyString::getFullPinyinForShengmu(code("zh"));
  full.insert(full.end(), zh.begin(), zh.end());
  ASSERT_GT(full.size(), 33u);
  DecoderFixture f;
  f.word("内", std::string(*PyString::pyString(full[31])), -2.0f);
  f.word("外", std::string(*PyString::pyString(full[32])), -1.0f);
  auto d = decoderOver(f.build());
  EXPECT_EQ(d->candidates1Gram(PyCodeList{{code("z"), code("zh")}}, 10, false).candidates, (Words{"内"}));
}

TEST_F(SingleWordTest, OneMoreSyllableFindsOnlyWordsOneSyllableLonger) {
  const int32_t ni = code("ni"), hao = code("hao");
  // ni'hao'ma, not ni'hao itself.
  EXPECT_EQ(d_->candidates1Gram(PyCodeList{{ni}, {hao}}, 1, true).candidates, (Words{"你好吗"}));
  // ni'hao, neither ni nor the two syllables longer ni'hao'ma.
  const EngineResult r = d_->candidates1Gram(PyCodeList{{ni}}, 5, true);
  EXPECT_EQ(r.candidates, (Words{"你好"}));
  EXPECT_EQ(r.splitPinyin, (Words{"ni"}));
  EXPECT_TRUE(d_->candidates1Gram(PyCodeList{{code("ma")}}, 5, true).candidates.empty());
}

}  // namespace
}  // namespace zanvo
