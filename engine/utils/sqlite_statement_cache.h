// SQLiteStatementCache: prepared statements of one connection kept for
// reuse, so that a query asked again (every key asks the same few) is not
// parsed and planned again.
//
// take() hands out a statement no one else holds: an idle one prepared from
// the same text, or a new one. The holder binds, steps and then gives it back
// through release(), which resets it and clears its bindings. A statement
// whose text holds values (not parameters) is as welcome as any; the cache
// keeps at most kMaxIdle idle statements and empties itself when full, so
// one-off texts cannot grow it without bound.
//
// SQLite re-prepares a cached statement by itself when the schema changes.
//
// Thread-safety: take and release may be called from any thread at once.
// The cache must be destroyed (it finalizes its statements) before its
// connection is closed, and no statement may be out then.
#ifndef ZANVO_ENGINE_UTILS_SQLITE_STATEMENT_CACHE_H_
#define ZANVO_ENGINE_UTILS_SQLITE_STATEMENT_CACHE_H_

#include <cstddef>
#include <string>
#include <unordered_map>

#include "base/mutex.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zanvo {

class SQLiteStatementCache {
 public:
  static constexpr size_t kMaxIdle = 64;

  explicit SQLiteStatementCache(sqlite3* db) : db_(db) {}
  ~SQLiteStatementCache();
  SQLiteStatementCache(const SQLiteStatementCache&) = delete;
  SQLiteStatementCache& operator=(const SQLiteStatementCache&) = delete;

  // A statement of the first statement in `sql`, or null when it does not
  // prepare (the connection's error message says why) or holds none.
  // `kept` (may be null) tells whether it was prepared before.
  sqlite3_stmt* take(const std::string& sql, bool* kept = nullptr);
  // Gives back what take() handed out for the same `sql`.
  void release(const std::string& sql, sqlite3_stmt* statement);
  // Finalizes what take() handed out instead of keeping it.
  static void discard(sqlite3_stmt* statement);

  sqlite3* db() const { return db_; }
  size_t idleCount() const;

 private:
  sqlite3* const db_;
  mutable Mutex mu_;
  std::unordered_multimap<std::string, sqlite3_stmt*> idle_ GUARDED_BY(mu_);
};

// Holds one statement taken from a cache and gives it back when it ends.
class CachedStatement {
 public:
  CachedStatement(SQLiteStatementCache& cache, const std::string& sql)
      : cache_(cache), sql_(sql), statement_(cache.take(sql, &kept_)) {}
  ~CachedStatement() {
    if (statement_) cache_.release(sql_, statement_);
  }
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;

  sqlite3_stmt* get() const { return statement_; }
  // Whether the statement was prepared before this use.
  bool kept() const { return kept_; }
  // Finalizes the statement now; get() is null afterwards.
  void discard() {
    SQLiteStatementCache::discard(statement_);
    statement_ = nullptr;
  }

 private:
  SQLiteStatementCache& cache_;
  const std::string& sql_;
  bool kept_ = false;
  sqlite3_stmt* statement_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_SQLITE_STATEMENT_CACHE_H_
