#include "engine/extension/visual_length.h"

#include <string>

#include <gtest/gtest.h>

namespace zanvo {
namespace {

TEST(VisualLengthTest, CountsCodePoints) {
  // Lone surrogates can only reach UTF-8 texts in their encoded form:
  // high D83D = ED A0 BD, low DE00 = ED B8 80.
  const std::string high = "\xed\xa0\xbd";
  const std::string low = "\xed\xb8\x80";
  struct Case {
    std::string text;
    int32_t want;
  } cases[] = {
      {"", 0},
      {"a", 1},
      {"a中", 2},
      {"\xf0\x9f\x98\x80", 1},            // beyond U+FFFF
      {high + low, 1},                    // an encoded pair is still one
      {"a" + high, 2},                    // a high surrogate at the end
      {low + high, 2},
      {high + high + low, 2},
      {"e\xcc\x81", 2},                   // e + combining acute accent
      {"你好，world", 8},
      {"\xff\xfe", 2},                    // each bad byte is one replacement
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visualLength(c.text), c.want) << ::testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace zanvo
