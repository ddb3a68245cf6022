#include "engine/utils/sqlite_client.h"

#include "engine/database/private_file.h"
#include "engine/utils/sqlite_statement_cache.h"

#include <sqlite3.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

namespace zanvo {

static_assert(SQLITE_OPEN_READONLY == 1 && SQLITE_OPEN_READWRITE == 2 && SQLITE_OPEN_CREATE == 4 &&
              SQLITE_OPEN_FULLMUTEX == 0x10000);

int sqliteOpenFlags(SQLiteOpenMode mode) {
  return mode == SQLiteOpenMode::READ_ONLY
             ? SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX
             : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
}

namespace detail {

// One open connection; closing it is deferred by SQLite until the last
// statement on it is finalized.
//
// A read-write file gets a second connection for reading: the file is in
// write-ahead-log mode, so that reader never waits for a writer (nor for
// another process) and never sees a write in progress. It has no busy
// timeout: a lookup answers without rows rather than wait for a lock.
class SQLiteConnection {
 public:
  SQLiteConnection(sqlite3* db, std::string path)
      : db_(db), path_(std::move(path)), dbStatements_(std::make_unique<SQLiteStatementCache>(db)) {}
  ~SQLiteConnection() {
    readerStatements_.reset();
    dbStatements_.reset();
    if (reader_) sqlite3_close_v2(reader_);
    sqlite3_close_v2(db_);
  }
  SQLiteConnection(const SQLiteConnection&) = delete;
  SQLiteConnection& operator=(const SQLiteConnection&) = delete;

  sqlite3* db() const { return db_; }
  const std::string& path() const { return path_; }

  // Set once, before the connection is shared.
  void setReader(sqlite3* reader) {
    reader_ = reader;
    readerStatements_ = std::make_unique<SQLiteStatementCache>(reader);
  }
  sqlite3* reader() const { return reader_; }

  // The queries' statements, kept prepared: every key asks the same few.
  SQLiteStatementCache& dbStatements() const { return *dbStatements_; }
  SQLiteStatementCache& readerStatements() const { return *readerStatements_; }

  // The thread that holds a transaction open on db(): its reads must see
  // its own writes, so they go to db() too.
  void noteTransaction() const {
    if (sqlite3_get_autocommit(db_)) {
      transactionOwner_ = std::thread::id();
    } else {
      transactionOwner_ = std::this_thread::get_id();
    }
  }
  bool inOwnTransaction() const { return transactionOwner_.load() == std::this_thread::get_id(); }

 private:
  sqlite3* db_;
  sqlite3* reader_ = nullptr;
  std::string path_;
  std::unique_ptr<SQLiteStatementCache> dbStatements_;
  std::unique_ptr<SQLiteStatementCache> readerStatements_;
  mutable std::atomic<std::thread::id> transactionOwner_{};
};

// The client's current connection, or null. Every query loads its own
// reference, which keeps the connection alive while the query runs.
class SQLiteConnectionSlot {
 public:
  std::shared_ptr<const SQLiteConnection> load() const {
    MutexLock lock(mu_);
    return current_;
  }
  void store(std::shared_ptr<const SQLiteConnection> c) {
    std::shared_ptr<const SQLiteConnection> old;
    {
      MutexLock lock(mu_);
      old = std::exchange(current_, std::move(c));
    }
    // `old` closes here, outside the lock, unless a query still holds it.
  }

