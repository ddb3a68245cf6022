/*
 * Runs the importer against text files and SQLite databases in a scratch directory, then checks
 * the stored rows, the index, the returned outcome and what the progress sink was told. A typical
 * test copies an empty template, writes the bytes to table.txt, calls run() and reads the tables
 * back with SQL. The fixture's recorder keeps the status texts and the bar across runs, so a test
 * that looks at either resets it first. Where timing matters, subclasses of that recorder act from
 * inside the importer's own progress calls, which needs no second thread. The last test alone uses
 * a worker thread, to check where the completion runs.
 */
#include "tables/code_table_importer.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;
using testing::codeTableRows;
using testing::encode;
using testing::hasCodeTableIndex;
using testing::queryRows;
using Rows = std::vector<std::string>;

// The importer's constants are string views; these std::string copies can be stored in Rows and
// compared with recorded texts directly.
const std::string kReading(CodeTableImporter::kReading);
const std::string kImporting(CodeTableImporter::kImporting);
const std::string kDone(CodeTableImporter::kDone);
const std::string kOneLine(CodeTableImporter::kOneLine);
// This text and the next two come from TextFile's check of the file, not from a constant of the
// importer, so they are spelled out with the main table's noun.
const std::string kEmpty = "码表文件是空的";
const std::string kNotText = "码表文件不是文本文件（含有二进制数据）；请选择 .txt 文本，UTF-16 文本须带 BOM";
const std::string kUndecodable = "无法识别码表文件的编码；请存为 UTF-8（可带 BOM）、带 BOM 的 UTF-16 或 GB18030";

// Ordering by rowid gives the order of insertion, so comparing the result also checks that texts
// are written in the order they first appeared.
Rows tableCodeRows(const fs::path& db) {
  Rows out;
  for (const auto& r : queryRows(db, "SELECT \"Table\", Code, Weight FROM TableCode ORDER BY rowid")) {
    out.push_back(r[0] + "|" + r[1] + "|" + r[2]);
  }
  return out;
}

// The assist counterpart of codeTableRows, without the weight's storage type: an assist import
// binds the integer 0 for each row.
Rows assistCodeTableRows(const fs::path& db) {
  Rows out;
  for (const auto& r : queryRows(db, "SELECT Code, \"Table\", Weight FROM CodeTable ORDER BY rowid")) {
    out.push_back(r[0] + "|" + r[1] + "|" + r[2]);
  }
  return out;
}

class CodeTableImporterTest : public ::testing::Test {
 protected:
  // A fresh copy of the shipped template for the kind.
  std::string freshDatabase(bool isAssist) {
    // The name depends on the kind alone, so a second call in a test overwrites the first
    // database, including the rows of an earlier import.
    const std::string db = dir_.file(isAssist ? "assist.database" : "mainCodeTable.database");
    fs::copy_file(testing::resourceFile(isAssist ? "assist.database" : "codetable.database"), db,
                  fs::copy_options::overwrite_existing);
    return db;
  }
  // Does not reset progress_: texts of an earlier import stay recorded in front of the new ones
  // unless the caller clears them.
  ImportOutcome import(const std::string& bytes, bool isAssist, const std::string& db) {
    testing::writeFile(dir_.path() / "table.txt", bytes);
    return CodeTableImporter::run(dir_.file("table.txt"), db, isAssist, progress_);
  }

  testing::ScratchDir dir_;
  testing::RecordingProgress progress_;
};

