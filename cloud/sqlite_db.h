// A small RAII layer over the SQLite C interface for the embedded store:
// one connection, statements with bound parameters (never text spliced into
// SQL), and errors as exceptions that the store turns into CloudErrors.
//
// Thread-safety: one SqliteDb and its statements belong to one thread.
#ifndef ZANVO_CLOUD_SQLITE_DB_H_
#define ZANVO_CLOUD_SQLITE_DB_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace zanvo {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message, int systemError = 0)
      : std::runtime_error(message), code_(code), systemError_(systemError) {}
  int code() const { return code_; }
  // The errno of the failed system call behind an I/O error, else 0.
  int systemError() const { return systemError_; }
  // The disk (or the quota) had no room for a write.
  bool diskFull() const;

 private:
  int code_;
  int systemError_;
};

class SqliteDb;

class SqliteStatement {
 public:
  SqliteStatement(SqliteDb& db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters count from 1.
  SqliteStatement& bind(int index, std::string_view text);
  SqliteStatement& bind(int index, int64_t value);
  // True while a row is there.
  bool step();
  void reset();

  std::string text(int column) const;
  int64_t integer(int column) const;
  bool isNull(int column) const;
  sqlite3_stmt* handle() { return statement_; }

 private:
  SqliteDb& db_;
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteDb {
 public:
  // Opens (creating) the file read-write in serialized mode.
  explicit SqliteDb(const std::string& path);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  void exec(std::string_view sql);
  sqlite3* handle() { return db_; }
  [[noreturn]] void fail(int code, std::string_view what);

 private:
  sqlite3* db_ = nullptr;
};

// BEGIN IMMEDIATE (the write lock) on construction, ROLLBACK unless
// commit() ran.
class SqliteWriteTransaction {
 public:
  explicit SqliteWriteTransaction(SqliteDb& db);
  ~SqliteWriteTransaction();
  void commit();

 private:
  SqliteDb& db_;
  bool done_ = false;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SQLITE_DB_H_
