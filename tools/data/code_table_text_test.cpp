/*
 * Runs the code-table readers and writer and the assist tables made from their entries on short
 * literals. Good sources are checked by their entries or by the exact output text, bad ones by a
 * part of the error message, which `failure` extracts from the exception.
 */
#include "tools/data/code_table_text.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/data/assist_table.h"
#include "tools/data/source_file.h"

namespace zanvo::data {
namespace {

// The message of the MalformedSource that `read` throws, or "" when it
// throws none.
template <typename Read>
std::string failure(Read read) {
  // Only MalformedSource is caught; another exception escapes and fails the test. The "" for no
  // exception contains none of the expected messages, so a reader that accepts a bad source fails
  // too.
  try {
    read();
  } catch (const MalformedSource& e) {
    return e.what();
  }
  return "";
}

TEST(CodeTableTextTest, RanksWithinEachCodeInSourceOrder) {
  // The second 乙 under b is dropped and 丙 keeps rank 2. By byte order "ab" falls between "a" and
  // "b".
  EXPECT_EQ(codeTableText({{"乙", "b"}, {"甲", "a"}, {"丙", "b"}, {"乙", "b"}, {"丁", "ab"}}),
            "甲\ta\t1\n"
            "丁\tab\t1\n"
            "乙\tb\t1\n"
            "丙\tb\t2\n");
}

TEST(CodeTableTextTest, ReadsALibimeDump) {
  // KeyCode includes the apostrophe, which is why "aj'" is accepted. Of the five data lines the
  // two that begin with @ and & are skipped, leaving three, just the required minimum.
  const std::string dump =
      "KeyCode='abcdefghijklmnopqrstuvwxyz\n"
      "Length=4\n"
      "Pinyin=@\n"
      "Prompt=&\n"
      "[Rule]\n"
      "e2=p11+p12+p21+p22\n"
      "[Data]\n"
      "vs 中\n"
      "vsk 中\n"
      "@zhong 中\n"
      "&k 口\n"
      "aj' 安静\n";
  const std::vector<CodeTableEntry> entries = readLibimeTable(dump, 3);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].code, "vsk");
  EXPECT_EQ(entries[2].text, "安静");
  EXPECT_EQ(entries[2].code, "aj'");
}

TEST(CodeTableTextTest, ReadsACinTable) {
  // The line "a 工" belongs to the key names and must not become an entry. Both a space and a TAB
  // separate a code from its text.
  const std::string cin =
      "#海峰五筆輸入法 98\n"
      "%ename WBX\n"
      "%keyname begin\n"
      "a 工\n"
      "%keyname end\n"
      "%chardef begin\n"
      "gu 来\n"
      "gusi\t来\n"
      "# a comment\n"
      "trny 我\n"
      "%chardef end\n";
  const std::vector<CodeTableEntry> entries = readCinTable(cin, 3);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].code, "gusi");
  EXPECT_EQ(entries[1].text, "来");
}

// A missing part, a bad line or too few entries fails with a message that
// says which.
TEST(CodeTableTextTest, BadSourcesNameWhatIsWrong) {
  struct Case {
    std::string name, message;
    std::function<void()> read;
  };
  // A minimum of 0 switches off the count check, so those cases fail for the reason they name; the
  // two truncated cases set a minimum above their single entry.
  const Case cases[] = {
      {"libime without [Data]", "no [Data]", [] { readLibimeTable("KeyCode=ab\nLength=4\n", 0); }},
      {"libime, not a dump", "not a libime table dump", [] { readLibimeTable("甲\ta\t1\n", 0); }},
      {"libime code outside KeyCode", "line 3", [] { readLibimeTable("KeyCode=ab\n[Data]\nac 甲\n", 0); }},
      {"libime line without text", "line 3", [] { readLibimeTable("KeyCode=ab\n[Data]\nab\n", 0); }},
      {"libime truncated", "only 1 entries, expected at least 2",
       [] { readLibimeTable("KeyCode=ab\n[Data]\nab 甲\n", 2); }},
      {"cin without end", "no %chardef end", [] { readCinTable("%chardef begin\na 工\n", 0); }},
      {"cin without begin", "no %chardef begin", [] { readCinTable("a 工\n", 0); }},
      {"cin code with a digit", "line 2", [] { readCinTable("%chardef begin\na1 工\n%chardef end\n", 0); }},
      {"cin line without text", "line 2", [] { readCinTable("%chardef begin\nab\n%chardef end\n", 0); }},
      {"cin truncated", "expected at least 5", [] { readCinTable("%chardef begin\na 工\n%chardef end\n", 5); }},
      {"table with four fields", "line 2", [] { readCodeTableText("甲\ta\t1\n乙\tb\t1\t2\n", 0); }},
      {"table without code", "line 1", [] { readCodeTableText("甲\t\t1\n", 0); }},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(failure(c.read), ::testing::HasSubstr(c.message)) << c.name;
  }
}

TEST(AssistTableTest, WubiTakesTheFirstTwoKeysOfFullCodes) {
  // For 我 the codes trn and trnt give t and tr, and q adds nothing. For 中 the short form k matches
  // the first key of khk, so k is listed once.
  const std::vector<CodeTableEntry> wubi = {
      {"我", "q"},      // a one-key short form is no start of the full code
      {"我", "trn"},    {"我", "trnt"},  {"中", "k"}, {"中", "khk"},
      {"中国", "khlg"},  // phrases carry no assist code
      {"种", "tkhh"},   {"来", "go"},    {"来", "goi"},
  };
  EXPECT_EQ(wubiAssistTable(wubi),
            "来\tg\n"
            "来\tgo\n"
            "中\tk\n"
            "中\tkh\n"
            "我\tt\n"
            "种\tt\n"
            "种\ttk\n"
            "我\ttr\n");
}

TEST(AssistTableTest, ShapeKeysFollowTheTwoSyllableKeys) {
  // Dropping the two syllable keys turns "vsk" into k and "aiya" into ya, which also yields the
  // one-key y. "vs" and "a" leave no shape key, so 啊 does not appear.
  const std::vector<CodeTableEntry> ziranma = {
      {"中", "vs"},   {"中", "vsk"},  {"中", "vsa"}, {"叆", "aiya"},
      {"安静", "aj'"},  // a phrase
      {"阿", "aae"},  {"啊", "a"},
  };
  EXPECT_EQ(shapeKeyAssistTable(ziranma),
            "中\ta\n"
            "阿\te\n"
            "中\tk\n"
            "叆\ty\n"
            "叆\tya\n");
}

}  // namespace
}  // namespace zanvo::data
