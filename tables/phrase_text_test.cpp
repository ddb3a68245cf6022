#include "tables/phrase_text.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

// code|text|weight per row, or "bad:" + the line.
std::vector<std::string> summary(const PhraseTextRead& read) {
  if (read.badLine) return {"bad:" + *read.badLine};
  std::vector<std::string> out;
  for (const CodeTable& r : read.rows) {
    EXPECT_FALSE(r.isContact);
    EXPECT_EQ(r.rowid, 0);
    out.push_back(r.code + "|" + r.table + "|" + weightText(r.weight));
  }
  return out;
}

TEST(NumberRule, Cases) {
  struct Case {
    std::string text;
    bool number;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"12", true, 12},       {"1e3", true, 1000},   {"0x1p3", true, 8},      {"inf", true, inf},
      {"-2.5", true, -2.5},   {"+.5", true, 0.5},    {"INFINITY", true, inf}, {" 12", false, 0},
      {"12 ", false, 0},      {"12a", false, 0},     {"", false, 0},          {"\t12", false, 0},
      {"\n12", false, 0},     {"abc", false, 0},     {"0x", false, 0},        {std::string("1\0", 2), false, 0},
      {std::string("\0", 1), false, 0}, {"1,5", false, 0},
  };
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_EQ(isNumberText(c.text, &value), c.number) << "\"" << c.text << "\"";
    if (c.number) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  double nan = 0;
  EXPECT_TRUE(isNumberText("nan", &nan));
  EXPECT_TRUE(std::isnan(nan));
}

TEST(WeightText, ShortestWithAFractionForWholeNumbers) {
  EXPECT_EQ(weightText(0), "0.0");
  EXPECT_EQ(weightText(2), "2.0");
  EXPECT_EQ(weightText(1.5), "1.5");
  EXPECT_EQ(weightText(-3), "-3.0");
  EXPECT_EQ(weightText(0.1), "0.1");
  EXPECT_EQ(weightText(1e300), "1e+300");
  EXPECT_EQ(weightText(std::numeric_limits<double>::infinity()), "inf");
}

TEST(PhraseText, ImportCases) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"weight 5 stays 5", "你好\tnh\t5\n", {"nh|你好|5.0"}},
      {"a missing weight gives 0", "你好\tnh\n", {"nh|你好|0.0"}},
      {"an alphabetic weight gives 0", "你好\tnh\tabc\n", {"nh|你好|0.0"}},
      {"a weight with a space gives 0", "你好\tnh\t 5\n", {"nh|你好|0.0"}},
      {"backslash-n is a line break", "第一行\\n第二行\tdh\n", {"dh|第一行\n第二行|0.0"}},
      {"only backslash-n is unescaped", "a\\tb\\\\c\tx\n", {"x|a\\tb\\\\c|0.0"}},
      {"a bad line 3 writes nothing", "甲\ta\n乙\tb\n丙\tc\t1\td\n丁\td\n", {"bad:丙\tc\t1\td"}},
      {"one non-empty field is bad", "甲\ta\n乙\n", {"bad:乙"}},
      {"spaces without a TAB are bad", "   \n", {"bad:   "}},
      {"// TAB comment is skipped", "//\tx\n甲\ta\n", {"a|甲|0.0"}},
      {"// alone is skipped", "//\n", {}},
      {"// then more in the field is an error", "// x\n", {"bad:// x"}},
      {"//x TAB y is a phrase", "//x\ty\n", {"y|//x|0.0"}},
      {"empty lines are skipped", "\n\n甲\ta\n\n", {"a|甲|0.0"}},
      {"a lone TAB gives an empty row", "\t\n", {"||0.0"}},
      {"two TABs give an empty row", "\t\t\n", {"||0.0"}},
      {"CRLF reads as LF", "甲\ta\t1\r\n乙\tb\r\n", {"a|甲|1.0", "b|乙|0.0"}},
      {"CR, U+2028 and U+2029 end lines", "甲\ta\r乙\tb\u2028丙\tc\u2029", {"a|甲|0.0", "b|乙|0.0", "c|丙|0.0"}},
      {"no trimming", " 甲 \t a \t3\n", {" a | 甲 |3.0"}},
      {"hexadecimal and fractional weights", "甲\ta\t0x10\n乙\tb\t-2.5\n", {"a|甲|16.0", "b|乙|-2.5"}},
      {"no last line break", "甲\ta", {"a|甲|0.0"}},
      {"nothing but comments", "//\tone\n\n//\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summary(parsePhraseText(c.text)), c.rows) << c.name;
  }
}

