/*
 * Hands every dictionary lookup of the strategies on to one ZEDatabase and returns its answer as
 * it comes. Nothing is cached, checked or changed on the way, so limits, empty results and locking
 * are the database's concern. The shared instance is bound to the process-wide database, while
 * other instances use whichever database they were built with.
 */
#include "engine/inputstrategy/strategy_database.h"

#include "engine/database/ze_database.h"

namespace zanvo {

// The static is built on the first call, and C++ makes that initialisation safe when several
// threads arrive at once. Later calls return the same object, which holds a reference to the
// database and does not own it.
std::shared_ptr<StrategyDatabase> ZEDatabaseLookups::shared() {
  static const auto lookups = std::make_shared<ZEDatabaseLookups>(ZEDatabase::shared());
  return lookups;
}

EngineResultCT ZEDatabaseLookups::getWordsFromDB(const std::string& code, bool zPyMode, bool assistCode,
                                                 int32_t limit) {
  return database_.getWordsFromDB(code, zPyMode, assistCode, limit);
}

EngineResultCT ZEDatabaseLookups::getWordsFromDBWithCorrectionPriority(const std::string& code,
                                                                       int32_t correctionLevel, int32_t limit) {
  return database_.getWordsFromDBWithCorrectionPriority(code, correctionLevel, limit);
}

CodeTablePtr ZEDatabaseLookups::getFutureWord(const std::string& fromCode, const PyCodeList& fullPyList) {
  return database_.getFutureWord(fromCode, fullPyList);
}

CodeTableList ZEDatabaseLookups::getSuperSPFromDB(const std::string& code, const PyCodeList& fullPyList) {
  return database_.getSuperSPFromDB(code, fullPyList);
}

CodeTableList ZEDatabaseLookups::getCodeTableOrderedByWeightInUserDB(const std::string& code,
                                                                     const PyCodeList& fullpylist) {
  return database_.getCodeTableOrderedByWeightInUserDB(code, fullpylist);
}

CodeTableList ZEDatabaseLookups::getCodeTableOrderedByWeight(const std::string& fromCode, bool asPrefix) {
  return database_.getCodeTableOrderedByWeight(fromCode, asPrefix);
}

// The answer comes back through the records the pointers refer to; the list itself is const and
// keeps its length and order.
void ZEDatabaseLookups::getCodeFromTable(const CodeTableList& tables) { database_.getCodeFromTable(tables); }

CodeTableList ZEDatabaseLookups::getCustomCodeTableOrderedByWeight(const std::string& fromCode) {
  return database_.getCustomCodeTableOrderedByWeight(fromCode);
}

CodeTableList ZEDatabaseLookups::getEnglish(const std::string& fromCode, bool asPrefix, int32_t limit) {
  return database_.getEnglish(fromCode, asPrefix, limit);
}

CodeTableList ZEDatabaseLookups::getEmoji(const std::string& pyString, const std::string& inputBuffer) {
  return database_.getEmoji(pyString, inputBuffer);
}

std::string ZEDatabaseLookups::getAssistWord(const std::string& fromCode) {
  return database_.getAssistWord(fromCode);
}

std::string ZEDatabaseLookups::getAssistCode(const std::string& fromWord) {
  return database_.getAssistCode(fromWord);
}

// The shared pointer keeps the translator alive for as long as the caller holds it.
std::shared_ptr<const Double2Pinyin> ZEDatabaseLookups::d2f() { return database_.d2f(); }

KeyboardLayout ZEDatabaseLookups::keyboardLayout() { return database_.keyboardLayout(); }

}  // namespace zanvo
