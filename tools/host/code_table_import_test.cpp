/*
 * Runs the importers on small inline texts and reads the databases back through a separate
 * read-only connection. Each fixture creates an empty template in SetUp, and its import helper
 * writes the text to a file before calling the importer with fixed paths. The main table and the
 * assist table have their own fixtures because their schemas differ, and so does what a bad line
 * leaves behind: earlier rows in the first, no database in the second.
 */
#include "tools/host/code_table_import.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/testing/test_env.h"

namespace zanvo::host {
namespace {

using zanvo::testing::ScratchDir;
using zanvo::testing::writeFile;

// The column order matches the importer's three-value insert, and the INTEGER type is what turns
// weights bound as text into numbers.
constexpr const char* kTemplate =
    "CREATE TABLE \"CodeTable\" (\"Code\" TEXT NOT NULL, \"Table\" TEXT NOT NULL, "
    "\"Weight\" INTEGER NOT NULL DEFAULT 0);";

// Returns each row as one string with its columns joined by "|", such as "b|乙|5|integer", so that
// a whole result compares in one assertion.
std::vector<std::string> query(const std::string& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  std::vector<std::string> rows;
  // The callback captures nothing so that it can convert to a C function pointer; the result
  // vector reaches it through the void pointer. Returning 0 lets SQLite go on to the next row.
  sqlite3_exec(
      handle, sql.c_str(),
      [](void* out, int n, char** values, char**) {
        std::string row;
        for (int i = 0; i < n; ++i) row += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(handle);
  return rows;
}

class CodeTableImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlite3* handle = nullptr;
    // sqlite3_open creates the file when it does not exist yet.
    ASSERT_EQ(sqlite3_open(templatePath().c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, kTemplate, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
  }
  std::string templatePath() const { return dir_.file("codetable.database"); }
  std::string dbPath() const { return dir_.file("mainCodeTable.database"); }
  // The paths are the same for each call, so a later import in one test meets the database left by
  // an earlier one.
  ImportResult import(std::string_view text) {
    writeFile(dir_.file("table.txt"), text);
    return importCodeTable(dir_.file("table.txt"), templatePath(), dbPath());
  }
  // Ordering by rowid shows the rows as they were inserted, and typeof tells a stored integer from
  // text that looks like one.
  std::vector<std::string> rows() const {
    return query(dbPath(), "SELECT Code, \"Table\", Weight, typeof(Weight) FROM CodeTable ORDER BY rowid");
  }
  bool hasIndex() const {
    return !query(dbPath(), "SELECT name FROM sqlite_master WHERE name = 'CodeTable_index'").empty();
  }

  ScratchDir dir_;
};

TEST_F(CodeTableImportTest, KeepsLineOrderAsWeightsAndExplicitWeights) {
  // CR LF, CR and LF line ends; the last line has none.
  auto result = import("甲\ta\r\n乙\tb\t5\r丙\tc\n丁\td");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.rows, 4);
  // The second line brings its own weight but still counts as a line, so 丙 gets 1000003 and not
  // 1000002.
  EXPECT_EQ(rows(), (std::vector<std::string>{"a|甲|1000001|integer", "b|乙|5|integer", "c|丙|1000003|integer",
                                              "d|丁|1000004|integer"}));
  EXPECT_TRUE(hasIndex());
  // The template is left as it was.
  EXPECT_TRUE(query(templatePath(), "SELECT * FROM CodeTable").empty());
}

TEST_F(CodeTableImportTest, MalformedLineKeepsEarlierRowsWithoutIndex) {
  const struct {
    const char* text;
    int line;
  } cases[] = {
      {"甲\ta\n乙\tb\tc\td\n丙\tc\n", 2},  // four fields
      {"甲\ta\n\n丙\tc\n", 2},              // blank line
      {"甲\ta\n\tb\n", 2},                  // empty text
      {"甲\ta\n乙\t\n", 2},                 // empty code
      {"甲\ta\n乙\tb\n\n", 3},              // two line ends at the end
  };
  // The cases share one database path. Each import starts from a fresh copy of the template and
  // replaces the previous result, so rows do not add up between cases.
  for (const auto& c : cases) {
    auto result = import(c.text);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_NE(result.error.find("line " + std::to_string(c.line) + " is malformed"), std::string::npos)
        << result.error;
    EXPECT_EQ(rows().size(), static_cast<size_t>(c.line - 1)) << c.text;
    EXPECT_FALSE(hasIndex()) << c.text;
  }
}

TEST_F(CodeTableImportTest, RefusesFilesThatAreNoTable) {
  EXPECT_FALSE(import("甲\ta\n").ok);                   // one line
  // Both lines are well formed here, so only the byte-order mark can cause the refusal.
  EXPECT_FALSE(import("\xEF\xBB\xBF甲\ta\n乙\tb\n").ok);  // byte-order mark
  EXPECT_FALSE(importCodeTable(dir_.file("missing.txt"), templatePath(), dbPath()).ok);
}

// The texts hold both kinds of quote and the last weight holds SQL. Bound as values they stay
// data: both rows arrive and the table can still be queried.
TEST_F(CodeTableImportTest, TextIsBoundNotSpliced) {
  auto result = import("it's\ta'b\n\"x\"\tc\t1); DROP TABLE CodeTable; --\n");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(rows()[0], "a'b|it's|1000001|integer");
}

// Assist tables: the two tables the engine reads, or nothing at all.
class AssistTableImportTest : public ::testing::Test {
 protected:
  // The assist template has two tables that mirror each other, one looked up by code and one by
  // text.
  void SetUp() override {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(templatePath().c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle,
                           "CREATE TABLE \"CodeTable\" (\"Code\" TEXT NOT NULL, \"Table\" TEXT NOT NULL, "
                           "\"Weight\" INTEGER NOT NULL DEFAULT 0);"
                           "CREATE TABLE \"TableCode\" (\"Table\" TEXT NOT NULL, \"Code\" TEXT NOT NULL, "
                           "\"Weight\" INTEGER NOT NULL DEFAULT 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(handle);
  }
  std::string templatePath() const { return dir_.file("assist-template.database"); }
  std::string dbPath() const { return dir_.file("assist.database"); }
  ImportResult import(std::string_view text) {
    writeFile(dir_.file("assist.txt"), text);
    return importAssistTable(dir_.file("assist.txt"), templatePath(), dbPath());
  }
  std::vector<std::string> codeRows() const {
    return query(dbPath(), "SELECT Code, \"Table\", Weight FROM CodeTable ORDER BY Code");
  }
  // SQLite compares the UTF-8 bytes here, so 重 comes before 钟 although the input has them the
  // other way round.
  std::vector<std::string> textRows() const {
    return query(dbPath(), "SELECT \"Table\", Code, Weight FROM TableCode ORDER BY \"Table\"");
  }

  ScratchDir dir_;
};

// Texts gather under a code in input order, so z gives 中种钟重. 钟 keeps zh although z follows it,
// while 重 moves from z to zh to zj.
TEST_F(AssistTableImportTest, CodesCollectTheirTextsAndTextsKeepALongerCode) {
  auto result = import("中\tz\n中\tzh\n种\tz\n钟\tzh\n钟\tz\n重\tz\n重\tzh\n重\tzj\n");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(codeRows(), (std::vector<std::string>{"z|中种钟重|0", "zh|中钟重|0", "zj|重|0"}));
  // A one-key code never replaces a code; a longer one does, the last wins.
  EXPECT_EQ(textRows(), (std::vector<std::string>{"中|zh|0", "种|z|0", "重|zj|0", "钟|zh|0"}));
  // Counts the rows of both tables: three codes and four texts.
  EXPECT_EQ(result.rows, 7);
}

TEST_F(AssistTableImportTest, AnyBadLineWritesNothing) {
  // In turn: a third field, which the main table would take as a weight, then a blank line, an
  // empty text and a line without a tab.
  for (const char* text : {"中\tz\n种\tz\t1\n", "中\tz\n\n种\tz\n", "中\tz\n\tz\n", "中\n种\tz\n"}) {
    auto result = import(text);
    EXPECT_FALSE(result.ok) << text;
    EXPECT_NE(result.error.find("is malformed"), std::string::npos) << result.error;
    // The file itself must be absent, not just empty; no import in this test succeeds, so nothing
    // else could have created it.
    EXPECT_FALSE(std::filesystem::exists(dbPath())) << text;
  }
  EXPECT_FALSE(import("中\tz\n").ok) << "one line is no table";
}

}  // namespace
}  // namespace zanvo::host