TEST_F(CodeTableImporterTest, EdgeCases) {
  // The first line has no TAB, so it is malformed; of its 201 characters the message shows 80,
  // that is 长 and 79 x. The second line is there to get past the check for fewer than two lines.
  const std::string longLine = "长" + std::string(200, 'x') + "\n甲\ta\n";
  const struct {
    const char* what;
    std::optional<std::string> bytes;  // none: no file
    bool isAssist;
    bool success;
    std::string status;                // the last status text; for a refused file, the refusal
    // The type shows what SQLite made of a weight bound as text: "5" is stored as an integer,
    // while the empty third field cannot be converted and stays text.
    Rows codeTable;                    // main: Code|Table|Weight|type; assist: Code|Table|Weight
    // For 中 z, 中 zh, 种 z, the longer code replaces z as the code of 中, yet the texts of z still
    // collect 中 and 种. In the opposite order, zh then z, the one-character code does not replace
    // zh.
    Rows tableCode;                    // assist only
    // Expected for complete main imports alone; an import ended by a malformed line skips the
    // index.
    bool index;
  } cases[] = {
      {"three lines, one weighted", "甲\ta\n乙\tb\t5\n丙\tc", false, true, kDone,
       {"a|甲|1000001|integer", "b|乙|5|integer", "c|丙|1000003|integer"}, {}, true},
      {"four fields in line 2", "甲\ta\n乙\tb\tc\td\n丙\tc\n", false, false,
       "第2行格式错误，请修正: \"乙\tb\tc\td\"", {"a|甲|1000001|integer"}, {}, false},
      {"a blank line", "甲\ta\n\n丙\tc\n", false, false, "第2行格式错误，请修正: \"\"", {"a|甲|1000001|integer"},
       {}, false},
      {"two terminators at the end", "甲\ta\r\n乙\tb\r\n\r\n", false, false, "第3行格式错误，请修正: \"\"",
       {"a|甲|1000001|integer", "b|乙|1000002|integer"}, {}, false},
      {"an empty text", "甲\ta\n\tb\n", false, false, "第2行格式错误，请修正: \"\tb\"", {"a|甲|1000001|integer"}, {},
       false},
      {"an empty code", "甲\t\n乙\tb\n", false, false, "第1行格式错误，请修正: \"甲\t\"", {}, {}, false},
      {"an empty weight", "甲\ta\t\n乙\tb", false, true, kDone, {"a|甲||text", "b|乙|1000002|integer"}, {}, true},
      {"NEL and line separators end lines", "甲\ta\xC2\x85乙\tb\xE2\x80\xA8丙\tc", false, true, kDone,
       {"a|甲|1000001|integer", "b|乙|1000002|integer", "c|丙|1000003|integer"}, {}, true},
      {"one line", "甲\ta\n", false, false, kOneLine, {}, {}, false},
      {"no file", std::nullopt, false, false, "找不到码表文件", {}, {}, false},
      {"undecodable bytes", std::string("\x80\xFF\xFF\n\x80\xFF\xFF"), false, false, kUndecodable, {}, {}, false},
      {"an empty file", "", false, false, kEmpty, {}, {}, false},
      {"a byte-order mark alone", "\xEF\xBB\xBF", false, false, kEmpty, {}, {}, false},
      {"blank lines only", "\n \r\n\t\n", false, false, kEmpty, {}, {}, false},
      {"NUL bytes", std::string(4096, '\0'), false, false, kNotText, {}, {}, false},
      {"a program", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\x01\0\0\0\x60\x10\xFF", 28), false,
       false, kNotText, {}, {}, false},
      {"UTF-16 without its mark", encode("甲\ta\n乙\tb\n", "UTF-16LE"), false, false, kNotText, {}, {}, false},
      {"a control character in UTF-8", "甲\ta\n乙\x01\tb\n", false, false, kNotText, {}, {}, false},
      {"a long bad line, shown by its start", longLine, false, false,
       "第1行格式错误，请修正: \"长" + std::string(79, 'x') + "…\"", {}, {}, false},
      {"assist: a longer code replaces", "中\tz\n中\tzh\n种\tz", true, true, kDone, {"z|中种|0", "zh|中|0"},
       {"中|zh|0", "种|z|0"}, false},
      {"assist: a one-letter code does not", "中\tzh\n中\tz", true, true, kDone, {"zh|中|0", "z|中|0"},
       {"中|zh|0"}, false},
      {"assist: three fields", "中\tz\n种\tz\tx\n", true, false, "第2行格式错误，请修正: \"种\tz\tx\"", {}, {}, false},
      {"assist: one line", "中\tz", true, false, kOneLine, {}, {}, false},
      {"assist: an empty file", "", true, false, "辅码文件是空的", {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    progress_.reset();
    const std::string db = freshDatabase(c.isAssist);
    const std::string before = testing::readFile(db);
    // Without this, the case that has no file would import the text left by the case before it.
    fs::remove(dir_.path() / "table.txt");
    ImportOutcome outcome = c.bytes ? import(*c.bytes, c.isAssist, db)
                                    : CodeTableImporter::run(dir_.file("table.txt"), db, c.isAssist, progress_);
    EXPECT_EQ(outcome.success, c.success);
    // The checks alone tell the same, before any database.
    EXPECT_EQ(CodeTableImporter::textProblem(dir_.file("table.txt"), c.isAssist), c.success ? "" : c.status);
    const Rows texts = progress_.texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), kReading);
    // Two texts mean the reading text and a refusal; an import that opened the database has the
    // importing text between its first and last.
    if (texts.size() == 2) {  // refused before the database is opened
      EXPECT_EQ(texts.back(), c.status);
      EXPECT_EQ(outcome.status, c.status);
      EXPECT_EQ(testing::readFile(db), before) << "the database is not opened";
      continue;
    }
    EXPECT_EQ(texts[1], kImporting);
    EXPECT_EQ(texts.back(), c.status);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(texts.size(), 3u) << "no \"完成！\" after a failure";
    if (c.isAssist) {
      EXPECT_EQ(assistCodeTableRows(db), c.codeTable);
      EXPECT_EQ(tableCodeRows(db), c.tableCode);
    } else {
      EXPECT_EQ(codeTableRows(db), c.codeTable);
      EXPECT_EQ(hasCodeTableIndex(db), c.index);
    }
    // The count covers both tables of an assist import, and for a malformed main table the rows
    // committed before the bad line.
    EXPECT_EQ(outcome.rows, c.codeTable.size() + c.tableCode.size());
  }
}

