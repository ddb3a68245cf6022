// Predicted words: one word that is exactly one syllable longer than the
// syllables typed, so that the user can take it before typing its last
// syllable. Sources by priority: the user dictionary (its heaviest entry
// under a longer key), the extended dictionary (its lightest), the decoder
// (its most probable).
#include <string>

#include "engine/database/db_text.h"
#include "engine/database/decoder_borrow.h"
#include "engine/database/ze_database.h"
#include "engine/double2pinyin.h"
#include "engine/extension/visual_length.h"
#include "engine/utils/ze_utils.h"

namespace zanvo {
namespace {

// extended.db has tables for 2 to 10 syllables.
constexpr size_t kMaxExtendedSyllables = 10;

CodeTablePtr prediction(std::string code, std::string word) {
  return makeCodeTable(std::move(code), std::move(word), 0, false, {FromType::FUTURE});
}

}  // namespace

CodeTablePtr ZEDatabase::getFutureWord(const std::string& fromCode, const PyCodeList& fullPyList) {
  auto c = config();
  if (!c || c->disableDatabase()) return nullptr;
  PyCodeList positions = fullPyList;
  if (positions.empty()) {
    if (auto translator = d2f()) positions = translator->translate_i_full(fromCode);
  }
  if (positions.size() < 2) return nullptr;
  const size_t syllables = positions.size() + 1;

  // Unless abbreviations or a code table are on, a prediction may not be
  // longer than the key typed for it.
  const int32_t keyLength = visualLength(fromCode);
  const bool lengthRule = !c->superSP() && !c->isCodeTableModeOn();
  const std::string lengthClause =
      lengthRule ? "and length(Word)<" + std::to_string(keyLength + 1) : "";

  // The sources are asked by priority, so the decoder is borrowed only when
  // neither dictionary has a word.
  if (Link user = link(&Links::user); c->userDict() && user) {
    const std::string table = zanvo::userdictTableName(c.get());
    checkUserDictTable(table);
    auto cursor = user->rawQuery("SELECT Py, Word FROM " + quoteIdentifier(table) +
                                     " WHERE Py > ? and Py < ? and Weight>1 " + lengthClause +
                                     " and length(Word)=" + std::to_string(syllables) +
                                     " ORDER BY Weight DESC limit 1",
                                 {fromCode, fromCode + std::string(20, 'z')});
    if (cursor && cursor->moveToFirst()) {
      auto py = cursor->getString(0);
      auto word = cursor->getString(1);
      if (py && word) return prediction(*py, *word);
    }
  }

  if (Link extended = link(&Links::extended); extended && syllables <= kMaxExtendedSyllables) {
    auto cursor = extended->rawQuery(
        "SELECT Word FROM " + quoteIdentifier("w" + std::to_string(syllables)) + " WHERE " +
            ZEUtils::getSqlStringFrom(PyString::pyList2s(positions)) + " " + lengthClause +
            " ORDER BY Weight limit 1",
        {});
    if (cursor && cursor->moveToFirst()) {
      if (auto word = cursor->getString(0)) return prediction("", *word);
    }
  }

  auto found = searchOnDecoder(
      decoderWait(), [&](ZanvoEngine& e) { return e.candidates1Gram(positions, 1, true); });
  if (found && !found->candidates.empty()) {
    const std::string& word = found->candidates.front();
    if (!lengthRule || visualLength(word) <= keyLength) return prediction("", word);
  }
  return nullptr;
}

}  // namespace zanvo