 private:
  mutable Mutex mu_;
  std::shared_ptr<const SQLiteConnection> current_ GUARDED_BY(mu_);
};

}  // namespace detail

namespace {

using detail::SQLiteConnection;

std::atomic<int64_t> gDebugQueryDelayMs{0};

class Statement {
 public:
  Statement() = default;
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  sqlite3_stmt** out() { return &stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;  // clang 14 does not deduce aggregates

int bindArg(sqlite3_stmt* s, int index, const SQLiteArg& arg) {
  return std::visit(
      Overloaded{
          [&](std::monostate) { return sqlite3_bind_null(s, index); },
          [&](int64_t v) { return sqlite3_bind_int64(s, index, v); },
          [&](int32_t v) { return sqlite3_bind_int64(s, index, v); },
          [&](double v) { return sqlite3_bind_double(s, index, v); },
          [&](float v) { return sqlite3_bind_double(s, index, v); },
          [&](const std::string& v) {
            return sqlite3_bind_text64(s, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          },
          [&](const SQLiteBytes& v) {
            // A null pointer would bind NULL instead of an empty blob.
            return v.empty() ? sqlite3_bind_zeroblob(s, index, 0)
                             : sqlite3_bind_blob64(s, index, v.data(), v.size(), SQLITE_TRANSIENT);
          },
          [&](bool v) { return sqlite3_bind_int(s, index, v ? 1 : 0); },
      },
      arg.value());
}

// Binds `args` to the statement's parameters in order. On failure answers
// false and, when `why` is given, what went wrong.
bool bindAll(sqlite3* db, sqlite3_stmt* statement, const std::vector<SQLiteArg>& args,
             std::string* why) {
  for (size_t k = 0; k < args.size(); ++k) {
    if (bindArg(statement, static_cast<int>(k + 1), args[k]) != SQLITE_OK) {
      if (why) {
        *why = "cannot bind argument " + std::to_string(k + 1) + " of " +
               std::to_string(args.size()) + ": " + sqlite3_errmsg(db);
      }
      return false;
    }
  }
  return true;
}

// Prepares the first statement of `sql` and binds `args`. On failure answers
// false and, when `why` is given, what went wrong.
bool prepare(sqlite3* db, const std::string& sql, const std::vector<SQLiteArg>& args,
             Statement& statement, std::string* why) {
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), statement.out(), nullptr) !=
      SQLITE_OK) {
    if (why) *why = sqlite3_errmsg(db);
    return false;
  }
  if (!statement.get()) {
    if (why) *why = "no statement in the SQL text";
    return false;
  }
  return bindAll(db, statement.get(), args, why);
}

// `keep` uses the connection's kept statements. A kept statement whose step
// fails (its table dropped since, say) is dropped and the query run afresh,
// so that the answer is what a new statement would give.
std::unique_ptr<SQLiteCursor> runQuery(const std::shared_ptr<const SQLiteConnection>& connection,
                                       const std::string& sql, const std::vector<SQLiteArg>& args,
                                       bool keep = true) {
  if (!connection) return nullptr;
  // Reads go to the reader, unless this thread is inside its own write
  // transaction; a statement that writes (INSERT ... RETURNING) goes to the
  // writer.
  // PRAGMAs describe and set the writing connection, and are prepared anew
  // every time: they are rare, and some act when prepared.
  const bool pragma = sql.size() >= 6 && sqlite3_strnicmp(sql.c_str(), "PRAGMA", 6) == 0;
  if (pragma || !keep) {
    if (sqlite3* reader = connection->reader(); reader && !pragma && !connection->inOwnTransaction()) {
      Statement statement;
      if (prepare(reader, sql, args, statement, nullptr) && sqlite3_stmt_readonly(statement.get())) {
        return BundledSQLiteCursorImpl::copyRows(statement.get());
      }
    }
    Statement statement;
    if (!prepare(connection->db(), sql, args, statement, nullptr)) return nullptr;
    auto rows = BundledSQLiteCursorImpl::copyRows(statement.get());
    connection->noteTransaction();
    return rows;
  }
  bool failed = false;
  if (sqlite3* reader = connection->reader(); reader && !connection->inOwnTransaction()) {
    CachedStatement statement(connection->readerStatements(), sql);
    if (statement.get() && sqlite3_stmt_readonly(statement.get()) &&
        bindAll(reader, statement.get(), args, nullptr)) {
      auto rows = BundledSQLiteCursorImpl::copyRows(statement.get(), &failed);
      if (!failed || !statement.kept()) return rows;
      statement.discard();
      return runQuery(connection, sql, args, false);
    }
  }
  CachedStatement statement(connection->dbStatements(), sql);
  if (!statement.get() || !bindAll(connection->db(), statement.get(), args, nullptr)) return nullptr;
  auto rows = BundledSQLiteCursorImpl::copyRows(statement.get(), &failed);
  if (failed && statement.kept()) {
    statement.discard();
    return runQuery(connection, sql, args, false);
  }
  connection->noteTransaction();
  return rows;
}

bool runExec(const std::shared_ptr<const SQLiteConnection>& connection, const std::string& sql,
             const std::vector<SQLiteArg>& args) {
  if (!connection) return false;
  sqlite3* db = connection->db();
  std::string why;
  bool ok;
  // Held across the statement so that the error text is this statement's,
  // not one from another thread on the same connection.
  sqlite3_mutex* mutex = sqlite3_db_mutex(db);
  sqlite3_mutex_enter(mutex);
  {
    Statement statement;
    ok = prepare(db, sql, args, statement, &why);
    if (ok) {
      int rc = sqlite3_step(statement.get());
      ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
      if (!ok) why = sqlite3_errmsg(db);
    }
  }
  connection->noteTransaction();
  sqlite3_mutex_leave(mutex);
  if (!ok)
    std::fprintf(stderr, "[SQLite] execSQL failed on %s: %s\n", connection->path().c_str(),
                 why.c_str());
  return ok;
}

// Prepares, steps once and finalizes `sql`; any result row is ignored.
bool runPragma(sqlite3* db, const char* sql, std::string* firstColumn = nullptr) {
  Statement statement;
  if (sqlite3_prepare_v2(db, sql, -1, statement.out(), nullptr) != SQLITE_OK || !statement.get()) {
    return false;
  }
  int rc = sqlite3_step(statement.get());
  if (firstColumn && rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement.get(), 0);
    *firstColumn = text ? reinterpret_cast<const char*>(text) : "";
  }
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// Answers whether the file passes the integrity check; `why` gets SQLite's
// description of the fault.
bool passesIntegrityCheck(sqlite3* db, std::string& why) {
  std::string answer;
  if (!runPragma(db, "PRAGMA quick_check(1)", &answer)) {
    why = sqlite3_errmsg(db);
    return false;
  }
  why = answer;
  return answer == "ok";
}

const std::vector<const char*>& pragmasFor(SQLiteOpenMode mode) {
  static const std::vector<const char*> readOnly = {
      "PRAGMA temp_store = MEMORY",
      "PRAGMA cache_size = 1000",
      "PRAGMA mmap_size = 512000",
  };
  static const std::vector<const char*> readWrite = {
      "PRAGMA page_size = 4096",    "PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
      "PRAGMA temp_store = MEMORY", "PRAGMA cache_size = 20480", "PRAGMA mmap_size = 20480",
  };
  return mode == SQLiteOpenMode::READ_ONLY ? readOnly : readWrite;
}

void waitDebugDelay() {
  if (int64_t ms = gDebugQueryDelayMs.load(); ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

}  // namespace

BundledSQLiteClientImpl::BundledSQLiteClientImpl()
    : slot_(std::make_shared<detail::SQLiteConnectionSlot>()) {}

BundledSQLiteClientImpl::~BundledSQLiteClientImpl() { close(); }

std::optional<std::string> BundledSQLiteClientImpl::path() const {
  MutexLock lock(pathMu_);
  return path_;
}

void BundledSQLiteClientImpl::close() {
  MutexLock lock(openMu_);
  slot_->store(nullptr);
  MutexLock pathLock(pathMu_);
  path_.reset();
}

bool BundledSQLiteClientImpl::isOpen() const { return slot_->load() != nullptr; }

void BundledSQLiteClientImpl::open(const std::string& path, SQLiteOpenMode mode) {
  MutexLock lock(openMu_);
  slot_->store(nullptr);
  {
    MutexLock pathLock(pathMu_);
    path_ = path;
  }

  static std::once_flag limitSet;
  std::call_once(limitSet, [] {
    if (sqlite3_soft_heap_limit64(-1) == 0) sqlite3_soft_heap_limit64(kSoftHeapLimitBytes);
  });
  if (mode == SQLiteOpenMode::READ_WRITE) keepDatabasePrivate(path, true);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, sqliteOpenFlags(mode), nullptr);
  // Owns the handle from here on, even after a failed open.
  auto connection = std::make_shared<const SQLiteConnection>(raw, path);
  if (rc != SQLITE_OK) {
    // A missing optional file is normal; anything else is worth a line.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
      std::fprintf(stderr, "[SQLite] cannot open %s: %s\n", path.c_str(), sqlite3_errstr(rc));
    }
    return;
  }
  // Only writers wait for another connection's lock; a reader of a
  // read-only file answers at once (a lookup without rows).
  if (mode == SQLiteOpenMode::READ_WRITE) sqlite3_busy_timeout(raw, kBusyTimeoutMs);

