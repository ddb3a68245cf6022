/*
 * Stands in for the strategy database with answers looked up in maps. Each operation here first
 * passes through enter(), which logs the call and, if the test set a hold for that name, blocks
 * until the gate opens; only then does it look up its answer. The log and the release counts share
 * one mutex, while the maps are read without it and so must not change during a run. The query
 * methods search the logged text, so the argument format built in each operation is what tests
 * match against.
 */
#include "engine/testing/fake_strategy_database.h"

#include <algorithm>

namespace zanvo::testing {
namespace {

const char* flag(bool b) { return b ? "true" : "false"; }

std::string spelled(const PyCodeList& list) { return joinToString(PyString::pyList2s(list)); }

// A missing key gives an empty value of the map's type, such as an empty list or string. It uses
// find, not operator[], so that a lookup never inserts and concurrent calls only read the map.
template <class Map>
auto answer(const Map& map, const std::string& key) -> typename Map::mapped_type {
  auto it = map.find(key);
  return it == map.end() ? typename Map::mapped_type{} : it->second;
}

// Keeps the first `limit` records: five records with limit 3 become three, limit 0 gives none, and
// a negative limit cuts nothing. The list is taken by value, so the one stored in the map keeps
// its length.
CodeTableList firstN(CodeTableList list, int32_t limit) {
  if (limit >= 0 && list.size() > static_cast<size_t>(limit)) list.resize(static_cast<size_t>(limit));
  return list;
}

}  // namespace

CodeTableList records(std::initializer_list<std::string> texts, FromSet from) {
  CodeTableList out;
  for (const std::string& text : texts) out.push_back(makeCodeTable("", text, 0, false, from));
  return out;
}

EngineResultCT words(std::initializer_list<std::string> texts, std::vector<std::string> split) {
  EngineResultCT result;
  result.candidates = records(texts);
  result.splitPinyin = std::move(split);
  return result;
}

std::vector<std::string> texts(const CodeTableList& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const CodeTablePtr& ct : list) out.push_back(ct->table);
  return out;
}

// The call is logged before the wait, so a test can see that a held operation has begun. The lock
// is dropped in between: keeping it while waiting would block other operations and calls() until
// the gate opened.
void FakeStrategyDatabase::enter(const std::string& name, const std::string& arguments) {
  {
    MutexLock lock(mu_);
    calls_.push_back(name + "(" + arguments + ")");
  }
  auto it = holds.find(name);
  if (it == holds.end()) return;
  it->second->wait();
  MutexLock lock(mu_);
  // Reached only by operations with a hold, once their gate is open.
  ++released_[name];
}

// Stays 0 for an operation without a hold, however often it was called.
int FakeStrategyDatabase::released(std::string_view name) const {
  MutexLock lock(mu_);
  auto it = released_.find(std::string(name));
  return it == released_.end() ? 0 : it->second;
}

std::vector<std::string> FakeStrategyDatabase::calls() const {
  MutexLock lock(mu_);
  return calls_;
}

bool FakeStrategyDatabase::called(std::string_view call) const {
  MutexLock lock(mu_);
  return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
}

bool FakeStrategyDatabase::calledWithPrefix(std::string_view prefix) const {
  MutexLock lock(mu_);
  return std::any_of(calls_.begin(), calls_.end(), [&](const std::string& c) { return c.starts_with(prefix); });
}

int FakeStrategyDatabase::count(std::string_view name) const {
  MutexLock lock(mu_);
  // The "(" ends the name, so counting getWordsFromDB leaves out
  // getWordsFromDBWithCorrectionPriority.
  const std::string prefix = std::string(name) + "(";
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [&](const std::string& c) { return c.starts_with(prefix); }));
}

// Clears the log only; the counts behind released() go on.
void FakeStrategyDatabase::clearCalls() {
  MutexLock lock(mu_);
  calls_.clear();
}

