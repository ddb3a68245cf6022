#include "tables/sqlite_db.h"

#include <sqlite3.h>

#include <cerrno>
#include <utility>

#include "engine/database/private_file.h"

namespace zanvo::tables {

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    db_ = std::exchange(other.db_, nullptr);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
  sqlite3_bind_double(statement_, index, value);
  return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
  sqlite3_bind_null(statement_, index);
  return *this;
}

SqliteStatement::Step SqliteStatement::step() {
  if (!statement_) return Step::error;
  switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
      return Step::row;
    case SQLITE_DONE:
      return Step::done;
    default:
      db_->failed(sqlite3_sql(statement_));
      return Step::error;
  }
}

bool SqliteStatement::run() {
  Step s;
  while ((s = step()) == Step::row) {
  }
  reset();
  return s == Step::done;
}

void SqliteStatement::reset() { sqlite3_reset(statement_); }

int SqliteStatement::columnCount() const { return sqlite3_column_count(statement_); }

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::string SqliteStatement::text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (!data) return {};
  return std::string(data, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double SqliteStatement::real(int column) const { return sqlite3_column_double(statement_, column); }

SqliteDb::SqliteDb(const std::string& path, Mode mode) : path_(path) {
  int flags = mode == Mode::readOnly    ? SQLITE_OPEN_READONLY
              : mode == Mode::readWrite ? SQLITE_OPEN_READWRITE
                                        : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (mode != Mode::readOnly) keepDatabasePrivate(path, mode != Mode::readWrite);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error_ = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    noteFailure(db);
    sqlite3_close(db);
    return;
  }
  db_ = db;
  sqlite3_busy_timeout(db_, 2000);
}

SqliteDb::~SqliteDb() {
  // Statements are finalized by their owners first; close_v2 waits for any
  // that are not.
  sqlite3_close_v2(db_);
}

bool SqliteDb::failed(std::string_view what) {
  error_ = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "the database is not open");
  noteFailure(db_);
  return false;
}

void SqliteDb::noteFailure(sqlite3* db) {
  diskFull_ = false;
  if (!db) return;
  const int code = sqlite3_extended_errcode(db) & 0xff;
  // An I/O error's errno is its own; other errors may find an older one.
  const int system = sqlite3_system_errno(db);
  diskFull_ = code == SQLITE_FULL ||
              ((code == SQLITE_IOERR || code == SQLITE_CANTOPEN) && (system == ENOSPC || system == EDQUOT));
}

bool SqliteDb::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

bool SqliteDb::exec(std::string_view sql) {
  if (!db_) return failed(sql);
  const std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  error_ = text + ": " + (message ? message : sqlite3_errmsg(db_));
  sqlite3_free(message);
  noteFailure(db_);
  return false;
}

size_t SqliteDb::execBatch(const std::vector<std::string>& statements) {
  size_t done = 0;
  for (const std::string& sql : statements) {
    if (!exec(sql)) break;
    ++done;
  }
  return done;
}

SqliteStatement SqliteDb::prepare(std::string_view sql) {
  if (!db_) {
    failed(sql);
    return {};
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    failed(sql);
    sqlite3_finalize(statement);
    return {};
  }
  return SqliteStatement(this, statement);
}

bool SqliteDb::begin() { return exec("BEGIN"); }

bool SqliteDb::commit() { return exec("COMMIT"); }

void SqliteDb::rollback() {
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::optional<int64_t> SqliteDb::userVersion() {
  SqliteStatement statement = prepare("PRAGMA user_version");
  if (!statement.isValid() || statement.step() != SqliteStatement::Step::row) return std::nullopt;
  return statement.integer(0);
}

bool SqliteDb::setUserVersion(int64_t version) {
  // A pragma takes no parameters; the value is a number we format ourselves.
  return exec("PRAGMA user_version = " + std::to_string(version));
}

bool SqliteDb::backupTo(const std::string& destination) {
  if (!db_) return failed("backup to " + destination);
  keepDatabasePrivate(destination, true);
  sqlite3* target = nullptr;
  if (sqlite3_open_v2(destination.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    error_ = "cannot open " + destination + ": " + (target ? sqlite3_errmsg(target) : "out of memory");
    noteFailure(target);
    sqlite3_close(target);
    return false;
  }
  sqlite3_busy_timeout(target, 2000);
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main");
  bool ok = false;
  if (backup) {
    const int stepped = sqlite3_backup_step(backup, -1);
    ok = sqlite3_backup_finish(backup) == SQLITE_OK && stepped == SQLITE_DONE;
  }
  if (!ok) {
    error_ = "backup to " + destination + ": " + sqlite3_errmsg(target);
    noteFailure(target);
  }
  sqlite3_close(target);
  return ok;
}

bool SqliteDb::restoreFrom(SqliteDb& source) {
  if (!db_ || !source.db_) return failed("restore from " + source.path_);
  sqlite3_backup* backup = sqlite3_backup_init(db_, "main", source.db_, "main");
  if (!backup) return failed("restore from " + source.path_);
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped == SQLITE_DONE && finished == SQLITE_OK) return true;
  error_ = "restore from " + source.path_ + ": " + sqlite3_errstr(stepped == SQLITE_DONE ? finished : stepped);
  return false;
}

}  // namespace zanvo::tables