  std::string why;
  if (!passesIntegrityCheck(raw, why)) {
    std::fprintf(stderr, "[SQLite] %s is damaged or not a database, not opened: %s\n", path.c_str(),
                 why.c_str());
    return;
  }
  for (const char* pragma : pragmasFor(mode)) {
    if (!runPragma(raw, pragma)) {
      std::fprintf(stderr, "[SQLite] %s failed on %s: %s\n", pragma, path.c_str(),
                   sqlite3_errmsg(raw));
      return;
    }
  }
  if (mode == SQLiteOpenMode::READ_WRITE) {
    sqlite3* reader = nullptr;
    if (sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) ==
            SQLITE_OK &&
        runPragma(reader, "PRAGMA query_only = 1") && runPragma(reader, "PRAGMA temp_store = MEMORY") &&
        runPragma(reader, "PRAGMA cache_size = 2000")) {
      std::const_pointer_cast<SQLiteConnection>(connection)->setReader(reader);
    } else {
      // Reads share the writer's connection, as they did before.
      std::fprintf(stderr, "[SQLite] no reading connection for %s: %s\n", path.c_str(),
                   reader ? sqlite3_errmsg(reader) : "out of memory");
      sqlite3_close_v2(reader);
    }
  }
  slot_->store(std::move(connection));
}

