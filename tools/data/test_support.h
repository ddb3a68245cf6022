// Helpers for the data-build tests.
#ifndef ZANVO_TOOLS_DATA_TEST_SUPPORT_H_
#define ZANVO_TOOLS_DATA_TEST_SUPPORT_H_

#include <sqlite3.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zanvo::data::testing {

// The rows of `sql` on the database at `path`, every column as text ("" for
// NULL). A failure to open or prepare fails the test and gives no rows.
inline std::vector<std::vector<std::string>> queryRows(const std::string& path,
                                                       const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* text = sqlite3_column_text(stmt, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
      rows.push_back(std::move(row));
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

}  // namespace zanvo::data::testing

#endif  // ZANVO_TOOLS_DATA_TEST_SUPPORT_H_
