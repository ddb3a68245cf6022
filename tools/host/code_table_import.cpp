/*
 * Turns tab-separated text into a SQLite database by filling a temporary copy of the template and
 * renaming it over the target. The whole text is read and split first; one transaction then takes
 * the rows and the index, and the database is closed before the rename. Errors before the row loop
 * return early, but a malformed line only ends the loop, so the rows before it are still committed
 * and moved into place while ok stays false.
 */
#include "tools/host/code_table_import.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/utils/orphaned_files.h"

namespace zanvo::host {
namespace {

using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Stmt = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// The views point into `text`, which must outlive them. A final line break adds no empty line, but
// a blank line is kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Empty fields are kept, so "甲\t" gives "甲" and "", and a blank line gives one empty field. The
// import refuses both.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string_view::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Temporary imports are "<database>.import-<pid>" (and SQLite's
// "-journal" of one).
constexpr const char* kImportSuffix = ".import-";

// A bare file name has no parent path; "." stands for the current folder so that it can still be
// scanned and opened.
std::filesystem::path folderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder;
}

// Makes the rename of a file in `folder` durable.
void syncFolder(const std::filesystem::path& folder) {
  // Best effort: a folder that cannot be opened does not turn a finished import into an error.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

ImportResult importCodeTable(const std::string& textPath, const std::string& templatePath,
                             const std::string& databasePath) {
  ImportResult result;
  std::ifstream in(textPath, std::ios::binary);
  if (!in) {
    result.error = "cannot read " + textPath;
    return result;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  // rfind with position 0 looks only at the start. Left in, the mark would become part of the
  // first entry's text.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
    result.error = textPath + ": the file starts with a byte-order mark; save it as UTF-8 without one";
    return result;
  }
  const auto lines = splitLines(text);
  if (lines.size() < 2) {
    result.error = textPath + ": not a code table (fewer than 2 lines)";
    return result;
  }

  removeOrphanedFiles(folderOf(databasePath),
                      std::filesystem::path(databasePath).filename().string() + kImportSuffix);
  // The temporary file sits beside the database because rename cannot cross file systems; the
  // process id keeps imports in different processes apart.
  const std::string temporary = databasePath + kImportSuffix + std::to_string(::getpid());
  std::error_code error;
  std::filesystem::copy_file(templatePath, temporary, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    result.error = "cannot copy " + templatePath + " to " + temporary + ": " + error.message();
    return result;
  }
  sqlite3* raw = nullptr;
  // Without the create flag, a missing file is an error instead of a new empty database.
  const int rc = sqlite3_open_v2(temporary.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // SQLite usually returns a handle even when opening fails, so it is owned before rc is checked;
  // that handle also supplies the error message.
  Db db(raw, &sqlite3_close);
  sqlite3_stmt* rawStmt = nullptr;
  if (rc != SQLITE_OK ||
      sqlite3_prepare_v2(db.get(), "insert into CodeTable values (?,?,?)", -1, &rawStmt, nullptr) != SQLITE_OK) {
    result.error = databasePath + ": " + (db ? sqlite3_errmsg(db.get()) : "cannot open");
    db.reset();
    std::filesystem::remove(temporary, error);
    return result;
  }
  Stmt insert(rawStmt, &sqlite3_finalize);

  // One transaction saves a commit for each row.
  exec(db.get(), "BEGIN");
  // Raised for every line, even one with its own weight, so the third line gets 1000003 whatever
  // the second holds.
  long weight = 1000000;
  for (size_t n = 0; n < lines.size(); ++n) {
    ++weight;
    const auto fields = splitFields(lines[n]);
    if ((fields.size() != 2 && fields.size() != 3) || fields[0].empty() || fields[1].empty()) {
      result.error = textPath + ": line " + std::to_string(n + 1) + " is malformed: \"" + std::string(lines[n]) + "\"";
      break;
    }
    const std::string weightText = fields.size() == 3 ? std::string(fields[2]) : std::to_string(weight);
    // The text has the word first and the code second, while the table's columns are Code, Table,
    // Weight, so the first two fields swap places.
    sqlite3_bind_text(insert.get(), 1, fields[1].data(), static_cast<int>(fields[1].size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.get(), 2, fields[0].data(), static_cast<int>(fields[0].size()), SQLITE_TRANSIENT);
    // The weight is bound as text; a column with INTEGER affinity stores "5" as the integer 5.
    sqlite3_bind_text(insert.get(), 3, weightText.data(), static_cast<int>(weightText.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(insert.get()) == SQLITE_DONE) ++result.rows;
    sqlite3_reset(insert.get());
  }
  if (result.error.empty()) {
    // Built after the rows, so the inserts do not have to maintain it.
    exec(db.get(), "CREATE INDEX 'CodeTable_index' ON 'CodeTable' ('Code' ASC, 'Table' ASC, 'Weight' ASC)");
  }
  const bool committed = exec(db.get(), "COMMIT");
  if (!committed && result.error.empty()) result.error = databasePath + ": " + sqlite3_errmsg(db.get());
  // The statement goes before the connection, since sqlite3_close refuses to close while a
  // statement is unfinalized.
  insert.reset();
  db.reset();
  // The rows before a malformed line are kept too (see the header).
  if (committed && ::rename(temporary.c_str(), databasePath.c_str()) == 0) {
    syncFolder(folderOf(databasePath));
  } else {
    // After a failed commit the error is already set, so only a failed rename needs a message
    // here.
    if (committed) result.error = "cannot rename " + temporary + " to " + databasePath + ": " + std::strerror(errno);
    std::filesystem::remove(temporary, error);
  }
  result.ok = result.error.empty();
  return result;
}

}  // namespace zanvo::host
