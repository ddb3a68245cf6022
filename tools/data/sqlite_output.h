// Writing a new SQLite file for the shipped data.
//
// The file is built under a temporary name in one transaction, without a
// journal, and renamed into place by finish(), so that a failed build never
// leaves a database behind that looks complete. Not thread-safe.
#ifndef ZANVO_TOOLS_DATA_SQLITE_OUTPUT_H_
#define ZANVO_TOOLS_DATA_SQLITE_OUTPUT_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace zanvo::data {

class SqliteOutput {
 public:
  // One prepared statement; bind by 1-based index, then run().
  class Statement {
   public:
    Statement(sqlite3* db, const std::string& sql);
    ~Statement();
    Statement(Statement&& other) noexcept
        : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, int64_t value);
    // Executes once and resets the statement with its bindings cleared.
    void run();

   private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
  };

  explicit SqliteOutput(std::string path);
  ~SqliteOutput();
  SqliteOutput(const SqliteOutput&) = delete;
  SqliteOutput& operator=(const SqliteOutput&) = delete;

  void exec(const std::string& sql);
  Statement prepare(const std::string& sql) { return Statement(db_, sql); }
  // Commits, sets the schema's user_version, closes and moves the file to
  // its final path. Every Statement must be gone by then.
  void finish(int userVersion = 0);

 private:
  std::string path_;
  std::string tmpPath_;
  sqlite3* db_ = nullptr;
};

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_SQLITE_OUTPUT_H_
