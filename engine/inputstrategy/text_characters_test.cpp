/*
 * Checks the UTF-8 helpers on characters of one, three and four bytes and on broken sequences,
 * which must count byte by byte.
 */
#include "engine/inputstrategy/text_characters.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

TEST(TextCharactersTest, SplitsByCodePoint) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(splitCharacters(""), V{});
  EXPECT_EQ(splitCharacters("a你𠀀b"), (V{"a", "你", "𠀀", "b"}));
  // A cut-off sequence and a stray continuation byte count one byte each.
  EXPECT_EQ(splitCharacters("\xE4\xBD"), (V{"\xE4", "\xBD"}));
  EXPECT_EQ(splitCharacters("\x80x"), (V{"\x80", "x"}));
}

TEST(TextCharactersTest, FirstAndLast) {
  EXPECT_EQ(firstCharacter("𠀀你"), "𠀀");
  EXPECT_EQ(lastCharacter("你𠀀"), "𠀀");
  EXPECT_EQ(lastCharacter("你好"), "好");
  EXPECT_EQ(lastCharacter("ab"), "b");
  // Stepping back from BD reaches the letter, whose length 1 does not cover both bytes, so the
  // stray byte is returned alone.
  EXPECT_EQ(lastCharacter("a\xBD"), "\xBD");
  EXPECT_EQ(firstCharacter(""), "");
  EXPECT_EQ(lastCharacter(""), "");
  EXPECT_EQ(firstCharacters("a你𠀀b", 3), "a你𠀀");
  EXPECT_EQ(firstCharacters("ab", 5), "ab");
  EXPECT_EQ(firstCharacters("ab", 0), "");
}

// U+3400 and U+4DBF are the two ends of the first range and U+9FFF lies above it. The emoji also
// has four bytes but sits at U+1F600, below U+20000, so byte length alone does not decide.
TEST(TextCharactersTest, HanOfTheLargeCharacterSet) {
  struct Case {
    const char* text;
    bool large;
  } cases[] = {
      {"", false},         {"nihao", false},      {"你好", false},   {"鿿", false},  // U+9FFF
      {"䶿", true},        {"㐀", true},          {"𠀀", true},     {"𠛈", true},   // A, B
      {"你𠛈好", true},    {"😀", false},         {"丽", false},     {"\U0002F800", true},
      {"\xF0\x9F", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holdsLargeSetHan(c.text), c.large) << c.text;
}

TEST(TextCharactersTest, Capitals) {
  EXPECT_EQ(capitalizeFirst("hello"), "Hello");
  EXPECT_EQ(capitalizeFirst("你好"), "你好");
  EXPECT_EQ(capitalizeFirst(""), "");
  EXPECT_EQ(countCapitals("HEllo"), 2);
  EXPECT_TRUE(hasCapital("heLlo"));
  EXPECT_FALSE(hasCapital("hello"));
}

}  // namespace
}  // namespace zanvo
