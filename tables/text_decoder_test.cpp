#include "tables/text_decoder.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tables/line_splitter.h"
#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

using testing::encode;

TEST(TextDecoderTest, RulesInOrder) {
  const std::string text = "甲\ta\n乙\tb\t5\n😀\t€\n";
  const struct {
    const char* what;
    std::string bytes;
    std::optional<TextEncoding> encoding;  // none: fails
    std::string utf8;
  } cases[] = {
      {"UTF-8", text, TextEncoding::utf8, text},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + text, TextEncoding::utf8WithMark, text},
      {"UTF-16 LE with a mark", "\xFF\xFE" + encode(text, "UTF-16LE"), TextEncoding::utf16LittleEndian, text},
      {"UTF-16 BE with a mark", "\xFE\xFF" + encode(text, "UTF-16BE"), TextEncoding::utf16BigEndian, text},
      {"GB18030", encode(text, "GB18030"), TextEncoding::gb18030, text},
      {"GB18030 bytes", "\xD6\xD0\xCE\xC4\x94\x39\xFC\x36\xA2\xE3", TextEncoding::gb18030, "中文😀€"},
      {"empty", "", TextEncoding::utf8, ""},
      {"ASCII", "abc\tdef", TextEncoding::utf8, "abc\tdef"},
      {"nothing decodes", "\x80\xFF\xFF", std::nullopt, ""},
      {"lone 0x80", "\x80", std::nullopt, ""},
      {"GB18030 cut short", "a\xD6", std::nullopt, ""},
      {"a mark, then bad UTF-8", "\xEF\xBB\xBF\xD6\xD0", std::nullopt, ""},
      {"UTF-16 of odd length", "\xFF\xFE\x61\x00\x62", std::nullopt, ""},
      {"UTF-16 lone high surrogate", "\xFF\xFE\x3D\xD8\x61\x00", std::nullopt, ""},
      {"UTF-16 lone low surrogate", "\xFE\xFF\xDE\x00", std::nullopt, ""},
      {"UTF-16 surrogate at the end", "\xFF\xFE\x3D\xD8", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto decoded = TextDecoder::decode(c.bytes);
    ASSERT_EQ(decoded.has_value(), c.encoding.has_value());
    if (!decoded) continue;
    EXPECT_EQ(decoded->encoding, *c.encoding);
    EXPECT_EQ(decoded->utf8, c.utf8);
  }
}

TEST(LineSplitterTest, Terminators) {
  using Lines = std::vector<std::string_view>;
  const struct {
    std::string text;
    Lines withNel;
    Lines withoutNel;
  } cases[] = {
      {"", {}, {}},
      {"a", {"a"}, {"a"}},
      {"a\n", {"a"}, {"a"}},
      {"a\n\n", {"a", ""}, {"a", ""}},
      {"\n", {""}, {""}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
      {"a\r\r\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}, {"a", "", "b"}},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", {"a", "b", "c"}, {"a", "b", "c"}},
      {"a\xC2\x85" "b", {"a", "b"}, {"a\xC2\x85" "b"}},
      {"a\xE2\x80\xAA" "b", {"a\xE2\x80\xAA" "b"}, {"a\xE2\x80\xAA" "b"}},  // another mark, not a break
      {"中\t文\r\n", {"中\t文"}, {"中\t文"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitLines(c.text, NextLine::endsLine), c.withNel);
    EXPECT_EQ(splitLines(c.text, NextLine::isText), c.withoutNel);
  }
}

}  // namespace
}  // namespace zanvo::tables