namespace {

// Whether `path` holds a whole database by its header: the magic text, and
// a size equal to page size times page count.
bool looksWhole(const std::string& path, std::string& why) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    why = std::strerror(errno);
    return false;
  }
  unsigned char header[100] = {};
  const size_t got = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  if (got < sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0) {
    why = "no database header";
    return false;
  }
  auto be32 = [&](size_t at) {
    return (uint32_t{header[at]} << 24) | (uint32_t{header[at + 1]} << 16) | (uint32_t{header[at + 2]} << 8) |
           uint32_t{header[at + 3]};
  };
  const uint32_t pageSize = header[16] == 0 && header[17] == 1 ? 65536u : (uint32_t{header[16]} << 8) | header[17];
  const uint32_t pageCount = be32(28);
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || pageSize < 512 || be32(24) != be32(92) || uintmax_t{pageSize} * pageCount != size) {
    why = "its size (" + std::to_string(size) + " bytes) is not the " + std::to_string(pageCount) + " pages of " +
          std::to_string(pageSize) + " bytes its header records";
    return false;
  }
  return true;
}

// "file:" URI of a path, opened immutable.
std::string immutableUri(const std::string& path) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

// The background checks wait for startShippedChecks() (the first
// candidate list), so that they never compete with the start.
struct ShippedChecks {
  Mutex mu;
  CondVar done;
  size_t running GUARDED_BY(mu) = 0;  // scheduled and not ended
  std::vector<Executor::Job> pending GUARDED_BY(mu);
  std::atomic<bool> released{false};
};

// Never destroyed: a check may still be running on a pool thread while the
// process exits.
ShippedChecks& shippedChecks() {
  static auto* checks = new ShippedChecks;
  return *checks;
}

// The checks run one at a time, at the priority of the thread that asked
// (never lowered): SQLite counts its memory (the soft heap limit needs it)
// under one process-wide lock held across each allocation, and a check
// starved at a low priority while holding it kept a key waiting for
// seconds on a busy machine. One check at a time leaves the keys the rest.
LimitedExecutor& checkQueue() {
  static auto* queue = new LimitedExecutor(generalPool(), 1);  // never destroyed, as above
  return *queue;
}

void scheduleCheck(Executor::Job job) {
  ShippedChecks& checks = shippedChecks();
  {
    MutexLock lock(checks.mu);
    ++checks.running;
    if (!checks.released) {
      checks.pending.push_back(std::move(job));
      return;
    }
  }
  checkQueue().execute(std::move(job));
}

}  // namespace

