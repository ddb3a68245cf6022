#include "tools/data/word_frequencies.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tools/data/opencc_forms.h"
#include "tools/data/source_file.h"

namespace zanvo::data {
namespace {

std::string same(const std::string& words) { return words; }

TEST(WordFrequenciesTest, ReadsWordsAndCountsThroughOpenccSimplifiedForms) {
  OpenccConverter t2s("/usr/share/opencc/t2s.json");
  WordFrequencies list = parseWordFrequencies("說話\t5\n说话\t2\n\n沒事\t7\n", [&](const std::string& words) {
    return t2s.convert(words);
  });
  EXPECT_EQ(list.entries, 3u);
  EXPECT_EQ(list.counts.distinctWords(), 2u);  // 說話 and 说话 are one word
  EXPECT_EQ(list.counts.wordCount(), 14u);
}

TEST(WordFrequenciesTest, RefusesMalformedLines) {
  for (const char* text : {"说话 5\n", "说话\t\n", "\t5\n", "说话\t5x\n", "说话\t-5\n", "好\t1\n说话\t1.5\n"}) {
    EXPECT_THROW(parseWordFrequencies(text, same), MalformedSource) << text;
  }
  // A converter that loses a line would shift every count onto another word.
  EXPECT_THROW(parseWordFrequencies("一\t1\n二\t2\n", [](const std::string&) { return std::string("一"); }),
               MalformedSource);
}

TEST(WordFrequenciesTest, WordListWordsTheModelLacksJoinAndRise) {
  std::vector<LexiconEntry> lexicon = parseLexicon("这 zhe\n种 zhong\n这种 zhe'zhong\n折衷 zhe'zhong\n");
  ArpaModel model = parseArpa(
      "\\data\\\nngram 1=4\n\\1-grams:\n-2\t<unk>\n-0.5\t这\n-0.6\t种\n-1.5\t折衷\n\\end\\\n");
  WordFrequencies list = parseWordFrequencies("这种\t900\n折衷\t100\n这\t1000\n", same);
  EXPECT_EQ(mixWordFrequencies(model, lexicon, list.counts, 0.5, 50), 1u);
  ASSERT_EQ(model.unigrams.size(), 5u);
  EXPECT_EQ(model.unigrams[4].word, "这种");
  EXPECT_GT(model.unigrams[4].logProb, model.unigrams[3].logProb);  // 这种 over 折衷 now
  EXPECT_EQ(model.unigrams[4].backoff, 0.0f);
}

}  // namespace
}  // namespace zanvo::data