// The emoji lies outside the BMP, so it takes a surrogate pair in UTF-16 and four bytes in
// GB18030; the CR LF endings must also survive decoding as single line ends.
TEST_F(CodeTableImporterTest, OtherEncodingsGiveTheSameRows) {
  const std::string utf8 = "甲\ta\r\n乙\tb\t5\r\n😀\tc\r\n€\td\r\n";
  const std::string db = freshDatabase(false);
  ASSERT_TRUE(import(utf8, false, db).success);
  const Rows expected = codeTableRows(db);
  ASSERT_EQ(expected.size(), 4u);
  // GB18030 is passed without a mark and has to be recognised from its bytes, while both UTF-16
  // forms carry theirs.
  for (const std::string& bytes : {encode(utf8, "GB18030"), "\xFF\xFE" + encode(utf8, "UTF-16LE"),
                                   "\xFE\xFF" + encode(utf8, "UTF-16BE"), "\xEF\xBB\xBF" + utf8}) {
    const std::string again = freshDatabase(false);
    ImportOutcome outcome = import(bytes, false, again);
    EXPECT_TRUE(outcome.success) << outcome.status;
    EXPECT_EQ(codeTableRows(again), expected);
  }
}

// Memory stays bounded whatever the file: one over the limit is refused
// before a byte of it is read (a sparse file of 1 GB costs no disk).
TEST_F(CodeTableImporterTest, AFileOverTheLimitIsRefusedUnread) {
  for (const bool isAssist : {false, true}) {
    SCOPED_TRACE(isAssist);
    const uint64_t limit = isAssist ? CodeTableImporter::kMaxAssistTableBytes : CodeTableImporter::kMaxMainTableBytes;
    // Sizes in MB of 2^20 bytes, as file managers show them; never one that
    // reads as the limit itself.
    const std::vector<std::pair<uint64_t, std::string>> sizes = {
        {limit + 1, std::to_string(limit + 1) + " 字节"},
        {limit + (limit >> 4), isAssist ? "4.2 MB" : "68.0 MB"},
        {uint64_t{73442264}, "70.0 MB"},  // 70.04 MB
        {uint64_t{1} << 30, "1024.0 MB"},
    };
    // One byte over is shown as an exact byte count, since in MB it would read as the limit. A
    // sixteenth over gives 4.25 MB, shown as 4.2, or 68.0 MB. The last two sizes exceed both
    // limits.
    for (const auto& [size, shown] : sizes) {
      progress_.reset();
      const std::string db = freshDatabase(isAssist);
      testing::writeFile(dir_.path() / "table.txt", "");
      // Growing an empty file fills it with zeros, which would be refused as binary if they were
      // read; the size message shows that the limit is checked first.
      fs::resize_file(dir_.path() / "table.txt", size);
      const ImportOutcome outcome = CodeTableImporter::run(dir_.file("table.txt"), db, isAssist, progress_);
      EXPECT_FALSE(outcome.success);
      const std::string noun = isAssist ? "辅码文件" : "码表文件";
      EXPECT_EQ(outcome.status, noun + "太大（" + shown + "），不能超过 " + std::to_string(limit >> 20) + " MB");
    }
  }
  // At the limit a file is read (and here refused for what it holds).
  fs::resize_file(dir_.path() / "table.txt", CodeTableImporter::kMaxAssistTableBytes);
  // The file still has 1 GB from the loop and is cut to exactly 4 MB here, so getting the
  // binary-data text instead of the size text shows that the limit itself is allowed.
  EXPECT_EQ(CodeTableImporter::run(dir_.file("table.txt"), freshDatabase(true), true, progress_).status,
            "辅码文件不是文本文件（含有二进制数据）；请选择 .txt 文本，UTF-16 文本须带 BOM");
}

