// Lookups in the main code table (mainCodeTable.database) and the custom
// phrases (custom.db). Both files have the table
//   CodeTable("Code" VARCHAR NOT NULL, "Table" VARCHAR NOT NULL,
//             "Weight" INTEGER NOT NULL DEFAULT 0, ...)
// written by the settings program; a lower Weight ranks first.
#include <cmath>
#include <unordered_set>

#include "engine/database/db_text.h"
#include "engine/database/ze_database.h"
#include "engine/extension/visual_length.h"
#include "engine/shortcut/datetime_macro.h"
#include "engine/utils/string_pool.h"

namespace zanvo {
namespace {

// How a code is compared: "=" or, when it holds the mask key or "_", " like "
// with the mask key turned into "_", the single-character wildcard. A typed
// "%" or backslash is escaped: only "_" and the mask key are wildcards.
struct CodeMatch {
  std::string code;
  bool pattern = false;
};

constexpr const char* kLike = " like ? ESCAPE '\\'";

CodeMatch matchFor(const std::string& fromCode, const std::string& maskKey) {
  const bool hasMask = !maskKey.empty() && fromCode.find(maskKey) != std::string::npos;
  if (!hasMask && fromCode.find('_') == std::string::npos) return {fromCode, false};
  std::string code;
  for (size_t at = 0; at < fromCode.size();) {
    if (!maskKey.empty() && fromCode.compare(at, maskKey.size(), maskKey) == 0) {
      code += '_';
      at += maskKey.size();
      continue;
    }
    if (fromCode[at] == '%' || fromCode[at] == '\\') code += '\\';
    code += fromCode[at++];
  }
  return {code, true};
}

}  // namespace

CodeTableList ZEDatabase::getCodeTableOrderedByWeight(const std::string& fromCode, bool asPrefix) {
  auto c = config();
  if (!c) return {};
  const CodeMatch match = matchFor(fromCode, c->maskKey());
  const bool onlyCharacters = match.pattern && c->maskOnlyCharacter();
  Link db = link(&Links::mainCodeTable);
  if (!db) return {};
  std::unique_ptr<SQLiteCursor> cursor;
  if (match.pattern || !asPrefix) {
    cursor = db->rawQuery(std::string("SELECT \"Code\",\"Table\" FROM CodeTable WHERE Code") +
                              (match.pattern ? kLike : "=?") + " ORDER BY Weight limit 200",
                          {match.code});
  } else {
    cursor = db->rawQuery(
        "SELECT \"Code\",\"Table\" FROM CodeTable WHERE Code >= ? and Code < ? ORDER BY Weight "
        "limit 200",
        {match.code, match.code + std::string(StringPool::SUFFIX_Z)});
  }
  if (!cursor) return {};
  CodeTableList entries;
  while (cursor->moveToNext()) {
    auto code = cursor->getString(0);
    auto text = cursor->getString(1);
    if (!code || !text) continue;
    auto entry = makeCodeTable(*code, *text, 0, false, {FromType::MAIN});
    entry->checkPanelWords();
    if (onlyCharacters && visualLength(entry->table) != 1) continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

void ZEDatabase::getCodeFromTable(const CodeTableList& tables) {
  auto c = config();
  if (!c || !c->isCodeTableModeOn()) return;
  Link db = link(&Links::mainCodeTable);
  if (!db) return;
  // The texts are bound, one parameter each.
  std::vector<SQLiteArg> texts;
  std::unordered_set<std::string> seen;
  std::string placeholders;
  for (const auto& record : tables) {
    if (!record || !seen.insert(record->table).second) continue;
    placeholders += placeholders.empty() ? "?" : ",?";
    texts.emplace_back(record->table);
  }
  if (texts.empty()) return;
  auto cursor = db->rawQuery("SELECT \"Code\",\"Table\" FROM CodeTable WHERE \"Table\" in (" +
                                 placeholders + ") ORDER BY Weight",
                             texts);
  if (!cursor) return;
  // Rows come lightest first, so the heaviest code of a text is written last.
  while (cursor->moveToNext()) {
    auto code = cursor->getString(0);
    auto text = cursor->getString(1);
    if (!code || !text) continue;
    for (const auto& record : tables) {
      if (record && record->table == *text) {
        record->code = *code;
        break;
      }
    }
  }
}

CodeTableList ZEDatabase::getCustomCodeTableOrderedByWeight(const std::string& fromCode) {
  auto c = config();
  if (!c) return {};
  Link db = link(&Links::custom);
  if (!db) return {};
  const CodeMatch match = matchFor(fromCode, c->maskKey());
  auto cursor = db->rawQuery(std::string("SELECT \"Code\",\"Table\",\"Weight\" FROM CodeTable "
                                         "WHERE Code") +
                                 (match.pattern ? kLike : "=?"),
                             {match.code});
  if (!cursor) return {};
  CodeTableList phrases;
  while (cursor->moveToNext()) {
    auto code = cursor->getString(0);
    auto text = cursor->getString(1);
    if (!code || !text) continue;
    auto phrase = makeCodeTable(*code, *text, 0, false, {FromType::CUSTOM});
    phrase->checkPanelWords();
    if (phrase->table.find('#') != std::string::npos) {
      phrase->table = withDatetimeMacro(phrase->table);
    }
    phrase->weight = roundHalfUp(cursor->getDouble(2));
    phrases.push_back(std::move(phrase));
  }
  return phrases;
}

}  // namespace zanvo
