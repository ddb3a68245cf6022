#include "tools/data/engine_vocabulary.h"

#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/data/arpa_model.h"
#include "tools/data/lexicon.h"

namespace zanvo::data {
namespace {

// A few syllables with made-up codes; anything else is no syllable.
int32_t fakeCoder(std::string_view s) {
  static const std::map<std::string_view, int32_t> kCodes = {
      {"wo", 1}, {"ai", 2}, {"ni", 3}, {"le", 4}, {"liao", 5}, {"a", 6}};
  auto it = kCodes.find(s);
  return it == kCodes.end() ? 0 : it->second;
}

std::vector<std::string> texts(const EngineVocabulary& v) {
  std::vector<std::string> out;
  for (const VocabularyWord& w : v.words) out.push_back(w.text);
  return out;
}

int32_t idOf(const EngineVocabulary& v, const std::string& text) {
  for (size_t i = 0; i < v.words.size(); ++i) {
    if (v.words[i].text == text) return static_cast<int32_t>(i);
  }
  return -1;
}

class EngineVocabularyTest : public ::testing::Test {
 protected:
  EngineVocabularyTest() {
    lexicon_ = parseLexicon(
        "我 wo\n"
        "爱 ai\n"
        "你 ni\n"
        "我爱你 wo'ai'ni\n"
        "了\tliao\t-1.5\n"
        "了\tle\t-0.1\n"
        "了\tle\t-0.5\n"   // a repeated reading keeps its best probability
        "嗯 ng\n"          // no full syllable: dropped
        "呣 m\n"           // a bare initial: dropped
        "啊 a'a'a'a'a'a'a'a'a\n");  // nine syllables: dropped
    model_ = parseArpa(
        "\\data\\\nngram 1=6\nngram 2=4\nngram 3=2\n"
        "\\1-grams:\n"
        "-3\t<unk>\n"
        "-1\t我\t-0.2\n"
        "-2\t爱\t-0.3\n"
        "-2\t你\n"
        "-1.5\t了\n"
        "-2.5\t嗯\n"
        "\\2-grams:\n"
        "-0.5\t我 爱\t-0.1\n"
        "-0.6\t爱 你\n"
        "-0.7\t嗯 你\n"
        "-0.8\t你 我\n"
        "\\3-grams:\n"
        "-0.4\t我 爱 你\n"
        "-0.9\t嗯 你 我\n"
        "\\end\\\n");
  }
  std::vector<LexiconEntry> lexicon_;
  ArpaModel model_;
};

TEST_F(EngineVocabularyTest, IdsRunByUnigramWithWordListWordsLast) {
  EngineVocabulary v = buildEngineVocabulary(lexicon_, model_, fakeCoder);
  // 爱 and 你 tie at -2: byte order decides. 我爱你 is not in the model and
  // gets <unk> - 1.
  EXPECT_THAT(texts(v), ::testing::ElementsAre("我", "了", "你", "爱", "我爱你"));
  const VocabularyWord& sentence = v.words[4];
  EXPECT_FALSE(sentence.inModel);
  EXPECT_FLOAT_EQ(sentence.logProb, -4.0f);
  EXPECT_FLOAT_EQ(sentence.backoff, 0.0f);
  EXPECT_EQ(sentence.readings.at(0).codes, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(v.words[0].inModel);
  EXPECT_FLOAT_EQ(v.words[0].backoff, -0.2f);
}

TEST_F(EngineVocabularyTest, ReadingsAreMergedAndBestFirst) {
  EngineVocabulary v = buildEngineVocabulary(lexicon_, model_, fakeCoder);
  const VocabularyWord& le = v.words[idOf(v, "了")];
  ASSERT_EQ(le.readings.size(), 2u);
  EXPECT_EQ(le.bestReading().syllables, std::vector<std::string>{"le"});
  EXPECT_DOUBLE_EQ(le.bestReading().logProb, -0.1);
  EXPECT_EQ(le.readings[1].syllables, std::vector<std::string>{"liao"});
  EXPECT_EQ(v.droppedReadings, 3u);
  EXPECT_EQ(idOf(v, "嗯"), -1);
  EXPECT_EQ(idOf(v, "啊"), -1);
}

TEST_F(EngineVocabularyTest, NgramsFollowTheNewIdsAndDropUnknownWords) {
  EngineVocabulary v = buildEngineVocabulary(lexicon_, model_, fakeCoder);
  const int32_t wo = idOf(v, "我"), ai = idOf(v, "爱"), ni = idOf(v, "你");
  ASSERT_EQ(v.bigrams.size(), 3u);
  EXPECT_EQ(v.droppedModelWords, 2u) << "<unk> and 嗯";
  EXPECT_EQ(v.droppedBigrams, 1u);
  EXPECT_EQ(v.droppedTrigrams, 1u);
  for (size_t i = 1; i < v.bigrams.size(); ++i) {
    EXPECT_LT(std::make_pair(v.bigrams[i - 1].w1, v.bigrams[i - 1].w2),
              std::make_pair(v.bigrams[i].w1, v.bigrams[i].w2));
  }
  EXPECT_EQ(v.bigrams[0].w1, wo);
  EXPECT_EQ(v.bigrams[0].w2, ai);
  EXPECT_FLOAT_EQ(v.bigrams[0].backoff, -0.1f);
  ASSERT_EQ(v.trigrams.size(), 1u);
  EXPECT_EQ(std::make_tuple(v.trigrams[0].w1, v.trigrams[0].w2, v.trigrams[0].w3),
            std::make_tuple(wo, ai, ni));
}

TEST_F(EngineVocabularyTest, RareReadingIsSeparateAndKeepsItsPlaceAmongTheWordsReadings) {
  EngineVocabulary v = buildEngineVocabulary(lexicon_, model_, fakeCoder);
  // 了: liao at -1.5 against le at -0.1, a ratio of 10^-1.4.
  const int32_t le = idOf(v, "了");
  ASSERT_EQ(v.separateReadings.size(), 1u);
  const SeparateReading& liao = v.separateReadings[0];
  EXPECT_EQ(liao.word, le);
  EXPECT_EQ(v.words[le].readings.at(liao.reading).syllables, std::vector<std::string>{"liao"});
  EXPECT_FLOAT_EQ(liao.logProb, -1.5f - 1.4f);
  // The word itself is unchanged: the other data files still see both readings.
  EXPECT_EQ(v.words[le].readings.size(), 2u);
  EXPECT_FLOAT_EQ(v.words[le].logProb, -1.5f);
}

// Which readings leave the word's id, by their probability relative to the
// best one; the values are exact in binary, so the edge is exactly -1.
TEST(EngineVocabularyEdgeTest, OnlyReadingsBelowATenthOfTheBestAreSeparate) {
  std::vector<LexiconEntry> lexicon = parseLexicon(
      "我\two\t-0.5\n"
      "我\tai\t-1.5\n"        // a tenth of wo: stays
      "我\tni\t-1.625\n"      // below a tenth: separate
      "爱\tai\t-0.25\n"
      "爱\tle\t-0.25\n"       // as likely as the best: stays
      "爱\tliao\t-0.75\n"     // above a tenth: stays
      "爱\ta\t-4.25\n"        // separate
      "你 ni\n"
      "你 wo\n");              // readings without probability: both stay
  ArpaModel model = parseArpa(
      "\\data\\\nngram 1=3\n\\1-grams:\n-1\t我\n-2\t爱\n-3\t你\n\\end\\\n");
  EngineVocabulary v = buildEngineVocabulary(lexicon, model, fakeCoder);
  std::vector<std::tuple<std::string, std::string, float>> separate;
  for (const SeparateReading& s : v.separateReadings) {
    const VocabularyWord& w = v.words.at(s.word);
    separate.emplace_back(w.text, w.readings.at(s.reading).syllables.at(0), s.logProb);
  }
  // Best first: 我 ni at -1 - 1.125, then 爱 a at -2 - 4.
  EXPECT_THAT(separate, ::testing::ElementsAre(std::make_tuple("我", "ni", -2.125f),
                                               std::make_tuple("爱", "a", -6.0f)));
}

TEST(EngineVocabularyEdgeTest, TrigramWithoutItsBigramIsDropped) {
  std::vector<LexiconEntry> lexicon = parseLexicon("我 wo\n爱 ai\n");
  ArpaModel model = parseArpa(
      "\\data\\\nngram 1=2\nngram 2=1\nngram 3=1\n"
      "\\1-grams:\n-1\t我\n-1\t爱\n"
      "\\2-grams:\n-1\t爱 我\n"
      "\\3-grams:\n-1\t我 爱 我\n\\end\\\n");
  EngineVocabulary v = buildEngineVocabulary(lexicon, model, fakeCoder);
  EXPECT_TRUE(v.trigrams.empty());
  EXPECT_EQ(v.droppedTrigrams, 1u);
}

}  // namespace
}  // namespace zanvo::data
