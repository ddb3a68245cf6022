// One-row lookups whose value holds several answers:
//   smartHint.db  Hint("key" lower case, "value" joined by "|")
//   english.db    Transition("key" lower case, "value" joined by "|")
//   nine-key      CodeTable("Code" digits, "Table" words joined by "_"), the
//                 file the host links as t9dictQueue
#include "engine/database/db_text.h"
#include "engine/database/ze_database.h"

namespace zanvo {
namespace {

// The value of the first row, or none (a NULL value counts as no row).
std::optional<std::string> firstValue(const std::shared_ptr<SQLiteClient>& db,
                                      const std::string& sql, const std::string& key, int column) {
  if (!db) return std::nullopt;
  auto cursor = db->rawQuery(sql, {key});
  if (!cursor || !cursor->moveToFirst()) return std::nullopt;
  return cursor->getString(column);
}

}  // namespace

std::vector<std::string> ZEDatabase::getSmartHint(const std::string& key) {
  auto value = firstValue(link(&Links::smartHint),
                          "select \"value\" from Hint where \"key\"=? limit 1", asciiLower(key), 0);
  if (!value) return {};
  return splitKeepingEmpty(*value, '|');
}

CodeTableList ZEDatabase::getTransitionEn(const std::string& enStr) {
  auto value =
      firstValue(link(&Links::english), "select \"value\" from Transition where \"key\"=? limit 1",
                 asciiLower(enStr), 0);
  if (!value) return {};
  CodeTableList words;
  for (std::string& word : splitKeepingEmpty(*value, '|')) {
    words.push_back(makeCodeTable("", std::move(word), 1, false, {FromType::ENGLISH_THINK}));
  }
  return words;
}

CodeTableList ZEDatabase::getWordsFromT9Dict(const std::string& digits) {
  auto value = firstValue(link(&Links::t9dict),
                          "SELECT \"Code\",\"Table\" FROM CodeTable WHERE Code=?", digits, 1);
  if (!value) return {};
  CodeTableList words;
  for (std::string& word : splitKeepingEmpty(*value, '_')) {
    words.push_back(makeCodeTable(digits, std::move(word), 0, false, {FromType::MAIN}));
  }
  return words;
}

}  // namespace zanvo