// A cancel stops the import at the next line and writes nothing.
TEST_F(CodeTableImporterTest, ACancelStopsAtOnceAndWritesNothing) {
  std::string text;
  // Texts and codes are all distinct, so an assist import would also have 20000 rows to write for
  // each table.
  for (int i = 0; i < 20000; ++i) text += "字" + std::to_string(i) + "\tc" + std::to_string(i) + "\n";
  for (const bool isAssist : {false, true}) {
    SCOPED_TRACE(isAssist);
    const std::string db = freshDatabase(isAssist);
    const std::string before = testing::readFile(db);
    std::atomic<bool> cancel{false};
    // The sink is told of each line: the cancel comes at line 100, as from
    // the sheet while the worker runs.
    class CancellingProgress : public testing::RecordingProgress {
     public:
      explicit CancellingProgress(std::atomic<bool>& cancel) : cancel_(cancel) {}
      void incrementBy(double delta) override {
        testing::RecordingProgress::incrementBy(delta);
        if (++lines_ == 100) cancel_ = true;
      }
      int lines_ = 0;

     private:
      std::atomic<bool>& cancel_;
    } progress(cancel);
    testing::writeFile(dir_.path() / "table.txt", text);
    const ImportOutcome outcome = CodeTableImporter::run(dir_.file("table.txt"), db, isAssist, progress, &cancel);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.status, CodeTableImporter::kCancelled);
    EXPECT_EQ(outcome.rows, 0u);
    EXPECT_EQ(progress.lines_, 100) << "no line after the cancel";
    // For an assist table, looking at TableCode is enough: it is written and committed before
    // CodeTable is begun.
    EXPECT_EQ(isAssist ? tableCodeRows(db) : codeTableRows(db), Rows{});
    EXPECT_EQ(testing::readFile(db).size(), before.size());
  }
}

