#include "tools/data/word_segmenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zanvo::data {
namespace {

using ::testing::ElementsAre;

std::vector<std::vector<std::string>> cut(const WordSegmenter& s, std::string_view text) {
  std::vector<std::vector<std::string>> out;
  s.segment(text, [&](const std::vector<std::string_view>& words) {
    out.emplace_back(words.begin(), words.end());
  });
  return out;
}

TEST(WordSegmenterTest, TakesTheMostProbableCut) {
  // 研究生命 splits as 研究 生命 (-2 - 2) rather than 研究生 命 (-2.5 - 3).
  WordSegmenter s({{"研究", -2}, {"研究生", -2.5}, {"生命", -2}, {"命", -3}, {"起源", -3}}, -8);
  EXPECT_THAT(cut(s, "研究生命起源"), ElementsAre(ElementsAre("研究", "生命", "起源")));
  // Characters outside the word list stand alone.
  EXPECT_THAT(cut(s, "研究猫"), ElementsAre(ElementsAre("研究", "猫")));
}

TEST(WordSegmenterTest, AnythingButHanCharactersEndsASentence) {
  WordSegmenter s({{"文件", -2}, {"打开", -2}}, -8);
  EXPECT_THAT(cut(s, "打开 %s 文件。文件\n"),
              ElementsAre(ElementsAre("打开"), ElementsAre("文件"), ElementsAre("文件")));
  EXPECT_TRUE(cut(s, "no Chinese here, \xff\xfe broken bytes").empty());
  // A character of extension A counts as Han; a broken sequence does not.
  EXPECT_THAT(cut(s, "\xe3\x90\x80\xe6\x96\x87"), ElementsAre(ElementsAre("\xe3\x90\x80", "\xe6\x96\x87")));
}

}  // namespace
}  // namespace zanvo::data
