#include "tools/data/text_adaptation.h"

#include <cmath>

#include <gtest/gtest.h>

namespace zanvo::data {
namespace {

TEST(TextAdaptationTest, CountsEachTextOnceInWordsOfTheWordList) {
  std::vector<LexiconEntry> lexicon = parseLexicon("打开 da'kai\n文件 wen'jian\n保存 bao'cun\n文 wen\n件 jian\n");
  ArpaModel model = parseArpa(
      "\\data\\\nngram 1=6\n\\1-grams:\n-1\t<unk>\n-1\t打开\n-1\t文件\n-1.5\t保存\n-2\t文\n-2\t件\n\\end\\\n");
  const float before = model.unigrams[2].logProb;
  TextAdaptation a = adaptModelToText(model, lexicon, {"打开文件。", "打开文件。", "保存%s文件", "no Chinese"}, 0.3, 0.05);
  EXPECT_EQ(a.texts, 3u);     // the repeat is left out
  EXPECT_EQ(a.words, 4u);     // 打开 文件 | 保存 | 文件, not 文 件
  EXPECT_EQ(a.distinct, 3u);
  // <s> 打开, 打开 文件, 文件 </s>, <s> 保存, 保存 </s>, <s> 文件.
  EXPECT_EQ(a.pairs, 6u);
  EXPECT_GT(model.unigrams[2].logProb, before);
  // 文件 after 打开 is an entry now (the model has no "<s>", "</s>"),
  // likelier than 文件 alone.
  ASSERT_EQ(model.bigrams.size(), 1u);
  EXPECT_EQ(model.bigrams[0].w1, 1);
  EXPECT_EQ(model.bigrams[0].w2, 2);
  EXPECT_GT(model.bigrams[0].logProb, model.unigrams[2].logProb);
}

TEST(TextAdaptationTest, TheWordsTypedAloneGetTheSameUnigrams) {
  std::vector<LexiconEntry> lexicon = parseLexicon("打开 da'kai\n文件 wen'jian\n保存 bao'cun\n");
  const std::string arpa = "\\data\\\nngram 1=4\n\\1-grams:\n-1\t<unk>\n-1\t打开\n-1\t文件\n-1.5\t保存\n\\end\\\n";
  const std::vector<std::string> texts{"打开文件。", "打开。"};
  ArpaModel model = parseArpa(arpa);
  ArpaModel alone = parseArpa(arpa);
  adaptModelToText(model, lexicon, texts, 0.3, 0.05, &alone, 0.05);
  for (size_t i = 0; i < model.unigrams.size(); ++i) {
    EXPECT_FLOAT_EQ(alone.unigrams[i].logProb, model.unigrams[i].logProb) << model.unigrams[i].word;
  }
  // Weight 0: `alone` keeps what it had.
  ArpaModel untouched = parseArpa(arpa);
  model = parseArpa(arpa);
  adaptModelToText(model, lexicon, texts, 0.3, 0.05, &untouched, 0);
  EXPECT_FLOAT_EQ(untouched.unigrams[1].logProb, -1.0f);
}

}  // namespace
}  // namespace zanvo::data
