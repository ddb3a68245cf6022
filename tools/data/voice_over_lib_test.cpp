#include "tools/data/voice_over_lib.h"

#include <gtest/gtest.h>

namespace zanvo::data {
namespace {

TEST(VoiceOverLibTest, ShortestThenMostProbableWord) {
  const std::vector<ScoredWord> words = {
      {"你", -2.0},         // a single character reads nothing
      {"你们", -3.0},       //
      {"你好", -2.5},       // more probable than 你们
      {"你好吗", -1.0},     // longer: only where no shorter word holds the character
      {"好的", -2.5},       // as probable as 你好: the earlier word wins for 好
      {"吗啡", -6.0},       //
      {"ab", -1.0},         // not Han
      {"中a", -1.0},        // mixed
      {"一二三四五", -1.0},  // too long
      {"𠀀字", -4.0},       // outside the Basic Multilingual Plane
  };
  auto table = buildVoiceOverLib(words);
  EXPECT_EQ(table.at("你"), "你好");
  EXPECT_EQ(table.at("们"), "你们");
  EXPECT_EQ(table.at("好"), "你好");
  EXPECT_EQ(table.at("吗"), "吗啡");
  EXPECT_EQ(table.at("𠀀"), "𠀀字");
  EXPECT_FALSE(table.contains("a"));
  EXPECT_FALSE(table.contains("中"));
  EXPECT_FALSE(table.contains("一"));

  auto old = voiceOverLibOldStyle(table);
  EXPECT_EQ(old.at("你"), "你好的你");
}

TEST(VoiceOverLibTest, Utf8Characters) {
  EXPECT_EQ(utf8Characters("a你𠀀"), (std::vector<std::string>{"a", "你", "𠀀"}));
  EXPECT_TRUE(utf8Characters("\xE4\xBD").empty());
  EXPECT_TRUE(utf8Characters("\xFF").empty());
  EXPECT_TRUE(isHanCharacter("你"));
  EXPECT_FALSE(isHanCharacter("。"));
  EXPECT_FALSE(isHanCharacter("a"));
}

}  // namespace
}  // namespace zanvo::data
