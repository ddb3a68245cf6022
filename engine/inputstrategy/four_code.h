// FourCode: the code-table strategy (four-key tables such as Wubi): the
// buffer is a code of the main code table ("mainCodeTable.database").
//
// getResult runs three parts together under the request's deadline
// (1000 ms, see Base; a late part is left out):
//   U  the user dictionary's words of the code (userDict on);
//   T  the code table: the exact matches, then with revealCode up to 200
//      completions (10 with `quick`; the exact matches come again among
//      them), else with emptySlide and no exact match the lightest
//      completion;
//   Z  the z-key pinyin lookup.
// The answer is T, U, Z (U, T, Z with codetableInUserDict), unsorted and
// with repeats; the candidate assembly removes those. A code holding the
// mask key or "_" is matched as a pattern by the database.
//
// getResult returns only after all three parts have ended, late ones
// included; when a part fails, it still waits for the others and then
// rethrows that failure. The last list is not kept for a fruitless code.
//
// Thread-safety: as Base.
#ifndef ZANVO_ENGINE_INPUTSTRATEGY_FOUR_CODE_H_
#define ZANVO_ENGINE_INPUTSTRATEGY_FOUR_CODE_H_

#include <string>

#include "engine/inputstrategy/base.h"

namespace zanvo {

class FourCode : public Base {
 public:
  using Base::Base;
  // Late lookups use this object's own members and overrides.
  ~FourCode() override { waitForLateLookups(); }

  // Completions shown with revealCode, normally and with `quick`.
  static constexpr size_t kCompletions = 200;
  static constexpr size_t kQuickCompletions = 10;

  CodeTableList getResult(const std::string& buffer, bool quick, StrategyDatabase& d,
                          const ZEConfigDelegate& c) override;

  // The main code table's records of `code`: the exact matches, then with
  // `revealCode` at most `completions` records whose code begins with it;
  // without, when nothing matches exactly and `emptySlide` is set, the first
  // of those. The records are the database's, unmarked.
  static CodeTableList codeTableRecords(StrategyDatabase& d, const std::string& code, bool revealCode,
                                        bool emptySlide, size_t completions);

 protected:
  bool keepsCandidateCache() const override { return false; }
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_INPUTSTRATEGY_FOUR_CODE_H_