// The bar is full only once everything is written (not while the index and
// the commit still run under "导入中..."), and a failed import sets it back
// to 0: none of it is in effect.
TEST_F(CodeTableImporterTest, ProgressIsFullOnlyWhenDone) {
  // Every state the sheet could show, with the text shown beside it.
  class Watching : public testing::RecordingProgress {
   public:
    void incrementBy(double delta) override {
      testing::RecordingProgress::incrementBy(delta);
      look();
    }
    void setValue(double value) override {
      testing::RecordingProgress::setValue(value);
      look();
    }
    // A value of 0 is skipped, because run() sets it before the maximum is known and again on
    // failure. The text is taken at the moment the bar is full, so filling it before setting the
    // final text would record the importing text.
    void look() {
      const ProgressState now = state();
      if (now.value > 0 && now.value >= now.maximum) fullWhile.push_back(now.text);
    }
    std::vector<std::string> fullWhile;
  };
  for (const bool isAssist : {false, true}) {
    SCOPED_TRACE(isAssist);
    Watching progress;
    testing::writeFile(dir_.path() / "table.txt", "甲\ta\n乙\tb\n丙\tc\n中\tz\n种\tz\n");
    ASSERT_TRUE(CodeTableImporter::run(dir_.file("table.txt"), freshDatabase(isAssist), isAssist, progress).success);
    const ProgressState end = progress.state();
    EXPECT_EQ(end.text, kDone);
    EXPECT_DOUBLE_EQ(end.value, end.maximum);
    // Five lines give a maximum of 6.25. The main import stands at 5.625 after its index and the
    // assist import at 5.9375 after its first commit and all rows; the final setValue supplies the
    // rest.
    EXPECT_GT(end.maximum, 5) << "room after the rows for the index and the commit";
    EXPECT_EQ(progress.fullWhile, std::vector<std::string>{kDone}) << "full only with the text that says so";
  }

  for (const bool isAssist : {false, true}) {
    SCOPED_TRACE(isAssist);
    progress_.reset();
    ASSERT_FALSE(import("甲\ta\n乙\tb\n乙\n丙\tc\n", isAssist, freshDatabase(isAssist)).success);
    EXPECT_EQ(progress_.state().value, 0) << progress_.state().text;
  }
}

TEST_F(CodeTableImporterTest, DatabaseFailuresAreFailures) {
  // The parent directory does not exist, so opening the database fails, after the text itself has
  // passed its checks.
  ImportOutcome outcome = import("甲\ta\n乙\tb\n", false, dir_.file("missing/mainCodeTable.database"));
  EXPECT_FALSE(outcome.success);
  // rfind with position 0 tests for a prefix; the reason after it is SQLite's and is not compared.
  EXPECT_EQ(outcome.status.rfind("码表数据库写入失败: ", 0), 0u) << outcome.status;

  // A database without the table (a wrong template) writes nothing and says so.
  testing::runSql(dir_.file("empty.database"), {"CREATE TABLE other (x)"});
  outcome = import("甲\ta\n乙\tb\n", false, dir_.file("empty.database"));
  EXPECT_FALSE(outcome.success);
  EXPECT_NE(outcome.status.find("no such table: CodeTable"), std::string::npos) << outcome.status;
  // An assist import prepares its TableCode insert first, so it fails on that table, before any
  // transaction.
  outcome = import("中\tz\n种\tz\n", true, dir_.file("empty.database"));
  EXPECT_FALSE(outcome.success);
}

TEST_F(CodeTableImporterTest, CompletionRunsOnceOnTheMainThread) {
  testing::writeFile(dir_.path() / "table.txt", "甲\ta\n乙\tb\n");
  const std::string db = freshDatabase(false);
  ManualMainThread main;
  std::vector<std::pair<bool, std::thread::id>> calls;
  std::thread worker([&] {
    CodeTableImporter::importTable(dir_.file("table.txt"), db, false, progress_, main,
                                   [&](bool ok) { calls.emplace_back(ok, std::this_thread::get_id()); });
  });
  // The completion is merely posted by the worker; it runs when this thread pumps the queue, so
  // calls is filled here.
  main.runUntil([&] { return !calls.empty(); });
  worker.join();
  // After the join nothing more can be posted, so this last pump would bring out a second
  // completion, which the count below would catch.
  main.runPending();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].first);
  EXPECT_EQ(calls[0].second, std::this_thread::get_id());
}

}  // namespace
}  // namespace zanvo::tables
