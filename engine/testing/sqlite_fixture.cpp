/*
 * Runs SQL on a file over a connection opened for that call and closed by the guard object on the
 * way out, so the fixture holds no file open between a test's steps. The folder class supplies the
 * paths that such calls work on.
 */
#include "engine/testing/sqlite_fixture.h"

#include <sqlite3.h>

#include <stdexcept>

namespace zanvo::testing {
namespace {

struct Db {
  explicit Db(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
      // SQLite hands out a handle even when the open fails, and the message must be copied before
      // the close frees it. A constructor that throws gets no destructor call, so the close
      // happens here.
      std::string why = sqlite3_errmsg(db);
      sqlite3_close(db);
      throw std::runtime_error("cannot open " + file.string() + ": " + why);
    }
  }
  ~Db() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

}  // namespace

void runSql(const std::filesystem::path& file, const std::vector<std::string>& statements) {
  // SQLite creates a missing file but not its folder.
  std::filesystem::create_directories(file.parent_path());
  Db db(file);
  for (const std::string& sql : statements) {
    char* error = nullptr;
    // Without a BEGIN among the statements each one commits by itself: when the third fails, the
    // first two stay in the file.
    if (sqlite3_exec(db.db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string why = error ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error(sql + ": " + why);
    }
  }
}

Rows queryRows(const std::filesystem::path& file, const std::string& sql) {
  Db db(file);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.db));
  }
  Rows rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const unsigned char* text = sqlite3_column_text(statement, i);
      // SQLite converts numbers to text: an integer 1 reads as "1", a REAL 1 as "1.0".
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return rows;
}

DataFolders::DataFolders()
    : dataEnv_("XDG_DATA_HOME", dataHome_.path().string()),
      resourceEnv_("ZANVO_RESOURCES", resources_.path().string()) {}

// Only forms the path; runSql() creates the ZanvoMac3 folder when it first writes there.
std::filesystem::path DataFolders::dataFile(const std::string& name) const {
  return dataHome_.path() / "ZanvoMac3" / name;
}

std::filesystem::path DataFolders::resourceFile(const std::string& name) const {
  return resources_.path() / name;
}

}  // namespace zanvo::testing
