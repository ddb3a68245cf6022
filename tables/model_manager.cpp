/*
 * Keeps the custom code rows and the key counts in two SQLite files of the data folder. No
 * connection is held between calls: each operation opens its own and closes it on return. Writes
 * and key counts go through bracketed(), which wraps them in a handshake with the input method;
 * allCodes() only reads and does without. open() comes first, since the row operations use a mode
 * that does not create the file. phraseCountOf() stands apart and inspects a file at a given path.
 */
#include "tables/model_manager.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "config/setting_config_manager.h"
#include "engine/database/database_file.h"
#include "tables/sqlite_db.h"

namespace zanvo::tables {
namespace {

void logFailure(const char* what, const SqliteDb& db) {
  std::fprintf(stderr, "[ModelManager] %s: %s\n", what, db.error().c_str());
}

// The failure `db` noted last, logged.
WriteResult failure(const char* what, const SqliteDb& db) {
  logFailure(what, db);
  return WriteResult{.stored = false, .diskFull = db.diskFull(), .error = db.error()};
}

// Runs `bind(statement, i)`, the statement and `after(i)` for i = 0 ..
// count-1 and commits; rolls everything back at the first failure.
template <typename Bind, typename After>
WriteResult inOneTransaction(SqliteDb& db, std::string_view sql, size_t count, const Bind& bind, const After& after,
                             const char* what) {
  // The statement lives only inside the block, so it is destroyed before the commit. With no
  // records the loop is skipped and an empty transaction commits as a success.
  bool ok = db.begin();
  if (ok) {
    SqliteStatement statement = db.prepare(sql);
    ok = statement.isValid();
    for (size_t i = 0; ok && i < count; ++i) {
      bind(statement, i);
      ok = statement.run();
      // Called before the commit, so what it reports can still be rolled back by a later row.
      if (ok) after(i);
    }
  }
  if (ok && db.commit()) return {};
  // Taken before the rollback, which may note its own failure.
  WriteResult result = failure(what, db);
  db.rollback();
  return result;
}

}  // namespace

ModelManager::ModelManager(std::string dataFolder, NotificationSender& sender)
    : dataFolder_(std::move(dataFolder)), sender_(sender) {
  // The paths are made by plain joining, so "/data" must become "/data/"; an empty folder stays
  // empty.
  if (!dataFolder_.empty() && dataFolder_.back() != '/') dataFolder_ += '/';
}

ModelManager& ModelManager::shared() {
  // Built and opened once, on first use, and deliberately not deleted, so it stays valid while
  // other statics are destroyed at exit.
  static ModelManager* instance = [] {
    auto& config = setting::ConfigManager::shared();
    auto* manager = new ModelManager(config.paths().dataFolder(), config.sender());
    manager->open();
    return manager;
  }();
  return *instance;
}

std::string ModelManager::customDatabasePath() const { return dataFolder_ + std::string(kCustomDatabase); }

std::string ModelManager::keysDatabasePath() const { return dataFolder_ + std::string(kKeysDatabase); }

// The work opens its connection as a local, so it is closed when work() returns and before the
// handshake ends. Defined ahead of its callers, because its return type is deduced from the body.
template <typename Work>
auto ModelManager::bracketed(Work&& work) {
  DatabaseHandshake handshake(sender_, DatabaseClosing::okThenReload);
  auto result = work();
  handshake.close();
  return result;
}

void ModelManager::open() {
  std::error_code error;
  std::filesystem::create_directories(dataFolder_, error);
  const std::string path = customDatabasePath();
  if (checkDatabaseFile(path) == DatabaseFileHealth::kDamaged) {
    const auto aside = setDamagedFileAside(path);
    if (!aside) return;  // kept as it is; the operations then fail
    std::fprintf(stderr, "[ModelManager] %s was damaged and is kept as %s; a new one is made\n", path.c_str(),
                 aside->c_str());
  }
  SqliteDb db(path, SqliteDb::Mode::readWriteCreate);
  if (!db.isOpen()) {
    logFailure("open", db);
    return;
  }
  if (!db.exec(kCreateCodeTable)) {
    logFailure("create CodeTable", db);
    return;
  }
  // Version 0 marks a file whose isContact column has not been dealt with, and one whose version
  // cannot be read counts the same. Setting 1 keeps later starts from trying again.
  if (db.userVersion().value_or(0) == 0) {
    // A file made above has the column already; the alteration then fails.
    db.exec(kAddIsContact);
    if (!db.setUserVersion(1)) logFailure("user_version", db);
  }
}

// Answers an empty list when the file or the query fails, so an empty answer does not prove that
// the table is empty.
std::vector<CodeTable> ModelManager::allCodes() const {
  std::vector<CodeTable> rows;
  SqliteDb db(customDatabasePath(), SqliteDb::Mode::readOnly);
  if (!db.isOpen()) return rows;
  SqliteStatement statement = db.prepare("select rowid,* from Codetable");
  if (!statement.isValid()) return rows;
  // The rowid comes first, so Code, Table and Weight are 1 to 3 and isContact is 4. A file without
  // that column yields 4 columns, and its rows then count as no contacts.
  const int columns = statement.columnCount();
  while (statement.step() == SqliteStatement::Step::row) {
    CodeTable row;
    row.rowid = statement.integer(0);
    row.code = statement.text(1);
    row.table = statement.text(2);
    // A whole number: 2.5 lists as 2, as the input method reads it.
    row.weight = static_cast<double>(statement.integer(3));
    row.isContact = columns > 4 && statement.integer(4) != 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

// One statement, which SQLite commits by itself. On success the new rowid goes into the record, so
// the caller can update or delete that row; a failure leaves the record as it was.
WriteResult ModelManager::insertCode(CodeTable& record) {
  return bracketed([&] {
    SqliteDb db(customDatabasePath(), SqliteDb::Mode::readWrite);
    SqliteStatement statement = db.prepare("insert into CodeTable (\"Code\",\"Table\",\"Weight\") values (?,?,?)");
    if (!statement.isValid() || !statement.bind(1, record.code).bind(2, record.table).bind(3, record.weight).run()) {
      return failure("insert", db);
    }
    record.rowid = sqlite3_last_insert_rowid(db.handle());
    return WriteResult{};
  });
}

// Stores the rows together or not at all. The records are const and get no rowids, so a caller
// that wants to change them must list the table again.
WriteResult ModelManager::insertCodes(const std::vector<CodeTable>& records, const Progress& progress) {
  return bracketed([&] {
    SqliteDb db(customDatabasePath(), SqliteDb::Mode::readWrite);
    const size_t count = records.size();
    return inOneTransaction(
        db, "insert into CodeTable (\"Code\",\"Table\",\"Weight\",\"isContact\") values (?,?,?,?)", count,
        [&](SqliteStatement& statement, size_t i) {
          const CodeTable& r = records[i];
          statement.bind(1, r.code).bind(2, r.table).bind(3, r.weight).bind(4, int64_t{r.isContact ? 1 : 0});
        },
        [&](size_t i) {
          // Reports every tenth row as a fraction: 25 rows give 0, 0.4 and 0.8. It does not reach
          // 1, so the end is known from the result.
          if (progress && i % 10 == 0) progress(static_cast<double>(i) / static_cast<double>(count));
        },
        "insert rows");
  });
}

// Finds the row by rowid and leaves isContact as stored. To SQLite, a rowid that matches no row is
// not an error.
WriteResult ModelManager::updateCode(const CodeTable& record) {
  return bracketed([&] {
    SqliteDb db(customDatabasePath(), SqliteDb::Mode::readWrite);
    SqliteStatement statement =
        db.prepare("update CodeTable set \"Code\"=?,\"Table\"=?,\"Weight\"=? where rowid=?");
    if (!statement.isValid() ||
        !statement.bind(1, record.code).bind(2, record.table).bind(3, record.weight).bind(4, record.rowid).run()) {
      return failure("update", db);
    }
    return WriteResult{};
  });
}

WriteResult ModelManager::deleteCodes(const std::vector<CodeTable>& records) {
  return bracketed([&] {
    SqliteDb db(customDatabasePath(), SqliteDb::Mode::readWrite);
    return inOneTransaction(
        db, "delete from CodeTable where rowid=?", records.size(),
        [&](SqliteStatement& statement, size_t i) { statement.bind(1, records[i].rowid); }, [](size_t) {},
        "delete rows");
  });
}

WriteResult ModelManager::deleteContacts() {
  return bracketed([&] {
    SqliteDb db(customDatabasePath(), SqliteDb::Mode::readWrite);
    if (db.exec("delete from CodeTable where isContact=1")) return WriteResult{};
    return failure("delete contacts", db);
  });
}

// The clause begins with its own space, and the values fill its question marks in order.
int64_t ModelManager::keyCount(std::string_view where, const std::vector<int64_t>& values, bool isChar) {
  return bracketed([&]() -> int64_t {
    SqliteDb db(keysDatabasePath(), SqliteDb::Mode::readWriteCreate);
    // Made if missing, so that a count before the first key press finds a table to query.
    db.exec(kCreateKeyTable);
    db.exec(kCreateCharTable);
    const std::string sql =
        std::string("select sum(count) from \"") + (isChar ? "Char" : "Key") + "\"" + std::string(where);
    SqliteStatement statement = db.prepare(sql);
    if (!statement.isValid()) return 0;
    for (size_t i = 0; i < values.size(); ++i) statement.bind(static_cast<int>(i + 1), values[i]);
    // A sum over no rows is NULL, which counts as 0, as a failed query does.
    if (statement.step() != SqliteStatement::Step::row || statement.isNull(0)) return 0;
    return statement.integer(0);
  });
}

int64_t ModelManager::keyCountForDay(int day, int month, int year, bool isChar) {
  // The values follow the clause, year first, not the order of the parameters.
  return keyCount(" where \"year\"=? and \"month\"=? and \"day\"=?", {year, month, day}, isChar);
}

int64_t ModelManager::keyCountForMonth(int month, int year, bool isChar) {
  return keyCount(" where \"year\"=? and \"month\"=?", {year, month}, isChar);
}

int64_t ModelManager::keyCountForYear(int year, bool isChar) {
  return keyCount(" where \"year\"=?", {year}, isChar);
}

int64_t ModelManager::keyCountTotal(bool isChar) { return keyCount("", {}, isChar); }

void ModelManager::resetKeyStatistics() {
  bracketed([&] {
    SqliteDb db(keysDatabasePath(), SqliteDb::Mode::readWriteCreate);
    // Dropping and making the tables share a transaction, so a failure on the way brings the old
    // counts back.
    db.begin();
    db.exec("drop table \"Key\"");
    db.exec("drop table \"Char\"");
    // The drops are not part of the outcome, since a table that is not there yet cannot be
    // dropped.
    const bool ok = db.exec(kCreateKeyTable) && db.exec(kCreateCharTable) && db.commit();
    if (!ok) {
      logFailure("reset key statistics", db);
      db.rollback();
    }
    return ok;
  });
}

// Answers the number of rows in CodeTable, 0 for a database without tables, and nothing for a file
// that cannot be read or holds only other tables.
std::optional<int64_t> phraseCountOf(const std::string& path) {
  // Immutable: nothing is locked or made beside the file (a cache folder's).
  std::string uri = "file:";
  for (const char c : path) {
    // In a URI these three would begin an escape, the query or the fragment. '#' is 0x23, so its
    // halves 2 and 3 give "%23".
    if (c == '%' || c == '?' || c == '#') {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      uri += c;
    }
  }
  uri += "?immutable=1";
  sqlite3* db = nullptr;
  const bool opened = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK;
  auto count = [db](const char* sql) -> std::optional<int64_t> {
    sqlite3_stmt* statement = nullptr;
    std::optional<int64_t> out;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      out = sqlite3_column_int64(statement, 0);
    }
    // Harmless when the prepare failed, as finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    return out;
  };
  std::optional<int64_t> phrases;
  if (opened) {
    // SQLite reads the file only at the first query, so one that is no database can open well and
    // then fail here, leaving both counts empty.
    const auto tables = count("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    const auto ours = count("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'CodeTable'");
    if (ours && *ours > 0) {
      phrases = count("SELECT count(*) FROM CodeTable");
    } else if (tables && *tables == 0) {
      phrases = 0;
    }
  }
  // Closed even after a failed open, because SQLite usually hands out a handle then too.
  sqlite3_close(db);
  return phrases;
}

}  // namespace zanvo::tables
