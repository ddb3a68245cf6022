// ExtendedDatabaseManager: the settings program's side of extended.db (the
// data folder's extended word lists, schema in extended_schema.h). It lists
// the imported lists, imports a text file of the document folder's
// "Extended" folder as a list, and deletes lists. The engine reads the file
// while ExtendedDict is on; this manager is its only writer.
//
// Handshake. Every operation that opens the file is bracketed for the input
// method: "okToUse"(false), "closeDatabase", the work, "okToUse"(true),
// "needsReloadDBLink". The closing words follow on every path, exceptions
// included. The words are posted from the main thread (where the command bus
// lives), and an operation on another thread waits until they are sent. No
// connection stays open between operations.
//
// Import of "Extended/" + name + ".txt" (importList):
//   1. the lists of that name are looked up (allLists, its own bracket);
//   2. the file is read, decoded (TextDecoder) and split into lines (LF, CR,
//      CR LF, U+2028, U+2029); fewer than kMinLines or more than kMaxLines
//      lines fail before the database is touched;
//   3. in one bracket and one transaction: a fresh id is drawn until no
//      list and no word row uses it; each line is judged (ExtendedLine); a
//      rejected line's message goes to the status line; a word goes to
//      table w<pieces> with the weight of its third field, else
//      1000001 + its line index (0-based), as text; the CellsInfo row
//      (name, id, lines - rejected) is added; the old lists of that name
//      are deleted; commit. The indexes are dropped before and rebuilt
//      after. The kMaxRejects + 1st rejected line rolls everything back.
//   So a failed import leaves the old list of the name as it was; words go
//   to a table whose syllables number more than 10 ("a'...'j'") are lost,
//   as are rows that no table can hold.
// Progress: the value starts at 0, the maximum is half the line count, and
// every stored word adds 1. Status texts are the k* constants. `finished`
// is posted to the main thread once, after the bracket has closed and after
// the last status text.
//
// Thread-safety: every operation may run on any thread. Off the main thread
// it waits for the main thread to send the handshake words, so the main
// thread must not wait for it; the imports and deletions of the pane run on
// background threads, and allLists on the main thread. One operation of a
// manager at a time.
#ifndef ZANVO_TABLES_EXTENDED_DATABASE_MANAGER_H_
#define ZANVO_TABLES_EXTENDED_DATABASE_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config_manager.h"
#include "config/notification_sender.h"
#include "platform/safe_path.h"
#include "tables/little_common.h"
#include "tables/main_thread.h"
#include "tables/progress_sink.h"

namespace zanvo::tables {

// One imported list, as the catalogue holds it.
struct CellDict {
  std::string name;
  int64_t id = 0;
  int64_t rowCount = 0;
  bool operator==(const CellDict&) const = default;
};

class ExtendedDatabaseManager {
 public:
  using Finished = std::function<void(bool success)>;
  // Draws a list id; values outside 0 ... kIdLimit - 1 are drawn again.
  using IdSource = std::function<int64_t()>;

  static constexpr size_t kMinLines = 2;
  static constexpr size_t kMaxLines = 600'000;
  static constexpr size_t kMaxRejects = 5'000;
  static constexpr int64_t kIdLimit = 100'000'000;
  static constexpr int64_t kFirstWeight = 1'000'001;
  // Draws of an id in use before an import gives up (never met in practice).
  static constexpr int kMaxIdDraws = 1'000;

  static constexpr const char* kDatabaseName = "extended.db";
  static constexpr const char* kFolder = "Extended";

  static constexpr std::string_view kReading = "分析码表文件";
  static constexpr std::string_view kImporting = "导入中...";
  static constexpr std::string_view kDone = "完成！";
  static constexpr std::string_view kEncodingHint = "请确定编码为 UTF-8 不要有 BOM!";
  static constexpr std::string_view kTooLarge = "单个词库过大，请拆分后导入。";
  static constexpr std::string_view kTooManyRejects = "错误行数太多，请修正！";

  // "第" N "行格式错误，跳过..." LF "\"" line "\"", N counted from 1.
  static std::string rejectedLineText(size_t lineNumber, std::string_view line);
  // "词库数据库写入失败: " and the reason.
  static std::string databaseErrorText(std::string_view reason);

  // Creates the data folder and the schema (when missing), in a bracket.
  // `ids` defaults to a uniform draw below kIdLimit.
  ExtendedDatabaseManager(AppConfigManager& config, NotificationSender& sender, MainThread& main, IdSource ids = {});
  virtual ~ExtendedDatabaseManager() = default;
  ExtendedDatabaseManager(const ExtendedDatabaseManager&) = delete;
  ExtendedDatabaseManager& operator=(const ExtendedDatabaseManager&) = delete;

  const std::string& databasePath() const { return path_; }

  // Every list, by name descending (code points after canonical
  // decomposition). Empty when the catalogue cannot be read.
  virtual std::vector<CellDict> allLists();
  // The first list of allLists() named exactly `name`.
  virtual std::optional<CellDict> findList(const std::string& name);
  // Imports on the calling thread (see above); `finished` runs on the main
  // thread.
  virtual void importList(const std::string& name, ProgressSink& progress, Finished finished);
  // Adds one catalogue row.
  virtual void insertListInfo(const std::string& name, int64_t id, int64_t rowCount);

  // Deletes the words and the catalogue row of list `id`, then compacts the
  // file. False when the deletion could not be stored.
  bool deleteList(int64_t id);

  // The document folder's "Extended" folder + name + ".txt"; names that
  // leave the folder are refused (subfolders are fine).
  InsidePath listFile(const std::string& name);

 private:
  bool runImport(const std::string& name, ProgressSink& progress);

  AppConfigManager& config_;
  NotificationSender& sender_;
  MainThread& main_;
  IdSource ids_;
  std::string path_;
};

// The import as the pane and the download's one-click import run it, on a
// background thread, with the sheet already shown: importList with the
// sheet's progress; then, on the main thread, the sheet is dismissed on
// success or its Done button enabled on failure, and `completion` (when
// given) is called with the result.
void importDownloadedExtendedTable(ExtendedDatabaseManager& manager, const std::string& name, ProgressSheet& sheet,
                                   std::function<void(bool success)> completion = {});

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_EXTENDED_DATABASE_MANAGER_H_
