/*
 * Runs the decoder over a table of byte strings and compares the units it emits with the expected
 * ones. The table covers well-formed text, encoded surrogates and ill-formed bytes, where the
 * number of U+FFFD units matters as much as their presence.
 */
#include "engine/utils/utf16_units.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zanvo {
namespace {

std::vector<uint16_t> units(std::string_view utf8) {
  std::vector<uint16_t> out;
  forEachUtf16Unit(utf8, [&out](uint16_t u) { out.push_back(u); });
  return out;
}

TEST(Utf16UnitsTest, Decoding) {
  // For U+1F600, subtracting 0x10000 leaves 0xF600; its top bits 0x3D give 0xD83D and its low ten
  // bits 0x200 give 0xDE00.
  struct Case {
    std::string utf8;
    std::vector<uint16_t> want;
  } cases[] = {
      {"", {}},
      {"a\x7f", {0x61, 0x7F}},
      {"\xc3\xa9", {0xE9}},                             // é
      {"\xe4\xb8\xad", {0x4E2D}},                       // 中
      {"\xf0\x9f\x98\x80", {0xD83D, 0xDE00}},           // U+1F600
      {"\xf4\x8f\xbf\xbf", {0xDBFF, 0xDFFF}},           // U+10FFFF
      {"\xed\xa0\xbd", {0xD83D}},                       // an encoded lone surrogate
      {"\xed\xb8\x80\xed\xa0\xbd", {0xDE00, 0xD83D}},   // low, then high
      {"\xff", {0xFFFD}},
      {"\x80\x80", {0xFFFD, 0xFFFD}},                   // stray continuations
      {"\xc0\xaf", {0xFFFD, 0xFFFD}},                   // overlong lead
      {"\xe0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},       // overlong three-byte form
      {"\xe4\xb8", {0xFFFD}},                           // cut short: one replacement
      {"\xe4\xb8" "a", {0xFFFD, 0x61}},
      {"\xf0\x9f\x98", {0xFFFD}},
      {"\xf4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    // The input is printed through gtest because some cases are not valid UTF-8.
    EXPECT_EQ(units(c.utf8), c.want) << ::testing::PrintToString(c.utf8);
    EXPECT_EQ(utf16Length(c.utf8), c.want.size());
  }
}

}  // namespace
}  // namespace zanvo
