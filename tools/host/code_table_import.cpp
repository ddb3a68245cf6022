#include "tools/host/code_table_import.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace zanvo::host {
namespace {

using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Stmt = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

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

// The text of a table file, or none with `result.error` set: the file must
// be readable, start without a byte-order mark and hold 2 lines or more.
std::optional<std::string> readTable(const std::string& textPath, ImportResult& result) {
  std::ifstream in(textPath, std::ios::binary);
  if (!in) {
    result.error = "cannot read " + textPath;
    return std::nullopt;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
    result.error = textPath + ": the file starts with a byte-order mark; save it as UTF-8 without one";
    return std::nullopt;
  }
  if (splitLines(text).size() < 2) {
    result.error = textPath + ": not a code table (fewer than 2 lines)";
    return std::nullopt;
  }
  return text;
}

// A fresh copy of the template at `databasePath`, opened; none with
// `result.error` set.
Db openCopy(const std::string& templatePath, const std::string& databasePath, ImportResult& result) {
  std::error_code error;
  std::filesystem::copy_file(templatePath, databasePath, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    result.error = "cannot copy " + templatePath + " to " + databasePath + ": " + error.message();
    return Db(nullptr, &sqlite3_close);
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(databasePath.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  Db db(raw, &sqlite3_close);
  if (rc != SQLITE_OK) {
    result.error = databasePath + ": " + (db ? sqlite3_errmsg(db.get()) : "cannot open");
    return Db(nullptr, &sqlite3_close);
  }
  return db;
}

Stmt prepare(sqlite3* db, const char* sql, ImportResult& result, const std::string& databasePath) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    result.error = databasePath + ": " + sqlite3_errmsg(db);
  }
  return Stmt(raw, &sqlite3_finalize);
}

void bind(sqlite3_stmt* stmt, int index, std::string_view text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string malformed(const std::string& textPath, size_t index, std::string_view line) {
  return textPath + ": line " + std::to_string(index + 1) + " is malformed: \"" + std::string(line) + "\"";
}

size_t characterCount(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

ImportResult importCodeTable(const std::string& textPath, const std::string& templatePath,
                             const std::string& databasePath) {
  ImportResult result;
  const std::optional<std::string> text = readTable(textPath, result);
  if (!text) return result;
  const auto lines = splitLines(*text);
  Db db = openCopy(templatePath, databasePath, result);
  if (!db) return result;
  Stmt insert = prepare(db.get(), "insert into CodeTable values (?,?,?)", result, databasePath);
  if (!insert) return result;

  exec(db.get(), "BEGIN");
  long weight = 1000000;
  for (size_t n = 0; n < lines.size(); ++n) {
    ++weight;
    const auto fields = splitFields(lines[n]);
    if ((fields.size() != 2 && fields.size() != 3) || fields[0].empty() || fields[1].empty()) {
      result.error = malformed(textPath, n, lines[n]);
      break;
    }
    const std::string weightText = fields.size() == 3 ? std::string(fields[2]) : std::to_string(weight);
    bind(insert.get(), 1, fields[1]);
    bind(insert.get(), 2, fields[0]);
    bind(insert.get(), 3, weightText);
    if (sqlite3_step(insert.get()) == SQLITE_DONE) ++result.rows;
    sqlite3_reset(insert.get());
  }
  if (result.error.empty()) {
    exec(db.get(), "CREATE INDEX 'CodeTable_index' ON 'CodeTable' ('Code' ASC, 'Table' ASC, 'Weight' ASC)");
  }
  if (!exec(db.get(), "COMMIT") && result.error.empty()) result.error = databasePath + ": " + sqlite3_errmsg(db.get());
  result.ok = result.error.empty();
  return result;
}

ImportResult importAssistTable(const std::string& textPath, const std::string& templatePath,
                               const std::string& databasePath) {
  ImportResult result;
  const std::optional<std::string> text = readTable(textPath, result);
  if (!text) return result;
  const auto lines = splitLines(*text);

  // text -> its assist code; code -> its texts, run together in file order.
  std::map<std::string_view, std::string_view> codeOf;
  std::vector<std::string_view> codes;
  std::map<std::string_view, std::string> textsOf;
  for (size_t n = 0; n < lines.size(); ++n) {
    const auto fields = splitFields(lines[n]);
    if (fields.size() != 2 || fields[0].empty() || fields[1].empty()) {
      result.error = malformed(textPath, n, lines[n]);
      return result;
    }
    const auto [at, isNew] = codeOf.emplace(fields[0], fields[1]);
    // A one-key code does not replace a code the text has.
    if (!isNew && characterCount(fields[1]) != 1) at->second = fields[1];
    auto [texts, newCode] = textsOf.emplace(fields[1], std::string());
    if (newCode) codes.push_back(fields[1]);
    texts->second.append(fields[0]);
  }

  Db db = openCopy(templatePath, databasePath, result);
  if (!db) return result;
  Stmt byText = prepare(db.get(), "insert into TableCode values (?,?,?)", result, databasePath);
  Stmt byCode = prepare(db.get(), "insert into CodeTable values (?,?,?)", result, databasePath);
  if (!byText || !byCode) return result;
  const auto write = [&](sqlite3_stmt* stmt, std::string_view first, std::string_view second) {
    bind(stmt, 1, first);
    bind(stmt, 2, second);
    sqlite3_bind_int(stmt, 3, 0);
    if (sqlite3_step(stmt) == SQLITE_DONE) ++result.rows;
    sqlite3_reset(stmt);
  };
  exec(db.get(), "BEGIN");
  for (const auto& [text, code] : codeOf) write(byText.get(), text, code);
  bool committed = exec(db.get(), "COMMIT");
  exec(db.get(), "BEGIN");
  for (std::string_view code : codes) write(byCode.get(), code, textsOf[code]);
  committed = exec(db.get(), "COMMIT") && committed;
  if (!committed) result.error = databasePath + ": " + sqlite3_errmsg(db.get());
  result.ok = result.error.empty();
  return result;
}

}  // namespace zanvo::host
