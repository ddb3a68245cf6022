/*
 * Moves prepared statements between a multimap of idle ones and their holders. Taking removes the
 * entry under the lock, so being absent from the map is what makes a statement exclusive to its
 * holder. Preparing, resetting and finalizing run without the mutex, so slow SQLite work does not
 * keep other threads from the map.
 */
#include "engine/utils/sqlite_statement_cache.h"

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace zanvo {

SQLiteStatementCache::~SQLiteStatementCache() {
  for (auto& [sql, statement] : idle_) sqlite3_finalize(statement);
}

sqlite3_stmt* SQLiteStatementCache::take(const std::string& sql, bool* kept) {
  if (kept) *kept = false;
  {
    MutexLock lock(mu_);
    if (auto it = idle_.find(sql); it != idle_.end()) {
      sqlite3_stmt* statement = it->second;
      idle_.erase(it);
      if (kept) *kept = true;
      return statement;
    }
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  return statement;
}

void SQLiteStatementCache::release(const std::string& sql, sqlite3_stmt* statement) {
  // Ends the statement's read transaction before anyone waits for it.
  sqlite3_reset(statement);
  // A reset keeps the bound values, so without this the next holder would inherit them.
  sqlite3_clear_bindings(statement);
  std::vector<sqlite3_stmt*> dropped;
  {
    MutexLock lock(mu_);
    // With 64 idle, the next release moves all 64 out and keeps only its own statement.
    if (idle_.size() >= kMaxIdle) {
      dropped.reserve(idle_.size());
      for (auto& [text, s] : idle_) dropped.push_back(s);
      idle_.clear();
    }
    idle_.emplace(sql, statement);
  }
  for (sqlite3_stmt* s : dropped) sqlite3_finalize(s);
}

void SQLiteStatementCache::discard(sqlite3_stmt* statement) { sqlite3_finalize(statement); }

size_t SQLiteStatementCache::idleCount() const {
  MutexLock lock(mu_);
  return idle_.size();
}

}  // namespace zanvo
