// SQLiteClient: the engine's only access to SQLite, one connection to one
// database file.
//
// open() closes any previous connection, opens the file in serialized
// (full-mutex) mode, runs "PRAGMA quick_check(1)" and then the PRAGMAs of the
// mode. Only writes wait (up to kBusyTimeoutMs) for another connection's
// lock: a read-write file (write-ahead log) gets a second connection for
// rawQuery that never waits for a writer and has no busy timeout, and a
// read-only file has none either; a read that meets a lock finds no rows.
// A thread inside its own transaction (BEGIN ... COMMIT through execSQL)
// reads through the writing connection, and so does a rawQuery that writes. A file that
// cannot be opened, fails the check (damaged, or no database at all) or
// refuses a PRAGMA leaves the client not open; nothing is thrown. Each such
// failure, except a missing file, is reported by one line on stderr; a
// damaged file is left untouched.
//
// Queries never throw. rawQuery copies every row into a cursor and finalizes
// its statement before it returns; it gives null without a connection, for
// SQL that does not prepare or bind (a syntax error, a missing table, more
// arguments than parameters), and an empty cursor when stepping fails.
// execSQL steps its statement once and answers whether that worked; a
// failure with a connection is reported by one line on stderr. Only the first
// statement of the SQL text runs.
//
// The first open sets SQLite's soft heap limit for the process
// (kSoftHeapLimitBytes) unless the program set one: each connection's page
// cache may hold up to 1000 or 20480 pages, far more than a session reads,
// and every page once read stayed, so a day of typing grew the heap by the
// pages of the shipped dictionaries and user.db it touched. Over the limit
// the caches reuse their least recently used pages instead of growing.
//
// Arguments bind to the question-mark parameters in order; parameters without
// an argument stay NULL.
//
// Thread-safety: every operation may be called from any thread at once. open
// and close are serialized with each other; each query takes the connection
// it finds when it starts and keeps it alive until it ends, so a close on
// another thread never pulls the connection out from under a running query
// (the query completes; later ones find no connection). Statements on one
// connection are serialized by SQLite.
//
// The asynchronous variants run on one pool shared by all clients that runs
// at most 2 tasks at once; a task takes the client's connection when it
// starts. A caller that gives up waiting calls cancel() on the Deferred so a
// task that has not started never runs.
#ifndef ZANVO_ENGINE_UTILS_SQLITE_CLIENT_H_
#define ZANVO_ENGINE_UTILS_SQLITE_CLIENT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/mutex.h"
#include "engine/utils/deferred.h"
#include "engine/utils/executor.h"
#include "engine/utils/sqlite_cursor.h"

namespace zanvo {

namespace detail {
class SQLiteConnectionSlot;
}

enum class SQLiteOpenMode { READ_ONLY = 0, READ_WRITE = 1 };

// The sqlite3_open_v2 flags of a mode: READ_ONLY 0x10001, READ_WRITE 0x10006.
int sqliteOpenFlags(SQLiteOpenMode mode);

// One argument of a statement. Kinds bind as: none -> NULL; 64- and 32-bit
// signed integers -> integer; double and float -> real; text -> text; bytes
// -> blob; bool -> 1 or 0; any other value (8- and 16-bit or unsigned
// integers too) -> its text form.
class SQLiteArg {
 public:
  using Value =
      std::variant<std::monostate, int64_t, int32_t, double, float, std::string, SQLiteBytes, bool>;

  SQLiteArg() = default;
  SQLiteArg(std::nullptr_t) {}
  SQLiteArg(std::nullopt_t) {}
  SQLiteArg(bool v) : value_(v) {}
  SQLiteArg(const char* v) : value_(std::string(v)) {}
  SQLiteArg(std::string v) : value_(std::move(v)) {}
  SQLiteArg(std::string_view v) : value_(std::string(v)) {}
  SQLiteArg(SQLiteBytes v) : value_(std::move(v)) {}

  template <class V>
  requires std::is_arithmetic_v<V> SQLiteArg(V v) {
    if constexpr (std::is_same_v<V, float> || std::is_same_v<V, double>) {
      value_ = v;
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V> && sizeof(V) == 8) {
      value_.emplace<int64_t>(v);
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V> && sizeof(V) == 4) {
      value_.emplace<int32_t>(v);
    } else if constexpr (std::is_integral_v<V>) {
      value_ = std::to_string(v);
    } else {
      value_ = textOf(v);
    }
  }

