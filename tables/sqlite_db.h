// A thin layer over SQLite for the settings program's table work.
//
// One connection per operation: an operation opens its SqliteDb, does its
// work and lets it go; nothing keeps a connection between operations, since
// the input method must be able to replace or reopen every file after it.
// Values always travel as bound parameters, never spliced into SQL.
//
// Errors are answers, not exceptions: a step that fails returns false (or
// Step::error) and error() tells what failed and why.
//
// Thread-safety: a SqliteDb and its statements belong to one thread at a
// time. Different connections may be used on different threads.
#ifndef ZANVO_TABLES_SQLITE_DB_H_
#define ZANVO_TABLES_SQLITE_DB_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zanvo::tables {

class SqliteDb;

// A prepared statement with 1-based positional parameters. Finalized when
// destroyed; must not outlive its connection.
class SqliteStatement {
 public:
  enum class Step { row, done, error };

  SqliteStatement() = default;
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement();

  // False when the SQL did not compile (the connection's error() says why).
  bool isValid() const { return statement_ != nullptr; }

  // The text is copied, so it need not outlive the call.
  SqliteStatement& bind(int index, std::string_view text);
  SqliteStatement& bind(int index, int64_t value);
  SqliteStatement& bind(int index, double value);
  SqliteStatement& bindNull(int index);

  Step step();
  // Steps until done, then resets (bindings stay). True when it ended done.
  bool run();
  // Ready to run again; bindings stay.
  void reset();

  int columnCount() const;
  bool isNull(int column) const;
  std::string text(int column) const;  // 0-based
  int64_t integer(int column) const;
  double real(int column) const;

 private:
  friend class SqliteDb;
  SqliteStatement(SqliteDb* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}

  SqliteDb* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteDb {
 public:
  enum class Mode { readOnly, readWrite, readWriteCreate };

  // Opens `path`; check isOpen(). A busy file is waited for up to two
  // seconds before a statement gives up.
  SqliteDb(const std::string& path, Mode mode);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }
  // What the last failing call of this connection failed on, and why.
  const std::string& error() const { return error_; }
  // Whether that failure was a write that found no room (a full disk or
  // quota): SQLite rolls the whole transaction back then.
  bool diskFull() const { return diskFull_; }
  // Whether a transaction is open (a failed write may have ended it).
  bool inTransaction() const;

  // Runs SQL without parameters (one or more statements).
  bool exec(std::string_view sql);
  // Runs each statement in order and stops at the first failure; answers the
  // number that succeeded (all of them when every one did).
  size_t execBatch(const std::vector<std::string>& statements);

  SqliteStatement prepare(std::string_view sql);

  bool begin();
  bool commit();
  // Rolls back an open transaction; nothing happens without one.
  void rollback();

  // "PRAGMA user_version": the schema version the programs keep.
  std::optional<int64_t> userVersion();
  bool setUserVersion(int64_t version);

  // Copies the whole database into `destination` (made or replaced) with
  // SQLite's online backup, so that a live database copies consistently.
  bool backupTo(const std::string& destination);
  // Replaces this connection's whole database with `source`'s in one step of
  // SQLite's online backup: one write transaction, so a failure, or an end of
  // the process half-way, leaves the old content. Both must be open.
  bool restoreFrom(SqliteDb& source);

  sqlite3* handle() const { return db_; }

 private:
  friend class SqliteStatement;
  bool failed(std::string_view what);
  // Notes why `db` failed just now.
  void noteFailure(sqlite3* db);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::string error_;
  bool diskFull_ = false;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_SQLITE_DB_H_
