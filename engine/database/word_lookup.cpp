// Word lookups by pinyin: the extended dictionary.
//
//   extended.db  tables "w2" ... "w10", one per word length in syllables:
//                columns p1 ... pN hold the syllables' spellings, Word the
//                word, Weight a real number (lower first). Written by the
//                settings program.
#include "engine/database/db_text.h"
#include "engine/database/ze_database.h"
#include "engine/utils/ze_utils.h"

namespace zanvo {

CodeTableList ZEDatabase::getCodeTableOrderedByWeightExtendedDB(const PyCodeList& pyList) {
  auto c = config();
  if (!c || c->disableDatabase() || !c->extendedDict()) return {};
  if (pyList.size() < 2 || pyList.size() > 10) return {};
  Link db = link(&Links::extended);
  if (!db) return {};
  const PyStringList spellings = PyString::py2fuzzy(pyList, *c);
  auto cursor = db->rawQuery("SELECT Word, Weight FROM " +
                                 quoteIdentifier("w" + std::to_string(pyList.size())) + " WHERE " +
                                 ZEUtils::getSqlStringFrom(spellings) + " ORDER BY Weight",
                             {});
  CodeTableList words;
  while (cursor && cursor->moveToNext()) {
    auto word = cursor->getString(0);
    if (!word) continue;
    words.push_back(makeCodeTable("", *word, roundHalfUp(cursor->getDouble(1))));
  }
  return words;
}

}  // namespace zanvo
