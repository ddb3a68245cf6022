// ModelManager: the settings program's access to two SQLite files of the
// data folder that the input method reads too:
//
//   custom.db  the custom phrases, table CodeTable
//              ("Code", "Table", "Weight" (written as a double, read back
//              as a whole number), "isContact" 1 for rows of the contacts
//              import), addressed by rowid; user_version 1 is this layout,
//              0 a file from before "isContact".
//   keys.db    typing statistics, tables "Key" and "Char" of
//              (year, month, day, count); several rows of one day add up.
//              Only the input method writes counts.
//
// Handshake: every change of custom.db and every read or reset of keys.db
// is bracketed towards the input method: "okToUse"(false), "closeDatabase",
// the work, "okToUse"(true), "needsReloadDBLink"; the closing words are sent
// on every path. allCodes() is not bracketed.
//
// Files: nothing stays open between operations; each operation opens its own
// connection, on the calling thread, and closes it. open() makes the data
// folder when it is missing, creates the table and its index and brings
// user_version 0 to 1. A custom.db that fails SQLite's health check is
// renamed aside (database_file.h) and a fresh one is made; a damaged file is
// never written over.
//
// Errors: writes answer a WriteResult: whether they were stored, and when
// not, whether the disk was full and SQLite's words (also printed on
// stderr), so that the pane can tell the user; a batch (insertCodes,
// deleteCodes) is one transaction and stores all of its rows or none.
// allCodes() answers the empty list when the file cannot be read; a counter
// answers 0 when there is no count.
//
// Thread-safety: every operation may be called from any thread, also at the
// same time (SQLite's locks and a two-second busy wait order them).
#ifndef ZANVO_TABLES_MODEL_MANAGER_H_
#define ZANVO_TABLES_MODEL_MANAGER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/notification_sender.h"
#include "tables/code_table_record.h"

namespace zanvo::tables {

// What became of a write of custom.db.
struct WriteResult {
  bool stored = true;
  // The write found no room (a full disk or quota); nothing of it is stored.
  bool diskFull = false;
  // SQLite's words when not stored, for the console and the details.
  std::string error;

  explicit operator bool() const { return stored; }
};

class ModelManager {
 public:
  using Progress = std::function<void(double fraction)>;

  static constexpr std::string_view kCustomDatabase = "custom.db";
  static constexpr std::string_view kKeysDatabase = "keys.db";

  // The schema, exactly as the input method's files have it.
  static constexpr std::string_view kCreateCodeTable =
      "CREATE TABLE IF NOT EXISTS CodeTable (\"Code\" VARCHAR NOT NULL ,\"Table\" VARCHAR NOT NULL , "
      "\"Weight\" INTEGER NOT NULL DEFAULT 0,\"isContact\" integer not null default 0);\n"
      "CREATE INDEX IF NOT EXISTS CodeTable_index ON CodeTable (\"Code\" ASC, \"Weight\" ASC);";
  static constexpr std::string_view kAddIsContact =
      "alter table CodeTable add column isContact INTEGER default 0 NOT NULL;";
  static constexpr std::string_view kCreateKeyTable =
      "CREATE TABLE IF NOT EXISTS \"Key\" ('year' INT NOT NULL ,'month' INT NOT NULL ,'day' INT NOT NULL "
      ",'count' INT NOT NULL )";
  static constexpr std::string_view kCreateCharTable =
      "CREATE TABLE IF NOT EXISTS \"Char\" ('year' INT NOT NULL ,'month' INT NOT NULL ,'day' INT NOT NULL "
      ",'count' INT NOT NULL )";

  // `dataFolder` ends in "/" or not; nothing is opened yet.
  ModelManager(std::string dataFolder, NotificationSender& sender);

  // The program's instance over setting::ConfigManager::shared(), opened on
  // first use. Needs a QCoreApplication.
  static ModelManager& shared();

  // Makes sure custom.db exists in the current layout (no handshake).
  void open();

  std::string customDatabasePath() const;
  std::string keysDatabasePath() const;

  // Every row of custom.db in the database's order.
  std::vector<CodeTable> allCodes() const;

  // Writes code, table and weight (isContact takes 0); sets record.rowid.
  WriteResult insertCode(CodeTable& record);
  // All records with their isContact flag, in order, in one transaction;
  // `progress` after rows 0, 10, 20, ... with row ÷ count (never 1.0).
  WriteResult insertCodes(const std::vector<CodeTable>& records, const Progress& progress = {});
  // Code, table and weight of the row with record.rowid.
  WriteResult updateCode(const CodeTable& record);
  // The rows of the records' rowids, in one transaction.
  WriteResult deleteCodes(const std::vector<CodeTable>& records);
  // Every row with isContact 1.
  WriteResult deleteContacts();

  // Sums of keys.db; isChar chooses "Char" over "Key". Each makes the two
  // tables when missing.
  int64_t keyCountForDay(int day, int month, int year, bool isChar);
  int64_t keyCountForMonth(int month, int year, bool isChar);
  int64_t keyCountForYear(int year, bool isChar);
  int64_t keyCountTotal(bool isChar);
  // Drops both tables and makes them again, empty.
  void resetKeyStatistics();

 private:
  template <typename Work>
  auto bracketed(Work&& work);
  int64_t keyCount(std::string_view where, const std::vector<int64_t>& values, bool isChar);

  std::string dataFolder_;
  NotificationSender& sender_;
};

// The rows of a custom.db's CodeTable, read without writing beside the file;
// 0 for a database without tables (an empty file), none when it cannot be
// read or holds another layout.
std::optional<int64_t> phraseCountOf(const std::string& path);

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_MODEL_MANAGER_H_
