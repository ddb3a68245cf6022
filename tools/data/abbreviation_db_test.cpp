#include "tools/data/abbreviation_db.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/testing/test_env.h"
#include "tools/data/test_support.h"

namespace zanvo::data {
namespace {

VocabularyWord word(std::string text, float logProb, std::vector<std::vector<int32_t>> readings,
                    double readingLogProb = 0) {
  VocabularyWord w{std::move(text), logProb, 0, true, {}};
  for (auto& codes : readings) w.readings.push_back({{}, std::move(codes), readingLogProb});
  return w;
}

TEST(AbbreviationDbTest, WeightsScaleProbabilities) {
  EXPECT_EQ(phraseWeight(-3), 100000);
  EXPECT_EQ(phraseWeight(0), 100000000);
  EXPECT_EQ(phraseWeight(-12), 1) << "never below 1";
}

TEST(AbbreviationDbTest, OneRowPerReadingHeaviestFirst) {
  EngineVocabulary v;
  v.words.push_back(word("北京", -3, {{0x105, 0xc07}}));
  v.words.push_back(word("背景", -3.5, {{0x102, 0xc07}}));
  v.words.push_back(word("北境", -4, {{0x105, 0xc07}}));
  v.words.push_back(word("不", -1, {{0x120}}));                       // one syllable: no row
  v.words.push_back(word("长句子", -5, {{0x1, 0x2, 0x3, 0x4, 0x5, 0x6}}));  // six: no row
  v.words.push_back(word("重重", -4, {{0x1, 0x2}}, -1));             // weighed with its reading
  v.words.push_back(word("阿", -4.5, {{0x1c, 0x1c}}));                // codes below 256
  zanvo::testing::ScratchDir dir;
  EXPECT_EQ(writeAbbreviationDb(v, dir.file("superJP.db")), 4u);

  auto rows = testing::queryRows(dir.file("superJP.db"),
                                 "SELECT p1, p2, Word FROM jw2 ORDER BY p1, p2");
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"1", "2", "重重|1000"},
                      {"28", "28", "阿|3162"},
                      {"258", "3079", "背景|31623"},
                      {"261", "3079", "北京|100000|北境|10000"},
                  }));
  // The lookups compare with quoted decimals: as text '28' would lie between
  // '256' and '511'.
  EXPECT_EQ(testing::queryRows(dir.file("superJP.db"),
                               "SELECT Word FROM \"jw2\" WHERE p1 >= '256' and p1 <= '511' ")
                .size(),
            2u);
  for (int n = 3; n <= 5; ++n) {
    EXPECT_TRUE(testing::queryRows(dir.file("superJP.db"), "SELECT * FROM jw" + std::to_string(n)).empty());
  }
}

TEST(AbbreviationDbTest, RanksOrderTheWordsTheyName) {
  EngineVocabulary v;
  v.words.push_back(word("导出", -3, {{0x105, 0xc07}}));
  v.words.push_back(word("到处", -3.5, {{0x105, 0xc07}}));
  v.words.push_back(word("倒出", -4, {{0x105, 0xc07}}));
  v.words.push_back(word("重重", -4, {{0x1, 0x2}}, -1));
  zanvo::testing::ScratchDir dir;
  // 倒出 has no rank and keeps its unigram; a rank still counts the reading.
  writeAbbreviationDb(v, dir.file("superJP.db"), {{"到处", -2.0f}, {"导出", -5.0f}, {"重重", -3.0f}});
  EXPECT_EQ(testing::queryRows(dir.file("superJP.db"), "SELECT Word FROM jw2 ORDER BY p1, p2"),
            (std::vector<std::vector<std::string>>{{"重重|10000"}, {"到处|1000000|倒出|10000|导出|1000"}}));
}

TEST(AbbreviationDbTest, RowsKeepTheTwentyHeaviest) {
  EngineVocabulary v;
  for (int i = 0; i < 25; ++i) v.words.push_back(word("词" + std::to_string(i), -1.0f - i * 0.1f, {{0x105, 0xc07}}));
  zanvo::testing::ScratchDir dir;
  writeAbbreviationDb(v, dir.file("superJP.db"));
  auto rows = testing::queryRows(dir.file("superJP.db"), "SELECT Word FROM jw2");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_THAT(rows[0][0], ::testing::StartsWith("词0|"));
  EXPECT_THAT(rows[0][0], ::testing::HasSubstr("|词19|"));
  EXPECT_THAT(rows[0][0], ::testing::Not(::testing::HasSubstr("词20")));
}

}  // namespace
}  // namespace zanvo::data