  template <class V>
  SQLiteArg(const std::optional<V>& v) : SQLiteArg(v ? SQLiteArg(*v) : SQLiteArg()) {}

  template <class V>
  requires(!std::is_arithmetic_v<V> && !std::is_convertible_v<const V&, std::string_view> &&
           requires(std::ostream & os, const V& x) { os << x; }) SQLiteArg(const V& v)
      : value_(textOf(v)) {}

  const Value& value() const { return value_; }

 private:
  template <class V>
  static std::string textOf(const V& v) {
    std::ostringstream out;
    out << v;
    return out.str();
  }

  Value value_;
};

class SQLiteClient {
 public:
  virtual ~SQLiteClient() = default;

  // The path given to the last open (even a failed one); none before the
  // first open and after close.
  virtual std::optional<std::string> path() const = 0;
  virtual void close() = 0;
  // False when there is no connection or the statement could not be
  // prepared, bound or run.
  virtual bool execSQL(const std::string& sql, const std::vector<SQLiteArg>& args = {}) = 0;
  virtual Deferred<bool> execSQLAsync(const std::string& sql, std::vector<SQLiteArg> args) = 0;
  virtual bool isOpen() const = 0;
  virtual void open(const std::string& path, SQLiteOpenMode mode) = 0;
  // Opens a file the build made and nothing writes (shipped data), read
  // only. By default as open(path, READ_ONLY).
  virtual void openShipped(const std::string& path) { open(path, SQLiteOpenMode::READ_ONLY); }
  virtual std::unique_ptr<SQLiteCursor> rawQuery(const std::string& sql,
                                                 const std::vector<SQLiteArg>& args) = 0;
  virtual Deferred<std::unique_ptr<SQLiteCursor>> rawQueryAsync(const std::string& sql,
                                                                std::vector<SQLiteArg> args) = 0;
};

class BundledSQLiteClientImpl : public SQLiteClient {
 public:
  // How long a statement waits for another connection's lock.
  static constexpr int kBusyTimeoutMs = 3000;
  static constexpr int64_t kSoftHeapLimitBytes = int64_t{8} << 20;

  BundledSQLiteClientImpl();
  ~BundledSQLiteClientImpl() override;

  BundledSQLiteClientImpl(const BundledSQLiteClientImpl&) = delete;
  BundledSQLiteClientImpl& operator=(const BundledSQLiteClientImpl&) = delete;

  std::optional<std::string> path() const override;
  void close() override;
  bool execSQL(const std::string& sql, const std::vector<SQLiteArg>& args = {}) override;
  Deferred<bool> execSQLAsync(const std::string& sql, std::vector<SQLiteArg> args) override;
  bool isOpen() const override;
  void open(const std::string& path, SQLiteOpenMode mode) override;
  // Shipped data is checked by its size at open: the file must be a
  // database whose header's page count times page size is its size. It is
  // then opened immutable (no locks), and the full integrity check runs in
  // the background, once startShippedChecks() has been called, one file at
  // a time; a file that fails it is closed with a line on stderr,
  // and its lookups find nothing from then on.
  void openShipped(const std::string& path) override;
  // Lets the background checks run, now and from then on (the engine calls
  // it after its first candidate list). Cheap after the first call.
  static void startShippedChecks();
  // Starts the checks and blocks until every one scheduled so far has ended.
  static void waitForShippedChecks();
  std::unique_ptr<SQLiteCursor> rawQuery(const std::string& sql,
                                         const std::vector<SQLiteArg>& args) override;
  Deferred<std::unique_ptr<SQLiteCursor>> rawQueryAsync(const std::string& sql,
                                                        std::vector<SQLiteArg> args) override;

  // The pool of the asynchronous variants, shared by all clients.
  static LimitedExecutor& asyncPool();
  // Milliseconds each asynchronous task waits before it runs; 0 at start.
  static void setDebugQueryDelay(int64_t delayMs);
  static int64_t debugQueryDelay();

 private:
  std::shared_ptr<detail::SQLiteConnectionSlot> slot_;  // shared with asynchronous tasks
  Mutex openMu_;                                   // serializes open and close
  mutable Mutex pathMu_;
  std::optional<std::string> path_ GUARDED_BY(pathMu_);
};

// A new, unopened client on every call.
std::shared_ptr<SQLiteClient> getSQLiteClient();

// Sets BundledSQLiteClientImpl's debug query delay.
void setDebugQueryDelay(int64_t delayMs);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_SQLITE_CLIENT_H_
