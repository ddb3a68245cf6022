// StrategyDatabase: the lookups of the dictionary database that the input
// strategies use, as one interface. The strategies talk to the database only
// through it, so tests can hand them a spy or a slow stand-in;
// ZEDatabaseLookups forwards every call to a ZEDatabase (the process's
// ZEDatabase::shared() for the host's strategies).
//
// Contract of every lookup (the ZEDatabase's own): an unset link, a missing
// configuration or no rows give an empty list, none or the empty text. The
// records returned belong to the caller, but a caller that changes a record
// it did not make copies it first (CodeTable::copy): a stand-in may hand out
// the same records again.
//
// Thread-safety: every operation may be called from any thread at once.
#ifndef ZANVO_ENGINE_INPUTSTRATEGY_STRATEGY_DATABASE_H_
#define ZANVO_ENGINE_INPUTSTRATEGY_STRATEGY_DATABASE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "engine/constant/code_table.h"
#include "engine/constant/engine_result.h"
#include "engine/constant/keyboard_layout.h"
#include "engine/pyData/py_string.h"

namespace zanvo {

class Double2Pinyin;
class ZEDatabase;

class StrategyDatabase {
 public:
  virtual ~StrategyDatabase() = default;

  // Words for a pinyin (or double-pinyin) key; `limit` 0 or less asks for 99.
  virtual EngineResultCT getWordsFromDB(const std::string& code, bool zPyMode, bool assistCode,
                                        int32_t limit) = 0;
  // The double-pinyin variant that mixes in words of neighbouring keys.
  virtual EngineResultCT getWordsFromDBWithCorrectionPriority(const std::string& code,
                                                              int32_t correctionLevel,
                                                              int32_t limit) = 0;
  // One predicted word a syllable longer than the key, or null.
  virtual CodeTablePtr getFutureWord(const std::string& fromCode, const PyCodeList& fullPyList) = 0;
  // Abbreviated-pinyin phrases, best first, at most 20.
  virtual CodeTableList getSuperSPFromDB(const std::string& code, const PyCodeList& fullPyList) = 0;
  // The user's words for a key, heaviest first, at most 20, marked USER.
  virtual CodeTableList getCodeTableOrderedByWeightInUserDB(const std::string& code,
                                                            const PyCodeList& fullpylist) = 0;
  // Main code-table entries of a code (exact or as a prefix).
  virtual CodeTableList getCodeTableOrderedByWeight(const std::string& fromCode, bool asPrefix) = 0;
  // Writes the main code table's code of each record's text into it
  // (code-table mode only).
  virtual void getCodeFromTable(const CodeTableList& tables) = 0;
  virtual CodeTableList getCustomCodeTableOrderedByWeight(const std::string& fromCode) = 0;
  virtual CodeTableList getEnglish(const std::string& fromCode, bool asPrefix, int32_t limit) = 0;
  virtual CodeTableList getEmoji(const std::string& pyString, const std::string& inputBuffer) = 0;
  virtual std::string getAssistWord(const std::string& fromCode) = 0;
  virtual std::string getAssistCode(const std::string& fromWord) = 0;
  // The double-pinyin translator of the current scheme, or null.
  virtual std::shared_ptr<const Double2Pinyin> d2f() = 0;
  // The key layout the typing correction assumes.
  virtual KeyboardLayout keyboardLayout() = 0;
};

// Forwards to a ZEDatabase, which must outlive it.
class ZEDatabaseLookups final : public StrategyDatabase {
 public:
  explicit ZEDatabaseLookups(ZEDatabase& database) : database_(database) {}

  // Lookups on ZEDatabase::shared().
  static std::shared_ptr<StrategyDatabase> shared();

  EngineResultCT getWordsFromDB(const std::string& code, bool zPyMode, bool assistCode,
                                int32_t limit) override;
  EngineResultCT getWordsFromDBWithCorrectionPriority(const std::string& code, int32_t correctionLevel,
                                                      int32_t limit) override;
  CodeTablePtr getFutureWord(const std::string& fromCode, const PyCodeList& fullPyList) override;
  CodeTableList getSuperSPFromDB(const std::string& code, const PyCodeList& fullPyList) override;
  CodeTableList getCodeTableOrderedByWeightInUserDB(const std::string& code,
                                                    const PyCodeList& fullpylist) override;
  CodeTableList getCodeTableOrderedByWeight(const std::string& fromCode, bool asPrefix) override;
  void getCodeFromTable(const CodeTableList& tables) override;
  CodeTableList getCustomCodeTableOrderedByWeight(const std::string& fromCode) override;
  CodeTableList getEnglish(const std::string& fromCode, bool asPrefix, int32_t limit) override;
  CodeTableList getEmoji(const std::string& pyString, const std::string& inputBuffer) override;
  std::string getAssistWord(const std::string& fromCode) override;
  std::string getAssistCode(const std::string& fromWord) override;
  std::shared_ptr<const Double2Pinyin> d2f() override;
  KeyboardLayout keyboardLayout() override;

 private:
  ZEDatabase& database_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_INPUTSTRATEGY_STRATEGY_DATABASE_H_
