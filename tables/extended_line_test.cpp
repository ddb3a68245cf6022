#include "tables/extended_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zanvo::tables {
namespace {

using Verdict = ExtendedLine::Verdict;
using ::testing::ElementsAre;

TEST(ExtendedLineTest, Verdicts) {
  const struct {
    std::string line;
    Verdict verdict;
    size_t syllables;
  } cases[] = {
      {"你好\tni'hao", Verdict::word, 2},
      {"你好\tni'hao\t12.5", Verdict::word, 2},
      {"你好\tni'hao\t", Verdict::word, 2},  // an empty weight is a weight
      {"绿色\tlü'se", Verdict::word, 2},     // ü is a lower-case letter
      {"你好\tni'hao'", Verdict::word, 2},
      {"你好\t'ni''hao", Verdict::word, 2},
      {"好\thao", Verdict::skipped, 1},
      {"好\t'", Verdict::skipped, 0},
      {"一二三四五六七八九十壹\ta'b'c'd'e'f'g'h'i'j'k", Verdict::skipped, 11},
      {"一二三四五六七八九十\ta'b'c'd'e'f'g'h'i'j", Verdict::word, 10},
      {"好\tni'hao", Verdict::rejected, 2},  // fewer characters than syllables
      {"", Verdict::rejected, 0},
      {"你好", Verdict::rejected, 0},
      {"你好\tni'hao\t1\t2", Verdict::rejected, 0},
      {"\tni'hao", Verdict::rejected, 0},
      {"你好\t", Verdict::rejected, 0},
      {"你好\tNi'hao", Verdict::rejected, 0},
      {"你好\tni hao", Verdict::rejected, 0},
      {"你好\tni1hao", Verdict::rejected, 0},
      {"你好\tni’hao", Verdict::rejected, 0},  // only the ASCII apostrophe separates
      {"你好\tnı'hao", Verdict::word, 2},      // dotless ı is a lower-case letter too
      // Graphemes, not code points: e + U+0301 twice is two characters.
      {"e\xCC\x81"
       "e\xCC\x81\ta'b",
       Verdict::word, 2},
      {"e\xCC\x81"
       "e\xCC\x81\ta'b'c",
       Verdict::rejected, 3},
      // A flag is one character of two code points.
      {"\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3\tzhong'guo", Verdict::rejected, 2},
      {"中\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3\tzhong'guo", Verdict::word, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ExtendedLine line = ExtendedLine::judge(c.line);
    EXPECT_EQ(line.verdict, c.verdict);
    if (c.verdict != Verdict::rejected || c.syllables > 0) {
      EXPECT_EQ(line.syllables, c.syllables);
    }
  }
}

TEST(ExtendedLineTest, FieldsAndPieces) {
  ExtendedLine line = ExtendedLine::judge("你好啊\tni'hao'");
  EXPECT_EQ(line.word, "你好啊");
  EXPECT_FALSE(line.weight.has_value());
  EXPECT_THAT(line.pieces(), ElementsAre("ni", "hao", ""));

  line = ExtendedLine::judge("你好\tni'hao\tabc");
  ASSERT_TRUE(line.weight.has_value());
  EXPECT_EQ(*line.weight, "abc");
  EXPECT_THAT(line.pieces(), ElementsAre("ni", "hao"));
}

TEST(ExtendedLineTest, GraphemeCount) {
  EXPECT_EQ(graphemeCount(""), 0u);
  EXPECT_EQ(graphemeCount("abc"), 3u);
  EXPECT_EQ(graphemeCount("中华人民"), 4u);
  EXPECT_EQ(graphemeCount("\xF0\xA0\x80\x80"), 1u);  // U+20000
  EXPECT_EQ(graphemeCount("中\xCC\x81"), 1u);        // an ideograph with a combining mark
  EXPECT_EQ(graphemeCount("한국"), 2u);
  EXPECT_EQ(graphemeCount("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"), 1u);  // conjoining jamo
  EXPECT_EQ(graphemeCount("👩\u200D💻x"), 2u);
}

}  // namespace
}  // namespace zanvo::tables
