// The five lookups of a full-pinyin sub-result. Each marks copies of the
// records it gets, never the database's own.
#include "engine/inputstrategy/quanpin.h"
#include "engine/utils/utf16_units.h"

namespace zanvo {
namespace {

// Prefixes of at most this many syllables get a predicted longer word.
constexpr size_t kMostSyllablesForFutureWord = 6;
// Where the predicted word goes.

std::string joinedKey(const PyStringList& prefix) {
  // Takes only the first spelling at each position and skips empty positions: [[ni], [hao]] gives
  // "nihao".
  std::string key;
  for (const auto& entry : prefix) {
    if (!entry.empty()) key += entry.front();
  }
  return key;
}

// Writes through the pointers, so the list must hold copies. A null `code` or `pyList` leaves that
// field as it was, and MAIN is added to the sources already in `from`.
void markMain(const CodeTableList& list, const std::string* code, const std::vector<std::string>* pyList) {
  for (const CodeTablePtr& ct : list) {
    ct->from.insert(FromType::MAIN);
    if (code) ct->code = *code;
    if (pyList) ct->pyList = *pyList;
  }
}

}  // namespace

// `limit` caps only the second, revealing lookup; the first answer is passed on whole. The records
// are not copied here, so nothing may be written into them.
CodeTableList Quanpin::codeTableDeferred(StrategyDatabase& d, const ZEConfigDelegate& c, const std::string& buffer,
                                         int32_t limit) const {
  if (normalSP()) return {};
  CodeTableList list = d.getCodeTableOrderedByWeight(buffer, false);
  if (c.revealCode()) {
    const CodeTableList more = d.getCodeTableOrderedByWeight(buffer, true);
    // A negative limit becomes 0 before the cast, which would otherwise turn it into a huge count.
    // Of 7 records, limit 5 takes 5 and limit 30 takes 7.
    const size_t n = std::min(more.size(), static_cast<size_t>(std::max(limit, 0)));
    list.insert(list.end(), more.begin(), more.begin() + static_cast<std::ptrdiff_t>(n));
  } else if (list.empty() && c.emptySlide()) {
    // A fallback of one record, used only when the first lookup found nothing.
    const CodeTableList more = d.getCodeTableOrderedByWeight(buffer, true);
    if (!more.empty()) list.push_back(more.front());
  }
  return list;
}

CodeTableList Quanpin::userCodeTableDeferred(StrategyDatabase& d, const ZEConfigDelegate& c,
                                             const PyCodeList& prefixCodes, const Request& request) const {
  if (!c.userDict()) return {};
  // The key is the whole input for every prefix; only the codes differ. "nihao" is asked once with
  // [[ni]] and once with [[ni], [hao]], and both answers get the spellings of the whole input.
  CodeTableList list = copyRecords(d.getCodeTableOrderedByWeightInUserDB(request.workingInput, prefixCodes));
  markMain(list, nullptr, &request.firstSpellings);
  return list;
}

CodeTableList Quanpin::expandResultDeferred(const PyStringList& prefix, const PyCodeList& prefixCodes,
                                            StrategyDatabase& d, const ZEConfigDelegate& c, const Request& request,
                                            int32_t limit) const {
  CodeTableList result;
  // Tested before the whole-input case, so an input of one syllable gets characters and no word
  // lookup. An input without syllables has an empty prefix of equal size and takes the whole-input
  // path below.
  if (prefix.size() == 1) {
    processingSingleWord(PyString::pyList2s(PyString::py2fuzzy_i(prefixCodes, c)), result, true, false,
                         request.workingInput);
    return result;
  }

  const std::string& input = request.workingInput;
  if (prefix.size() != request.syllables.size()) {
    // A shorter prefix has no text of its own, so its spellings are joined: the first two
    // syllables of "nihaoma" are looked up, and marked, as "nihao".
    const std::string key = joinedKey(prefix);
    result = copyRecords(d.getWordsFromDB(key, false, false, limit).candidates);
    markMain(result, &key, nullptr);
    return result;
  }

  result = copyRecords(d.getWordsFromDB(input, false, false, limit).candidates);
  // The decoder's best sentence for the input comes from the search that split it.
  const std::string& sentence = request.sentence;
  if (result.empty() && !c.disableDatabase()) {
    // Without superSP the sentence must be shorter than the input in UTF-16 units: 我爱北京 passes
    // with 4 against 11 for "woaibeijing", while two characters for "bj" would not.
    if (!sentence.empty() && (c.superSP() || utf16Length(sentence) < utf16Length(input))) {
      result.push_back(makeCodeTable("", sentence, 0, false, {FromType::ZANVO_ENGINE}));
    }
  }
  // Runs after the sentence is added, so that it gets the same marks as the words, and before the
  // prediction, whose pyList must stay as it came.
  markMain(result, &input, &request.firstSpellings);

  if (prefix.size() <= kMostSyllablesForFutureWord) {
    if (CodeTablePtr future = d.getFutureWord(input, prefixCodes)) {
      // Copied before marking, because the record belongs to the database and would otherwise keep
      // this request's code and source.
      future = future->copy();
      future->from.insert(FromType::MAIN);
      future->code = input;
      insertFutureWord(result, std::move(future));
    }
  }
  return result;
}

CodeTableList Quanpin::superJPResultDeferred(const PyStringList& prefix, const PyCodeList& prefixCodes,
                                             StrategyDatabase& d, const ZEConfigDelegate& c,
                                             const Request& request) const {
  // Only the prefix that spans the whole input is asked, so "nihao" makes one such lookup and its
  // one-syllable prefix returns empty.
  if (!c.superSP() || prefix.size() != request.syllables.size()) return {};
  CodeTableList list = copyRecords(d.getSuperSPFromDB(request.workingInput, prefixCodes));
  markMain(list, &request.workingInput, nullptr);
  return list;
}

CodeTableList Quanpin::processZPinyinResultWrapper(const PyStringList& pinyin, StrategyDatabase& d,
                                                   const ZEConfigDelegate& c) const {
  return processZPinyinResult(joinedKey(pinyin), c, d);
}

}  // namespace zanvo
