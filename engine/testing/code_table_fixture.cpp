#include "engine/testing/code_table_fixture.h"

#include <sqlite3.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/testing/sqlite_fixture.h"

namespace zanvo::testing {
namespace {

constexpr long kFirstDefaultWeight = 1000000;

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    out.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  out.push_back(line.substr(start));
  return out;
}

}  // namespace

size_t importCodeTable(const std::filesystem::path& text, const std::filesystem::path& database) {
  std::ifstream in(text);
  if (!in) throw std::runtime_error("cannot read " + text.string());
  runSql(database, {"CREATE TABLE IF NOT EXISTS CodeTable(\"Code\" TEXT NOT NULL, \"Table\" TEXT NOT NULL, "
                    "\"Weight\" INTEGER NOT NULL DEFAULT 0)"});

  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + database.string());
  }
  sqlite3_stmt* insert = nullptr;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(db, "insert into CodeTable values (?,?,?)", -1, &insert, nullptr);
  size_t rows = 0;
  long lineNumber = 0;
  std::string line;
  std::string failure;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> f = fields(line);
    if ((f.size() != 2 && f.size() != 3) || f[0].empty() || f[1].empty()) {
      failure = "line " + std::to_string(lineNumber) + " of " + text.string() + " is malformed";
      break;
    }
    const std::string weight = f.size() == 3 ? f[2] : std::to_string(kFirstDefaultWeight + lineNumber);
    sqlite3_bind_text(insert, 1, f[1].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, f[0].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, weight.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) {
      failure = std::string("insert failed: ") + sqlite3_errmsg(db);
      break;
    }
    sqlite3_reset(insert);
    ++rows;
  }
  sqlite3_finalize(insert);
  if (failure.empty()) {
    sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS CodeTable_index ON CodeTable(Code, \"Table\", Weight)", nullptr,
                 nullptr, nullptr);
  }
  sqlite3_exec(db, failure.empty() ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  if (!failure.empty()) throw std::runtime_error(failure);
  return rows;
}

}  // namespace zanvo::testing