EngineResultCT FakeStrategyDatabase::getWordsFromDB(const std::string& code, bool zPyMode, bool assistCode,
                                                    int32_t limit) {
  enter("getWordsFromDB", code + "," + flag(zPyMode) + "," + flag(assistCode) + "," + std::to_string(limit));
  EngineResultCT result = answer(wordsByCode, code);
  // A limit of 0 or less, or any assist-code lookup, is cut at 99: limit 30 gives at most 30
  // records, but 99 with assistCode set. The log keeps the limit as it was passed.
  result.candidates = firstN(std::move(result.candidates), limit <= 0 || assistCode ? 99 : limit);
  return result;
}

EngineResultCT FakeStrategyDatabase::getWordsFromDBWithCorrectionPriority(const std::string& code,
                                                                          int32_t correctionLevel, int32_t limit) {
  enter("getWordsFromDBWithCorrectionPriority",
        code + "," + std::to_string(correctionLevel) + "," + std::to_string(limit));
  EngineResultCT result = answer(wordsByCode, code);
  // Here the limit is used as passed, so 0 gives no candidates and a negative one gives them all,
  // unlike in getWordsFromDB.
  result.candidates = firstN(std::move(result.candidates), limit);
  return result;
}

CodeTablePtr FakeStrategyDatabase::getFutureWord(const std::string& fromCode, const PyCodeList& fullPyList) {
  enter("getFutureWord", fromCode + "," + spelled(fullPyList));
  return answer(futureWords, fromCode);
}

CodeTableList FakeStrategyDatabase::getSuperSPFromDB(const std::string& code, const PyCodeList& fullPyList) {
  enter("getSuperSPFromDB", code + "," + spelled(fullPyList));
  return answer(superSP, code);
}

CodeTableList FakeStrategyDatabase::getCodeTableOrderedByWeightInUserDB(const std::string& code,
                                                                        const PyCodeList& fullpylist) {
  enter("getCodeTableOrderedByWeightInUserDB", code + "," + spelled(fullpylist));
  return answer(userWords, code);
}

CodeTableList FakeStrategyDatabase::getCodeTableOrderedByWeight(const std::string& fromCode, bool asPrefix) {
  enter("getCodeTableOrderedByWeight", fromCode + "," + flag(asPrefix));
  return answer(asPrefix ? codeTablePrefix : codeTable, fromCode);
}

// Writes the codes into the caller's records in place. A text missing from codeOfText leaves its
// record's code as it was.
void FakeStrategyDatabase::getCodeFromTable(const CodeTableList& tables) {
  enter("getCodeFromTable", std::to_string(tables.size()));
  for (const CodeTablePtr& ct : tables) {
    auto it = codeOfText.find(ct->table);
    if (it != codeOfText.end()) ct->code = it->second;
  }
}

CodeTableList FakeStrategyDatabase::getCustomCodeTableOrderedByWeight(const std::string& fromCode) {
  enter("getCustomCodeTableOrderedByWeight", fromCode);
  return answer(custom, fromCode);
}

CodeTableList FakeStrategyDatabase::getEnglish(const std::string& fromCode, bool asPrefix, int32_t limit) {
  enter("getEnglish", fromCode + "," + flag(asPrefix) + "," + std::to_string(limit));
  // The limit applies to exact matches too; 0 gives none and a negative limit gives all.
  return firstN(answer(asPrefix ? englishPrefix : englishExact, fromCode), limit);
}

// Only pyString selects the answer; inputBuffer is just logged.
CodeTableList FakeStrategyDatabase::getEmoji(const std::string& pyString, const std::string& inputBuffer) {
  enter("getEmoji", pyString + "," + inputBuffer);
  return answer(emoji, pyString);
}

std::string FakeStrategyDatabase::getAssistWord(const std::string& fromCode) {
  enter("getAssistWord", fromCode);
  return answer(assistWords, fromCode);
}

std::string FakeStrategyDatabase::getAssistCode(const std::string& fromWord) {
  enter("getAssistCode", fromWord);
  return answer(assistCodes, fromWord);
}

// Logged as "d2f()". The result is null unless the test has set translator.
std::shared_ptr<const Double2Pinyin> FakeStrategyDatabase::d2f() {
  enter("d2f", "");
  return translator;
}

}  // namespace zanvo::testing
