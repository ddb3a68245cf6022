// Abbreviated pinyin: whole phrases for one typed key per syllable.
//
//   superJP.db  tables "jw2" ... "jw5", one per phrase length: columns p1 ...
//               pN hold syllable codes (INTEGER, compared with the quoted
//               decimal codes of the condition), Word holds phrase and
//               weight pairs joined by "|" ("中国|50|终归|12"), a higher
//               weight first. Shipped read-only.
#include <algorithm>

#include "engine/database/db_text.h"
#include "engine/database/ze_database.h"
#include "engine/double2pinyin.h"
#include "engine/utils/ze_utils.h"

namespace zanvo {

CodeTableList ZEDatabase::getSuperSPFromDB(const std::string& code, const PyCodeList& fullPyList) {
  constexpr size_t kMaxPhrases = 20;
  auto c = config();
  if (!c || c->disableDatabase()) return {};
  if (c->quanPin() && fullPyList.size() < 2) return {};
  PyCodeList positions = fullPyList;
  if (positions.empty()) {
    if (auto translator = d2f()) positions = translator->translate_i_onlyS(code);
  }
  if (positions.size() < 2 || positions.size() > 5) return {};
  Link db = link(&Links::superJP);
  if (!db) return {};
  auto cursor =
      db->rawQuery("SELECT Word FROM " + quoteIdentifier("jw" + std::to_string(positions.size())) +
                       " WHERE " + ZEUtils::getSql4DagDBFrom(positions) + " ",
                   {});
  std::string joined;
  while (cursor && cursor->moveToNext()) {
    if (auto word = cursor->getString(0)) joined += *word + "|";
  }
  if (joined.empty()) return {};
  // Phrase, weight, phrase, weight, ..., and the empty piece after the last "|".
  const std::vector<std::string> pieces = splitKeepingEmpty(joined, '|');
  CodeTableList phrases;
  for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
    phrases.push_back(makeCodeTable("", pieces[i], roundedNumberOrZero(pieces[i + 1])));
  }
  std::stable_sort(
      phrases.begin(), phrases.end(),
      [](const CodeTablePtr& a, const CodeTablePtr& b) { return a->weight > b->weight; });
  if (phrases.size() > kMaxPhrases) phrases.resize(kMaxPhrases);
  return phrases;
}

}  // namespace zanvo
