// Word lookups by pinyin: the decoder's single words for a whole key, the
// extended dictionary's words, and the mix of both.
//
//   extended.db  tables "w2" ... "w10", one per word length in syllables:
//                columns p1 ... pN hold the syllables' spellings, Word the
//                word, Weight a real number (lower first). Written by the
//                settings program.
#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "engine/database/db_text.h"
#include "engine/database/decoder_borrow.h"
#include "engine/database/ze_database.h"
#include "engine/double2pinyin.h"
#include "engine/extension/visual_length.h"
#include "engine/utils/ze_utils.h"

namespace zanvo {
namespace {

// What the decoder is asked for when the caller sets no limit.
constexpr size_t kDefaultWords = 99;
// Longer keys are left to the ordinary lookup by the correction variant.
constexpr size_t kMaxCorrectedPositions = 6;

// The first syllable of each position spelled; "" for a position without one.
std::vector<std::string> spelledPositions(const PyCodeList& positions) {
  std::vector<std::string> spelled;
  spelled.reserve(positions.size());
  for (const auto& position : positions) {
    std::optional<std::string_view> text;
    if (!position.empty()) text = PyString::pyString(position.front());
    spelled.emplace_back(text.value_or(std::string_view()));
  }
  return spelled;
}

// A key the lookup can search: the first reading of its last position is a
// syllable (an empty last position is left to the search, which finds
// nothing).
bool usable(const PyCodeList& positions) {
  return !positions.empty() && (positions.back().empty() || positions.back().front() > 0);
}

// Each position typed with one letter.
bool abbreviated(const std::string& code, size_t positions) {
  const auto letters = static_cast<size_t>(visualLength(code));
  return letters >= 2 && positions == letters;
}

// `extra` right after the best word of `words`, or as the whole list when
// `words` is empty.
void mergeAfterBest(CodeTableList& words, const CodeTableList& extra) {
  words.insert(words.empty() ? words.end() : words.begin() + 1, extra.begin(), extra.end());
}

// The first word of each text, in order.
CodeTableList uniqueByTable(const CodeTableList& words) {
  std::unordered_set<std::string_view> seen;
  CodeTableList unique;
  for (const auto& word : words) {
    if (seen.insert(word->table).second) unique.push_back(word);
  }
  return unique;
}

void cut(CodeTableList& words, size_t n) {
  if (words.size() > n) words.resize(n);
}

CodeTableList wordsOf(const std::optional<EngineResult>& found) {
  return found ? found->toEngineResultCT().candidates : CodeTableList();
}

// Words of the typed readings (m) and of the corrected readings (c).
std::pair<size_t, size_t> correctionCounts(int32_t level, int32_t limit) {
  switch (level) {
    case 0:
      return {static_cast<size_t>(limit), 0};
    case 1:
      return {15, 2};
    case 2:
      return {12, 4};
    default:
      return {10, 6};
  }
}

// The typed readings with each position that has corrected readings replaced
// by them; none unless that gives some position an array of readings that
// no typed position has.
std::optional<PyCodeList> correctedReadings(const SeparatedPyList& read) {
  const PyCodeList& originals = read.originals;
  PyCodeList merged = originals;
  for (size_t i = 0; i < merged.size() && i < read.corrections.size(); ++i) {
    if (!read.corrections[i].empty()) merged[i] = read.corrections[i];
  }
  const bool somethingNew = std::any_of(merged.begin(), merged.end(), [&](const auto& position) {
    return std::find(originals.begin(), originals.end(), position) == originals.end();
  });
  if (!somethingNew) return std::nullopt;
  return merged;
}

}  // namespace

EngineResultCT ZEDatabase::getWordsFromDB(const std::string& code, bool zPyMode, bool assistCode,
                                          int32_t limit) {
  auto c = config();
  if (!c) return {};
  if (c->disableDatabase() && !zPyMode) return {};
  const bool ordinary = !zPyMode && !assistCode;
  if (ordinary) {
    if (auto cached = cache_.find(code)) return {std::move(*cached), {}, {}};
    if (cache_.isMissing(code)) return {};
  }
  const size_t n = (assistCode || limit <= 0) ? kDefaultWords : static_cast<size_t>(limit);
  const auto searchLimit = static_cast<int32_t>(n);

  // `found` stays none when no decoder came: the answer then lacks the
  // decoder's words (and in full pinyin the key's syllables), so it is not
  // cached, positively or negatively.
  PyCodeList positions;
  std::optional<EngineResult> found;
  if (c->quanPin() || zPyMode) {
    found = searchOnDecoder(decoderWait(),
                            [&](ZanvoEngine& e) { return e.candidates1Gram(code, searchLimit); });
    if (found) {
      for (const std::string& syllable : found->splitPinyin) {
        positions.push_back({PyString::pyCode(syllable).value_or(0)});
      }
    }
  } else {
    if (auto translator = d2f()) positions = translator->translate_i_full(code);
    if (usable(positions)) {
      found = searchOnDecoder(decoderWait(), [&](ZanvoEngine& e) {
        return e.candidates1Gram(positions, searchLimit, false);
      });
    } else {
      found = EngineResult();  // the translator alone tells: no syllables
    }
  }
  if (!usable(positions)) {
    if (ordinary && found) cache_.putMissing(code);
    return {};
  }

  CodeTableList extended;
  if (!abbreviated(code, positions.size()) && c->extendedDict()) {
    extended = getCodeTableOrderedByWeightExtendedDB(positions);
  }
  CodeTableList words = wordsOf(found);
  if (words.empty()) {
    words = std::move(extended);
  } else {
    mergeAfterBest(words, extended);
    words = uniqueByTable(words);
  }
  if (!assistCode) {
    cut(words, n);
    if (found) cache_.put(code, words);
  }
  return {std::move(words), spelledPositions(positions), {}};
}

EngineResultCT ZEDatabase::getWordsFromDBWithCorrectionPriority(const std::string& code,
                                                                int32_t correctionLevel,
                                                                int32_t limit) {
  if (limit < 0)
    throw std::invalid_argument("limit must be non-negative, got " + std::to_string(limit));
  auto c = config();
  if (!c || c->disableDatabase()) return {};
  auto translator = d2f();
  if (c->quanPin() || !translator) return getWordsFromDB(code, false, false, limit);

  const SeparatedPyList read = translator->translate_i_full_separated(code);
  const PyCodeList& originals = read.originals;
  if (originals.empty() ||
      std::any_of(originals.begin(), originals.end(), [](const auto& p) { return p.empty(); })) {
    return {};
  }
  if (originals.size() > kMaxCorrectedPositions || abbreviated(code, originals.size())) {
    return getWordsFromDB(code, false, false, limit);
  }

  // Plain names, not a structured binding: the lambdas below capture them
  // (clang before 16 cannot capture a binding).
  const auto counts = correctionCounts(correctionLevel, limit);
  const size_t m = counts.first, k = counts.second;
  std::optional<PyCodeList> corrected;
  const bool anyCorrection = std::any_of(read.corrections.begin(), read.corrections.end(),
                                         [](const auto& p) { return !p.empty(); });
  if (correctionLevel > 0 && k > 0 && anyCorrection) corrected = correctedReadings(read);

  // Both searches under one borrowing; the decoder goes back before any SQL.
  struct Found {
    EngineResult typed, corrected;
  };
  const std::optional<Found> found = searchOnDecoder(decoderWait(), [&](ZanvoEngine& e) {
    Found f;
    f.typed = e.candidates1Gram(originals, static_cast<int32_t>(m), false);
    if (corrected) f.corrected = e.candidates1Gram(*corrected, static_cast<int32_t>(k), false);
    return f;
  });

  CodeTableList typed = found ? found->typed.toEngineResultCT().candidates : CodeTableList();
  if (c->extendedDict()) {
    CodeTableList extended = getCodeTableOrderedByWeightExtendedDB(originals);
    cut(extended, m);
    mergeAfterBest(typed, extended);
  }
  std::unordered_set<std::string> seen;
  for (const auto& word : typed) seen.insert(word->table);
  typed = uniqueByTable(typed);
  cut(typed, m);

  CodeTableList fixed;
  if (corrected) {
    auto take = [&](const CodeTableList& words) {
      for (const auto& word : words) {
        if (fixed.size() >= k) return;
        if (!seen.insert(word->table).second) continue;
        word->from = {FromType::CORRECTED};
        fixed.push_back(word);
      }
    };
    if (found) take(found->corrected.toEngineResultCT().candidates);
    if (c->extendedDict() && fixed.size() < k)
      take(getCodeTableOrderedByWeightExtendedDB(*corrected));
  }

  // T1, T2, K1, T3, K2, ...
  CodeTableList words;
  size_t t = 0;
  if (!typed.empty()) words.push_back(typed[t++]);
  for (size_t f = 0; t < typed.size() || f < fixed.size();) {
    if (t < typed.size()) words.push_back(typed[t++]);
    if (f < fixed.size()) words.push_back(fixed[f++]);
  }
  cut(words, static_cast<size_t>(limit));
  return {std::move(words), spelledPositions(originals), {}};
}

CodeTableList ZEDatabase::getCodeTableOrderedByWeightExtendedDB(const PyCodeList& pyList) {
  auto c = config();
  if (!c || c->disableDatabase() || !c->extendedDict()) return {};
  if (pyList.size() < 2 || pyList.size() > 10) return {};
  Link db = link(&Links::extended);
  if (!db) return {};
  const PyStringList spellings = PyString::py2fuzzy(pyList, *c);
  // A table missing from a user's file gives no cursor: no words.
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
