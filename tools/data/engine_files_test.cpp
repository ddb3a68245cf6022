/*
 * Builds vocabularies from small word lists and ARPA texts, writes the engine files and loads them
 * with the engine's own readers. The checks therefore cover the agreement of ids between
 * vocabulary, pinyin index and model, not only the writer. Probabilities are compared with a
 * tolerance because the model stores them coarsely. The last test also runs the decoder on the
 * loaded data.
 */
#include "tools/data/engine_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/pyData/py_string.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/test_env.h"
#include "engine/utils/engine_data.h"
#include "engine/zanvo_engine.h"
#include "tools/data/arpa_model.h"
#include "tools/data/lexicon.h"

namespace zanvo::data {
namespace {

TEST(EngineFilesTest, FullSyllablesOnly) {
  // The refused spellings include bare initials such as "zh", the empty string, and "Zhong", which
  // shows that case matters.
  struct Case {
    const char* spelling;
    bool full;
  } cases[] = {{"zhong", true}, {"a", true}, {"er", true}, {"lv", true}, {"lue", true},
               {"m", false},    {"zh", false}, {"ng", false}, {"", false}, {"Zhong", false}};
  for (const Case& c : cases) {
    int32_t code = fullSyllableCode(c.spelling);
    EXPECT_EQ(code != 0, c.full) << c.spelling;
    if (c.full) {
      EXPECT_EQ(code, *PyString::pyCode(c.spelling)) << c.spelling;
    }
  }
}

// Writes the files of a word list and a model into `dir` and loads them.
EngineData writeAndLoad(std::string_view dict, std::string_view arpa,
                        const zanvo::testing::ScratchDir& dir, EngineFileCounts* counts = nullptr) {
  // Passes the real syllable coder, so the index is keyed by the same codes the tests look up
  // through PyString.
  EngineVocabulary vocabulary = buildEngineVocabulary(parseLexicon(dict), parseArpa(arpa), fullSyllableCode);
  EngineFileCounts written = writeEngineFiles(vocabulary, dir.path().string());
  if (counts) *counts = written;
  return loadEngineDataParallelBlocking(dir.file("zvo.vocab.bin"), dir.file("zvo.binlm"),
                                        dir.file("zvo.pydat"));
}

// The files written from a small vocabulary load in the engine's readers and
// answer for every reading, best word first, with the model's values.
TEST(EngineFilesTest, ReadersSeeWhatWasWritten) {
  zanvo::testing::ScratchDir dir;
  EngineFileCounts counts;
  EngineData data = writeAndLoad(
      "你 ni\n"
      "泥 ni\n"
      "你好 ni'hao\n"
      "好 hao\n"
      "了\tle\t-0.1\n"
      "了\tliao\t-1\n"
      "𠮶 ni\n",  // beyond the Basic Multilingual Plane: four GB18030 bytes
      "\\data\\\nngram 1=5\nngram 2=2\nngram 3=1\n"
      "\\1-grams:\n-2\t泥\n-1\t你\t-0.5\n-1.5\t你好\n-1.2\t好\n-1.1\t了\n"
      "\\2-grams:\n-0.3\t你 好\t-0.2\n-0.4\t好 了\n"
      "\\3-grams:\n-0.1\t你 好 了\n\\end\\\n",
      dir, &counts);
  EXPECT_EQ(counts.pinyinKeys, 5u) << "ni, hao, ni'hao, le, liao";
  // The two readings of 了 differ by only -0.9, so they share one id and the six distinct words
  // make six entries.
  ASSERT_EQ(data.vocab->size(), 6);
  EXPECT_EQ(data.binLM->unigramCount(), 6);

  auto words = [&](std::vector<int32_t> codes) {
    std::vector<std::string> out;
    // An absent key becomes an empty list, so a lookup failure shows up as a list mismatch.
    for (int32_t id : data.pinyinDAT->match(codes).value_or(std::vector<int32_t>{})) {
      out.push_back(data.vocab->get(id));
    }
    return out;
  };
  const int32_t ni = *PyString::pyCode("ni"), hao = *PyString::pyCode("hao");
  // 𠮶 is not in the model and gets one less than its lowest value: -2 - 1 = -3, which puts it
  // after 你 at -1 and 泥 at -2.
  EXPECT_THAT(words({ni}), ::testing::ElementsAre("你", "泥", "𠮶"));
  EXPECT_THAT(words({ni, hao}), ::testing::ElementsAre("你好"));
  EXPECT_THAT(words({*PyString::pyCode("liao")}), ::testing::ElementsAre("了"));
  EXPECT_THAT(words({*PyString::pyCode("le")}), ::testing::ElementsAre("了"));

  // Ids are fetched through the index because they follow falling probability, not the order of
  // the word list.
  const int32_t you = data.pinyinDAT->match(std::vector<int32_t>{ni})->at(0);
  const int32_t good = data.pinyinDAT->match(std::vector<int32_t>{hao})->at(0);
  const int32_t le = data.pinyinDAT->match(std::vector<int32_t>{*PyString::pyCode("le")})->at(0);
  // One byte per value: within half a step of 10/255.
  const float step = 10.0f / 255;
  EXPECT_NEAR(data.binLM->getUnigram(you).first, -1.0f, step / 2);
  EXPECT_NEAR(data.binLM->getUnigram(you).second, -0.5f, step / 2);
  ASSERT_TRUE(data.binLM->getBigram(you, good).has_value());
  EXPECT_NEAR(data.binLM->getBigram(you, good)->first, -0.3f, step / 2);
  // Bigrams are directional: 你 好 exists, 好 你 does not.
  EXPECT_FALSE(data.binLM->getBigram(good, you).has_value());
  // This trigram survives because the bigram of its first two words, 你 好, is in the model as well.
  ASSERT_TRUE(data.binLM->getTrigram(you, good, le).has_value());
  EXPECT_NEAR(*data.binLM->getTrigram(you, good, le), -0.1f, step / 2);
}

// A polyphone: 和 read "he" keeps its id and n-grams; "hu" at exactly a tenth
// of "he" stays with it; "huo" at a thousandth gets an id of its own.
TEST(EngineFilesTest, RareReadingHasItsOwnIdWithItsProbability) {
  zanvo::testing::ScratchDir dir;
  EngineData data = writeAndLoad(
      "和\the\t-0.25\n"
      "和\thu\t-1.25\n"
      "和\thuo\t-3.25\n"
      "我 wo\n"
      "你 ni\n"
      "火 huo\n",
      "\\data\\\nngram 1=4\nngram 2=2\nngram 3=1\n"
      "\\1-grams:\n-1\t和\t-0.5\n-1\t我\t-0.25\n-2\t你\n-2.5\t火\n"
      "\\2-grams:\n-0.5\t我 和\t-0.25\n-0.75\t和 你\n"
      "\\3-grams:\n-0.25\t我 和 你\n\\end\\\n",
      dir);
  // Four words plus the separate id for 和 read "huo".
  ASSERT_EQ(data.vocab->size(), 5);
  EXPECT_EQ(data.binLM->unigramCount(), 5);

  auto ids = [&](const char* syllable) {
    return data.pinyinDAT->match(std::vector<int32_t>{*PyString::pyCode(syllable)})
        .value_or(std::vector<int32_t>{});
  };
  const std::vector<int32_t> he = ids("he"), huo = ids("huo"), wo = ids("wo"), ni = ids("ni");
  ASSERT_EQ(he.size(), 1u);
  // The difference from "he" is -1.25 + 0.25 = -1, which sits on the limit and does not split the
  // reading off.
  EXPECT_EQ(ids("hu"), he);
  ASSERT_EQ(huo.size(), 2u);
  // 火 at -2.5 ranks ahead of the rare 和 at -4.
  EXPECT_EQ(data.vocab->get(huo[0]), "火");
  EXPECT_EQ(data.vocab->get(huo[1]), "和");
  const int32_t rare = huo[1];
  EXPECT_NE(rare, he[0]);

  const float step = 10.0f / 255;
  EXPECT_NEAR(data.binLM->getUnigram(he[0]).first, -1.0f, step / 2);
  // The word's -1 plus the reading's distance from the best one, -3.25 + 0.25 = -3, gives -4.
  EXPECT_NEAR(data.binLM->getUnigram(rare).first, -4.0f, step / 2);
  EXPECT_FLOAT_EQ(data.binLM->getUnigram(rare).second, 0.0f);
  EXPECT_TRUE(data.binLM->getBigram(wo[0], he[0]).has_value());
  EXPECT_TRUE(data.binLM->getTrigram(wo[0], he[0], ni[0]).has_value());
  // N-grams stay with the word's main id, so the rare reading cannot profit from 我 和 or 和 你.
  EXPECT_FALSE(data.binLM->getBigram(wo[0], rare).has_value());
  EXPECT_FALSE(data.binLM->getBigram(rare, ni[0]).has_value());

  // The decoder now reads "huo" as 火, and still 和 where "he" is typed.
  auto engine = ZanvoEngine::forTesting(data.vocab, data.binLM, data.pinyinDAT,
                                        std::make_shared<zanvo::testing::FakeConfig>(), 10);
  // With no bigram to help the rare 和, the unigrams decide and 火 wins.
  EXPECT_EQ(engine->solve("wohuoni", 1).at(0).sentence, "我火你");
  // Here the main id of 和 is in play, together with its bigrams and the trigram 我 和 你.
  EXPECT_EQ(engine->solve("woheni", 1).at(0).sentence, "我和你");
  EXPECT_THAT(engine->candidates1Gram("huo", 5).candidates, ::testing::ElementsAre("火", "和"));
}

}  // namespace
}  // namespace zanvo::data