TEST(PhraseText, ExportCases) {
  auto row = [](std::string code, std::string text, double weight) {
    CodeTable r;
    r.code = std::move(code);
    r.table = std::move(text);
    r.weight = weight;
    return r;
  };
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(exportPhraseText({}), "");
  EXPECT_EQ(exportPhraseText({row("a", "甲", 3), row("b", "乙", 2.7), row("c", "丙", -2.7), row("d", "丁", -0.5)}),
            "甲\ta\t3\n乙\tb\t2\n丙\tc\t-2\n丁\td\t0\n");
  EXPECT_EQ(exportPhraseText({row("dh", "第一行\n第二行", 0)}), "第一行\\n第二行\tdh\t0\n");
  EXPECT_EQ(exportPhraseText({row("t", "a\tb", 1)}), "a\tb\tt\t1\n") << "a TAB is written as it is";
  // Weights without a whole-number form are clamped.
  EXPECT_EQ(exportPhraseText({row("n", "x", std::nan("")), row("p", "x", inf), row("m", "x", -inf),
                              row("big", "x", 1e30), row("small", "x", -1e30)}),
            "x\tn\t0\nx\tp\t9223372036854775807\nx\tm\t-9223372036854775808\n"
            "x\tbig\t9223372036854775807\nx\tsmall\t-9223372036854775808\n");
  EXPECT_EQ(exportedWeight(9007199254740993.0), 9007199254740992);
  EXPECT_EQ(exportedWeight(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
}

TEST(PhraseText, RoundTrip) {
  const std::string text = "第一行\\n第二行\tdh\t7\n你好\tnh\t0\n";
  EXPECT_EQ(exportPhraseText(parsePhraseText(text).rows), text);
  // A phrase with a TAB comes back with one field more: here a bad line.
  CodeTable tabbed;
  tabbed.code = "t";
  tabbed.table = "a\tb";
  EXPECT_EQ(summary(parsePhraseText(exportPhraseText({tabbed, tabbed}))), (std::vector<std::string>{"bad:a\tb\tt\t0"}));
}

TEST(PhraseText, ReadsFilesInOtherEncodings) {
  testing::ScratchDir dir;
  const std::string text = "你好\tnh\t5\r\n再见\tzj\n";
  testing::writeFile(dir.file("gb.txt"), testing::encode(text, "GB18030"));
  testing::writeFile(dir.file("utf16.txt"), "\xFF\xFE" + testing::encode(text, "UTF-16LE"));
  testing::writeFile(dir.file("bad.txt"), "\x80\xFF\xFF");
  testing::writeFile(dir.file("line3.txt"), "a\tb\nc\td\ne\n");
  for (const char* name : {"gb.txt", "utf16.txt"}) {
    const PhraseFileRead read = readPhraseFile(dir.file(name));
    ASSERT_EQ(read.status, PhraseFileRead::Status::ok) << name;
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0].table, "你好");
    EXPECT_EQ(read.rows[0].weight, 5);
    EXPECT_EQ(read.rows[1].code, "zj");
  }
  EXPECT_EQ(readPhraseFile(dir.file("bad.txt")).status, PhraseFileRead::Status::unreadable);
  EXPECT_EQ(readPhraseFile(dir.file("gone.txt")).status, PhraseFileRead::Status::unreadable);
  const PhraseFileRead bad = readPhraseFile(dir.file("line3.txt"));
  EXPECT_EQ(bad.status, PhraseFileRead::Status::badLine);
  EXPECT_EQ(bad.badLine, "e");
  EXPECT_TRUE(bad.rows.empty());
}

TEST(PhraseText, TextReplacements) {
  auto entry = [](std::initializer_list<std::pair<const std::string, PlistValue>> fields) {
    return PlistValue(PlistDict(fields));
  };
  const PlistArray good = {
      entry({{"shortcut", "omw"}, {"phrase", "On my way!"}, {"other", "ignored"}}),
      entry({{"phrase", "no shortcut"}}),
      entry({{"shortcut", "ns"}}),
      entry({{"shortcut", "dz"}, {"phrase", "地址"}}),
  };
  const auto rows = textReplacementRows(good);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u) << "entries without both keys are skipped";
  EXPECT_EQ((*rows)[0].code, "omw");
  EXPECT_EQ((*rows)[0].table, "On my way!");
  EXPECT_EQ((*rows)[0].weight, 0);
  EXPECT_EQ((*rows)[1].table, "地址");

  EXPECT_FALSE(textReplacementRows({PlistValue("text")}).has_value());
  EXPECT_FALSE(textReplacementRows({entry({{"shortcut", "a"}, {"phrase", PlistValue(int64_t{3})}})}).has_value())
      << "a value that is not a text refuses the file";
  EXPECT_TRUE(textReplacementRows({})->empty());
}

}  // namespace
}  // namespace zanvo::tables
