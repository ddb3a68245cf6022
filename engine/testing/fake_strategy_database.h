// FakeStrategyDatabase: a StrategyDatabase for strategy tests. It answers
// from maps the test fills before the strategy runs, logs every call, and
// can hold chosen operations back until a gate opens (to make a lookup late,
// see late_parts.h).
//
// Answers are handed out as stored: the very same records on every call, so
// a test can check that a strategy marks copies only.
//
//   FakeStrategyDatabase db;
//   db.wordsByCode["nihao"] = words({"你好", "拟好"}, {"ni", "hao"});
//   db.holds["getSuperSPFromDB"] = &late.release();
//   ... strategy runs ...
//   EXPECT_TRUE(db.called("getWordsFromDB(nihao,false,false,30)"));
//
// Thread-safety: fill the maps before the strategy runs; calls, the log and
// the counters may then be used from any thread.
#ifndef ZANVO_ENGINE_TESTING_FAKE_STRATEGY_DATABASE_H_
#define ZANVO_ENGINE_TESTING_FAKE_STRATEGY_DATABASE_H_

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "engine/inputstrategy/strategy_database.h"
#include "engine/testing/gate.h"

namespace zanvo::testing {

// New records with these texts (code "", weight 0, the given sources).
CodeTableList records(std::initializer_list<std::string> texts, FromSet from = {});
// An EngineResultCT of new records and a syllable split.
EngineResultCT words(std::initializer_list<std::string> texts, std::vector<std::string> split = {});
// The texts of a list, in order.
std::vector<std::string> texts(const CodeTableList& list);

class FakeStrategyDatabase : public StrategyDatabase {
 public:
  // getWordsFromDB and getWordsFromDBWithCorrectionPriority, by code.
  std::map<std::string, EngineResultCT> wordsByCode;
  std::map<std::string, CodeTablePtr> futureWords;  // by fromCode
  std::map<std::string, CodeTableList> superSP;     // by code
  std::map<std::string, CodeTableList> userWords;   // by code
  std::map<std::string, CodeTableList> codeTable;        // exact, by code
  std::map<std::string, CodeTableList> codeTablePrefix;  // as a prefix, by code
  std::map<std::string, std::string> codeOfText;         // getCodeFromTable
  std::map<std::string, CodeTableList> custom;           // by code
  std::map<std::string, CodeTableList> englishPrefix;    // cut to the limit
  std::map<std::string, CodeTableList> englishExact;     // cut to the limit
  std::map<std::string, CodeTableList> emoji;            // by pinyin key
  std::map<std::string, std::string> assistWords;        // by code
  std::map<std::string, std::string> assistCodes;        // by text
  std::shared_ptr<const Double2Pinyin> translator;
  KeyboardLayout layout = KeyboardLayout::Qwerty;
  // Operations (by name) that wait for their gate to open before answering.
  std::map<std::string, Gate*> holds;

  // Every call so far, in order, as "name(arguments)": texts as they are,
  // Booleans as true/false, syllable lists spelled ("[[ni], [hao]]").
  std::vector<std::string> calls() const;
  // Whether some call equals `call` / starts with `prefix`.
  bool called(std::string_view call) const;
  bool calledWithPrefix(std::string_view prefix) const;
  // The number of calls of one operation.
  int count(std::string_view name) const;
  // The number of calls of one operation that got past their hold.
  int released(std::string_view name) const;
  void clearCalls();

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
  KeyboardLayout keyboardLayout() override { return layout; }

 private:
  // Logs the call, then waits for the operation's hold.
  void enter(const std::string& name, const std::string& arguments);

  mutable Mutex mu_;
  std::vector<std::string> calls_ GUARDED_BY(mu_);
  std::map<std::string, int> released_ GUARDED_BY(mu_);
};

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_FAKE_STRATEGY_DATABASE_H_
