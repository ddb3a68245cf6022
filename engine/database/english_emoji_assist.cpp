// English words (english.db and the spell checker), emoji (emoji.db) and
// assist codes (assist.database).
//
//   english.db       CodeTable("Table" the word as shown, "Code" its lower-case
//                    key, "Weight" lower first); Transition(key, value)
//   emoji.db         Emoji(key, value: emoji joined by "|")
//   assist.database  CodeTable(Code, Table, ...) and TableCode(Table, Code, ...)
#include <unordered_set>

#include "engine/database/db_text.h"
#include "engine/database/ze_database.h"
#include "engine/extension/english_spelling.h"
#include "engine/utils/string_pool.h"

namespace zanvo {
namespace {

// Weights in english.db sort lower first, so this large value marks a completion as a late choice.
// Nothing here sorts by it: getEnglish puts rows before completions by the order in which it
// merges them.
constexpr int32_t kCompletionWeight = 999999;

// Whether the whole text is a laugh: (ha)+h?
bool isLaugh(std::string_view key) {
  // An odd length is a laugh only with a closing h, which is dropped before the pairs are checked:
  // "hah" becomes "ha", while "aha" fails here. A lone "h" becomes empty and is refused below.
  if (key.size() % 2 == 1) {
    if (key.back() != 'h') return false;
    key.remove_suffix(1);
  }
  if (key.empty()) return false;
  for (size_t i = 0; i < key.size(); i += 2) {
    if (key[i] != 'h' || key[i + 1] != 'a') return false;
  }
  return true;
}

// Joins the first column of the rows still ahead of the cursor. NULL values add neither text nor
// separator. The flag, not joined.empty(), decides on the separator, so an empty first value is
// still followed by one.
std::string joinColumn(SQLiteCursor& cursor, std::string_view separator) {
  std::string joined;
  bool first = true;
  while (cursor.moveToNext()) {
    auto value = cursor.getString(0);
    if (!value) continue;
    if (!first) joined += separator;
    joined += *value;
    first = false;
  }
  return joined;
}

}  // namespace

CodeTableList ZEDatabase::getEnglish(const std::string& fromCode, bool asPrefix, int32_t limit) {
  auto c = config();
  if (!c) return {};
  std::string mask = c->maskKey();
  // Searching for an empty string succeeds at position 0, which would block every key, so an unset
  // mask is replaced by text that typed codes are not expected to contain. The search below uses
  // the code as typed, before lower-casing.
  if (mask.empty()) mask = "<no mask key used>";
  if (!c->mixEnglishInput() || fromCode.find(mask) != std::string::npos) return {};
  const std::string key = asciiLower(fromCode);
  if (isLaugh(key)) return {};

  // A key never waits for the completion index (built at start, after the
  // dictionaries' links).
  CodeTableList completions;
  for (const std::string& word : getReadyCompletions4En(key)) {
    completions.push_back(makeCodeTable(word, word, kCompletionWeight, false, {FromType::ENGLISH}));
  }

  CodeTableList rows;
  if (Link db = link(&Links::english)) {
    std::unique_ptr<SQLiteCursor> cursor;
    if (asPrefix) {
      // The half-open range takes the key itself and the codes that extend it, up to the suffix
      // bound.
      cursor = db->rawQuery(
          "SELECT \"Table\",\"Code\",\"Weight\" FROM CodeTable WHERE Code >= ? and Code < ? ORDER "
          "BY Weight limit ?",
          {key, key + std::string(StringPool::SUFFIX_Z_LONG), limit});
    } else {
      cursor = db->rawQuery(
          "SELECT \"Table\",\"Code\",\"Weight\" FROM CodeTable WHERE Code=? ORDER BY Weight limit "
          "?",
          {key, limit});
    }
    while (cursor && cursor->moveToNext()) {
      auto table = cursor->getString(0);
      auto code = cursor->getString(1);
      if (!table || !code) continue;
      rows.push_back(makeCodeTable(*code, *table, cursor->getInt(2), false, {FromType::ENGLISH}));
    }
  }

  // An exact lookup never mixes its sources: rows win, and only without them does the first
  // completion stand in.
  if (!asPrefix) {
    if (!rows.empty()) return rows;
    if (!completions.empty()) return {completions.front()};
    return {};
  }
  if (limit == 1 && rows.empty() && !completions.empty()) return {completions.front()};
  // SQLite reads a negative limit as no limit. Such a limit also makes this test true, so -1
  // returns all matching rows and no completions. The limit bounds the rows, not the merged list.
  if (static_cast<int64_t>(rows.size()) >= limit) return rows;
  std::unordered_set<std::string> seen;
  CodeTableList merged;
  for (auto* list : {&rows, &completions}) {
    for (auto& word : *list) {
      // Duplicates are judged by the shown text, case included, so "Help" and "help" both stay.
      // Rows come first, so a word found in both sources keeps its row's weight and code.
      if (seen.insert(word->table).second) merged.push_back(word);
    }
  }
  return merged;
}

CodeTableList ZEDatabase::getEmoji(const std::string& pyString, const std::string& inputBuffer) {
  if (pyString.empty()) return {};
  Link db = link(&Links::emoji);
  if (!db) return {};
  auto cursor = db->rawQuery("select \"value\" from Emoji where \"key\"=? limit 1", {pyString});
  if (!cursor || !cursor->moveToFirst()) return {};
  auto value = cursor->getString(0);
  if (!value) return {};
  CodeTableList emoji;
  // Empty pieces become candidates too: "😢|" gives two, the second with empty text.
  for (std::string& piece : splitKeepingEmpty(*value, '|')) {
    emoji.push_back(makeCodeTable(inputBuffer, std::move(piece), 0, false, {FromType::EMOJI}));
  }
  return emoji;
}

std::string ZEDatabase::getAssistWord(const std::string& fromCode) {
  Link db = link(&Links::assist);
  if (!db) return "";
  auto cursor = db->rawQuery("SELECT \"Table\" FROM CodeTable WHERE Code=?", {fromCode});
  return cursor ? joinColumn(*cursor, "") : "";
}

std::string ZEDatabase::getAssistCode(const std::string& fromWord) {
  Link db = link(&Links::assist);
  if (!db) return "";
  auto cursor = db->rawQuery("SELECT \"Code\" FROM TableCode WHERE \"Table\"=?", {fromWord});
  return cursor ? joinColumn(*cursor, ", ") : "";
}

}  // namespace zanvo
