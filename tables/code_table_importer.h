// CodeTableImporter: turns a code-table text file into the rows of a main
// code-table database ("mainCodeTable.database") or an assist-code database
// ("assist.database"). The database is already a copy of its empty template;
// the importer only adds rows (and, for a main table, the index).
//
// Text file: decoded by TextDecoder, split by splitLines (NEL ends a line).
// One entry a line, fields separated by single TABs: text, code and, for a
// main table only, an optional weight. Text and code are never empty; an
// empty line is a malformed line; there is no header and no comment.
//
// Main table, rows of CodeTable ("Code", "Table", "Weight"), all bound as
// text: a counter starts at 1000000 and rises by one for every line read,
// before the line is examined; a row gets the counter's value as its weight
// unless its line has a third field, whose text (even empty) is taken
// instead. The engine ranks a code's rows by ascending weight, so a file's
// order is its candidates' order. All rows go in one transaction; the index
// CodeTable_index is created after the last row of a complete import. A
// malformed line ends the import: the rows before it are committed, without
// the index, and the import fails.
//
// Assist table: every line must have exactly 2 fields. codeOf (text -> code)
// takes a line's code when the text has none yet, or when that code is not
// exactly one character long; textsOf (code -> texts) concatenates the texts
// of each code in file order. Then one transaction writes TableCode (text,
// code, 0) for codeOf and a second one CodeTable (code, texts, 0) for
// textsOf, each in the order its keys first appeared. A malformed line
// writes nothing at all.
//
// Progress: the maximum is the number of lines and a quarter more. A main
// import advances 1.0 per valid line, an assist import 1.0 per line read;
// the quarter is the index, the assist rows and the commits, so the bar is
// full only once everything is written. A failed or cancelled import sets
// the bar back to 0: none of it is in effect. Status texts are the k*
// constants below.
//
// Failures, each with its own status text: a file that cannot be read, is
// larger than kMaxMainTableBytes (kMaxAssistTableBytes), is empty, is not
// text, or whose bytes no rule decodes (TextFile; fileProblemText), and
// fewer than 2 lines (kOneLine): the database is not opened; a malformed
// line (malformedLineText, the line shown by its first 80 characters); a
// disk without room for the rows, the index or the commit (kDiskFull); a
// database that cannot be opened or written otherwise, a commit that fails
// (databaseErrorText). A single insert that fails is skipped and changes
// nothing else, unless it ended the transaction (a full disk, an I/O error):
// that fails the import. The limits keep an import's memory bounded: the text is
// held whole (about three times the file at worst), the lines are walked
// one by one.
//
// Cancel: once `*cancel` is set, the import stops at the next line (or
// SQLite statement step), writes nothing more, rolls back what it wrote and
// fails with kCancelled.
//
// Thread-safety: stateless; run() and importTable() may run on any thread,
// one import per database file at a time; `*cancel` may be set from any
// thread.
#ifndef ZANVO_TABLES_CODE_TABLE_IMPORTER_H_
#define ZANVO_TABLES_CODE_TABLE_IMPORTER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tables/main_thread.h"
#include "tables/progress_sink.h"
#include "tables/text_file.h"

namespace zanvo::tables {

struct ImportOutcome {
  bool success = false;
  std::string status;  // the last status text set
  size_t lines = 0;    // lines of the file
  size_t rows = 0;     // rows written (both tables of an assist import)
};

class CodeTableImporter {
 public:
  using Completion = std::function<void(bool success)>;

  static constexpr std::string_view kReading = "分析码表文件";
  static constexpr std::string_view kImporting = "导入中...";
  static constexpr std::string_view kDone = "完成！";
  static constexpr std::string_view kOneLine = "码表文件只有一行：每个词条占一行，至少要有两行";
  static constexpr std::string_view kCancelled = "已取消导入，原来的码表没有改变";
  static constexpr std::string_view kDiskFull = "磁盘空间已满，码表没有导入，原来的码表没有改变。请腾出一些磁盘空间后再导入。";
  static constexpr uint64_t kMaxMainTableBytes = uint64_t{64} << 20;
  static constexpr uint64_t kMaxAssistTableBytes = uint64_t{4} << 20;

  static constexpr std::string_view kInsertCodeTable = "insert into CodeTable values (?,?,?)";
  static constexpr std::string_view kInsertTableCode = "insert into TableCode values (?,?,?)";
  static constexpr std::string_view kCreateIndex =
      "CREATE INDEX 'CodeTable_index' ON 'CodeTable' ('Code' ASC, 'Table' ASC, 'Weight' ASC)";

  // "第" N "行格式错误，请修正: \"" line "\"", N counted from 1.
  static std::string malformedLineText(size_t lineNumber, std::string_view line);
  // "码表数据库写入失败: " and the reason.
  static std::string databaseErrorText(std::string_view reason);
  // The status text of a file that cannot be imported.
  static std::string fileProblemText(const TextFile& file, bool isAssist);

  // Why the text cannot be imported, by the same checks and in the same
  // words as an import; empty when it can (a database that cannot be
  // written may still fail it).
  static std::string textProblem(const std::string& textPath, bool isAssist);

  // Imports on the calling thread and reports to `progress` as it goes.
  static ImportOutcome run(const std::string& textPath, const std::string& databasePath, bool isAssist,
                           ProgressSink& progress, const std::atomic<bool>* cancel = nullptr);

  // run(), then `completion(success)` posted to `main`, exactly once, also
  // when the import throws (the status then says why).
  static void importTable(const std::string& textPath, const std::string& databasePath, bool isAssist,
                          ProgressSink& progress, MainThread& main, Completion completion,
                          const std::atomic<bool>* cancel = nullptr);
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_CODE_TABLE_IMPORTER_H_
