#include "tools/data/sqlite_output.h"

#include <filesystem>
#include <stdexcept>

namespace zanvo::data {
namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error("sqlite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

SqliteOutput::Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) fail(db, sql);
}

SqliteOutput::Statement::~Statement() { sqlite3_finalize(stmt_); }

SqliteOutput::Statement& SqliteOutput::Statement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

SqliteOutput::Statement& SqliteOutput::Statement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

void SqliteOutput::Statement::run() {
  if (sqlite3_step(stmt_) != SQLITE_DONE) fail(db_, sqlite3_sql(stmt_));
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

SqliteOutput::SqliteOutput(std::string path) : path_(std::move(path)), tmpPath_(path_ + ".tmp") {
  std::filesystem::remove(tmpPath_);
  if (sqlite3_open_v2(tmpPath_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("sqlite: cannot create " + tmpPath_ + ": " + why);
  }
  exec("PRAGMA journal_mode=OFF");
  exec("PRAGMA synchronous=OFF");
  exec("BEGIN");
}

SqliteOutput::~SqliteOutput() {
  if (db_) {
    sqlite3_close(db_);
    std::filesystem::remove(tmpPath_);
  }
}

void SqliteOutput::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string why = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + sql + ": " + why);
  }
}

void SqliteOutput::finish(int userVersion) {
  exec("COMMIT");
  exec("PRAGMA user_version=" + std::to_string(userVersion));
  if (sqlite3_close(db_) != SQLITE_OK) fail(db_, "close");
  db_ = nullptr;
  std::filesystem::rename(tmpPath_, path_);
}

}  // namespace zanvo::data
