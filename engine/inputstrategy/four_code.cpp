/*
 * Looks up a code in three parallel parts, the user dictionary, the code table and the z-key
 * pinyin, and joins their lists into one. getResult starts the parts, collect gathers their
 * answers, and the setting codetableInUserDict decides whether the user's words or the table's
 * come first. codeTableRecords does the table part and needs no strategy object.
 */
#include "engine/inputstrategy/four_code.h"

#include <algorithm>

#include "engine/inputstrategy/lookup_parts.h"

namespace zanvo {

CodeTableList FourCode::codeTableRecords(StrategyDatabase& d, const std::string& code, bool revealCode,
                                         bool emptySlide, size_t completions) {
  CodeTableList list = d.getCodeTableOrderedByWeight(code, false);
  if (revealCode) {
    const CodeTableList more = d.getCodeTableOrderedByWeight(code, true);
    // The min keeps the end of the range inside the list when there are fewer completions than
    // asked for.
    list.insert(list.end(), more.begin(), more.begin() + static_cast<std::ptrdiff_t>(std::min(more.size(), completions)));
  } else if (list.empty() && emptySlide) {
    const CodeTableList more = d.getCodeTableOrderedByWeight(code, true);
    if (!more.empty()) list.push_back(more.front());
  }
  return list;
}

CodeTableList FourCode::getResult(const std::string& buffer, bool quick, StrategyDatabase&,
                                  const ZEConfigDelegate& c) {
  if (buffer.empty()) return {};
  // The lookups may outlive the request: they own what they read; `this`
  // outlives them (the destructor waits).
  LookupParts parts(requestDeadline(), partsInFlight());
  // Shared by the three lambdas, since a late one may still read the code when the caller's buffer
  // is gone.
  auto code = std::make_shared<const std::string>(buffer);
  StrategyDatabase* db = &database();
  const ZEConfigDelegate* config = configDelegate().get();
  parts.start([db, config, code]() -> CodeTableList {
    if (!config->userDict()) return {};
    return db->getCodeTableOrderedByWeightInUserDB(*code, {});
  });
  const size_t completions = quick ? kQuickCompletions : kCompletions;
  parts.start([db, config, code, completions] {
    return codeTableRecords(*db, *code, config->revealCode(), config->emptySlide(), completions);
  });
  parts.start([this, db, config, code] { return processZPinyinResult(*code, *config, *db); });
  // Answers are indexed in the order of the start calls: 0 user, 1 table, 2 z-key pinyin. Moving a
  // start call means changing the indexes below.
  const std::vector<CodeTableList> answers = parts.collect();
  const CodeTableList& user = answers[0];
  const CodeTableList& codeTable = answers[1];

  CodeTableList result;
  result.reserve(user.size() + codeTable.size() + answers[2].size());
  const bool userFirst = c.codetableInUserDict();
  // Pointers let the order be chosen without copying the lists; the z-key part is last either way.
  for (const CodeTableList* list : {userFirst ? &user : &codeTable, userFirst ? &codeTable : &user, &answers[2]}) {
    result.insert(result.end(), list->begin(), list->end());
  }
  return result;
}

}  // namespace zanvo