void BundledSQLiteClientImpl::openShipped(const std::string& path) {
  MutexLock lock(openMu_);
  slot_->store(nullptr);
  {
    MutexLock pathLock(pathMu_);
    path_ = path;
  }
  std::string why;
  if (!looksWhole(path, why)) {
    std::fprintf(stderr, "[SQLite] %s is damaged or not a database, not opened: %s\n", path.c_str(), why.c_str());
    return;
  }
  const std::string uri = immutableUri(path);
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
  const int rc = sqlite3_open_v2(uri.c_str(), &raw, flags, nullptr);
  auto connection = std::make_shared<const SQLiteConnection>(raw, path);
  if (rc != SQLITE_OK) {
    std::fprintf(stderr, "[SQLite] cannot open %s: %s\n", path.c_str(), sqlite3_errstr(rc));
    return;
  }
  for (const char* pragma : pragmasFor(SQLiteOpenMode::READ_ONLY)) {
    if (!runPragma(raw, pragma)) {
      std::fprintf(stderr, "[SQLite] %s failed on %s: %s\n", pragma, path.c_str(), sqlite3_errmsg(raw));
      return;
    }
  }
  slot_->store(connection);

  // The full check, off the typing path: after the first candidate list, on
  // a connection of its own.
  std::weak_ptr<const SQLiteConnection> opened = connection;
  scheduleCheck([slot = slot_, opened, uri, path, flags] {
    sqlite3* db = nullptr;
    std::string why;
    bool sound = true;
    if (sqlite3_open_v2(uri.c_str(), &db, flags, nullptr) == SQLITE_OK) {
      sound = passesIntegrityCheck(db, why);
    }
    sqlite3_close_v2(db);
    if (!sound) {
      std::fprintf(stderr, "[SQLite] %s is damaged, closed: %s\n", path.c_str(), why.c_str());
      // Only the connection this check was for; a later open stays.
      if (auto current = slot->load(); current && current == opened.lock()) slot->store(nullptr);
    }
    ShippedChecks& checks = shippedChecks();
    MutexLock lock(checks.mu);
    if (--checks.running == 0) checks.done.notifyAll();
  });
}

void BundledSQLiteClientImpl::startShippedChecks() {
  ShippedChecks& checks = shippedChecks();
  if (checks.released.load(std::memory_order_acquire)) return;
  std::vector<Executor::Job> jobs;
  {
    MutexLock lock(checks.mu);
    checks.released = true;
    jobs.swap(checks.pending);
  }
  for (auto& job : jobs) checkQueue().execute(std::move(job));
}

void BundledSQLiteClientImpl::waitForShippedChecks() {
  startShippedChecks();
  ShippedChecks& checks = shippedChecks();
  MutexLock lock(checks.mu);
  while (checks.running != 0) checks.done.wait(checks.mu);
}

std::unique_ptr<SQLiteCursor> BundledSQLiteClientImpl::rawQuery(
    const std::string& sql, const std::vector<SQLiteArg>& args) {
  return runQuery(slot_->load(), sql, args);
}

bool BundledSQLiteClientImpl::execSQL(const std::string& sql, const std::vector<SQLiteArg>& args) {
  return runExec(slot_->load(), sql, args);
}

Deferred<std::unique_ptr<SQLiteCursor>> BundledSQLiteClientImpl::rawQueryAsync(
    const std::string& sql, std::vector<SQLiteArg> args) {
  return asyncPool().submit([slot = slot_, sql, args = std::move(args)] {
    waitDebugDelay();
    return runQuery(slot->load(), sql, args);
  });
}

Deferred<bool> BundledSQLiteClientImpl::execSQLAsync(const std::string& sql,
                                                     std::vector<SQLiteArg> args) {
  return asyncPool().submit([slot = slot_, sql, args = std::move(args)] {
    waitDebugDelay();
    return runExec(slot->load(), sql, args);
  });
}

LimitedExecutor& BundledSQLiteClientImpl::asyncPool() {
  return ownerPool<BundledSQLiteClientImpl, 2>();
}

void BundledSQLiteClientImpl::setDebugQueryDelay(int64_t delayMs) { gDebugQueryDelayMs = delayMs; }

int64_t BundledSQLiteClientImpl::debugQueryDelay() { return gDebugQueryDelayMs; }

std::shared_ptr<SQLiteClient> getSQLiteClient() {
  return std::make_shared<BundledSQLiteClientImpl>();
}

void setDebugQueryDelay(int64_t delayMs) { BundledSQLiteClientImpl::setDebugQueryDelay(delayMs); }

}  // namespace zanvo
