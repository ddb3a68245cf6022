#include "engine/extension/shash.h"

#include <string>

#include <gtest/gtest.h>

namespace zanvo {
namespace {

TEST(SHashTest, TableCheckValues) {
  const auto& table = SHash::table();
  EXPECT_EQ(static_cast<uint64_t>(table[0]), 0x2EF74757C5748A80u);
  EXPECT_EQ(static_cast<uint64_t>(table[1]), 0x6A47E458D060453Fu);
  EXPECT_EQ(static_cast<uint64_t>(table[255]), 0x5783CC93B4F963E8u);
}

TEST(SHashTest, HashCheckValues) {
  struct Case {
    std::string text;
    uint64_t want;
  } cases[] = {
      {"", 0x12B9B0A15D0091A3u},
      {"a", 0xD89C402703096BE3u},
      {"abc", 0xF01E925C257D9BE4u},
      {"中", 0x15265A36E68C772Cu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint64_t>(SHash::hash64(c.text)), c.want) << c.text;
    EXPECT_EQ(slmHash(c.text), SHash::hash64(c.text));
  }
  EXPECT_EQ(SHash::hash64("abc"), -1144316330841891868);
}

TEST(SHashTest, HashesUtf16Units) {
  // A character beyond U+FFFF is hashed as its surrogate pair, the same as
  // the pair written as two encoded surrogates.
  EXPECT_EQ(SHash::hash64("\xf0\x9f\x98\x80"), SHash::hash64("\xed\xa0\xbd\xed\xb8\x80"));
}

}  // namespace
}  // namespace zanvo
