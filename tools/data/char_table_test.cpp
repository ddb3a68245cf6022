/*
 * Builds small vocabularies in memory, runs buildCharTable over them with a hand-written table of
 * traditional forms, and compares most results as exact strings, so that both the choice and the
 * order of candidates are pinned. The property-list writer is checked through the file it leaves
 * in a scratch directory, and isGb2312 directly on literals.
 */
#include "tools/data/char_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/testing/test_env.h"

namespace zanvo::data {
namespace {

VocabularyWord word(std::string text, float logProb,
                    std::vector<std::pair<std::string, double>> readings) {
  VocabularyWord w{std::move(text), logProb, 0, true, {}};
  // Each reading gets exactly one syllable, so 中国 below has to be left out because of its text,
  // not its syllable count.
  for (auto& [syllable, p] : readings) w.readings.push_back({{syllable}, {1}, p});
  return w;
}

std::vector<std::string> traditional(std::string_view ch) {
  if (ch == "发") return {"發", "髮"};
  if (ch == "钟") return {"鐘", "鍾"};
  // 鍾 is also a form of 钟, which gives the full set a duplicate to drop.
  if (ch == "堃") return {"鍾"};
  return {};
}

class CharTableTest : public ::testing::Test {
 protected:
  CharTableTest() {
    v_.words = {
        word("中", -2, {{"zhong", 0}}),
        word("钟", -3, {{"zhong", 0}}),
        word("堃", -5, {{"zhong", 0}}),  // not in GB 2312
        word("重", -2.5, {{"zhong", -1}, {"chong", -0.1}}),  // zhong: -3.5
        word("发", -2.2, {{"fa", 0}}),
        word("中国", -1, {{"zhong", 0}}),  // two characters: never listed
        word("𠮶", -4, {{"zhong", 0}}),   // beyond the BMP: never listed
    };
  }
  EngineVocabulary v_;
};

TEST_F(CharTableTest, CommonSetListsGb2312ByReadingProbability) {
  auto table = buildCharTable(v_, CharSet::kCommon, traditional);
  // The scores 中 -2, 钟 -3 and 重 -2.5 - 1 = -3.5 give this order; by unigram alone 重 would come
  // second.
  EXPECT_EQ(table["zhong"], "中钟重");
  EXPECT_EQ(table["zhong-f"], "中鐘鍾重") << "characters without another form stand for themselves";
  EXPECT_EQ(table["chong"], "重");
  EXPECT_EQ(table["fa-f"], "發髮");
  EXPECT_EQ(table["z"], "中钟重");
  EXPECT_EQ(table["c"], "重");
  EXPECT_EQ(table["f"], "发");
  EXPECT_THAT(table, ::testing::Not(::testing::Contains(::testing::Key("zh"))));
}

TEST_F(CharTableTest, FullSetAddsRareCharactersAndDeduplicatesForms) {
  auto table = buildCharTable(v_, CharSet::kFull, traditional);
  EXPECT_EQ(table["zhong"], "中钟重堃");
  EXPECT_EQ(table["zhong-f"], "中鐘鍾重") << "堃's 鍾 is listed once";
}

TEST_F(CharTableTest, LetterKeysStopAtTheirLimitAndSyllablesWin) {
  EngineVocabulary v;
  for (int i = 0; i < 150; ++i) {
    // CJK ideographs from U+4E00 on, one syllable each, falling probability.
    char32_t cp = 0x4E00 + i;
    // Encodes the code point as three UTF-8 bytes by hand: U+4E00 becomes E4 B8 80.
    std::string ch = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (cp & 0x3F))};
    v.words.push_back(word(ch, -1.0f - i * 0.01f, {{i % 2 ? "ba" : "a", 0}}));
  }
  auto table = buildCharTable(v, CharSet::kFull, traditional);
  EXPECT_EQ(table["b"].size(), 75u * 3) << "75 characters of ba, under the limit";
  EXPECT_EQ(table["a"].size(), 75u * 3) << "the syllable a, not the letter";
  // With all 150 characters under ba, the letter key stops at 100 while the syllable key keeps
  // them all. Sizes count bytes, three a character.
  for (int i = 0; i < 150; ++i) v.words[i].readings[0].syllables = {"ba"};
  table = buildCharTable(v, CharSet::kFull, traditional);
  EXPECT_EQ(table["ba"].size(), 150u * 3);
  EXPECT_EQ(table["b"].size(), kCharsPerLetter * 3);
}

TEST(CharTablePlistTest, WritesAPropertyListOfTexts) {
  zanvo::testing::ScratchDir dir;
  // The key with & and < makes the writer escape XML markup.
  writeStringPlist({{"a", "啊"}, {"a-f", "啊"}, {"b&<", "不"}}, dir.file("t.plist"));
  std::string xml = zanvo::testing::readFile(dir.path() / "t.plist");
  EXPECT_THAT(xml, ::testing::HasSubstr("<key>a-f</key>"));
  EXPECT_THAT(xml, ::testing::HasSubstr("<key>b&amp;&lt;</key>"));
  EXPECT_THAT(xml, ::testing::HasSubstr("<string>不</string>"));
}

TEST(CharTablePlistTest, Gb2312Membership) {
  EXPECT_TRUE(isGb2312("中"));
  EXPECT_FALSE(isGb2312("堃"));
  EXPECT_FALSE(isGb2312("中國"));
}

}  // namespace
}  // namespace zanvo::data
