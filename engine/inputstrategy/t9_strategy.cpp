/*
 * Turns a buffer of digit keys into candidates. The digits are first read into pinyin positions,
 * which are kept until the buffer changes. Each prefix of up to four positions, and the whole
 * reading when it is longer, then starts four lookups that may run side by side. Their answers are
 * found again by index, so the start order and the joining code must agree. The joined lists go
 * into the result cache under numeric keys, single characters are added under key 0, and the
 * merged list is returned.
 */
#include "engine/inputstrategy/t9_strategy.h"

#include <algorithm>

#include "engine/double2pinyin.h"
#include "engine/inputstrategy/four_code.h"
#include "engine/inputstrategy/lookup_parts.h"
#include "engine/pyData/num_string.h"
#include "engine/utils/utf16_units.h"

namespace zanvo {
namespace {

// Sub-result keys and limits.
constexpr size_t kLongestPrefix = 4;
// Prefixes use their length, 1 to 4, as key, so this value keeps the whole reading from
// overwriting one of them.
constexpr int32_t kWholeBufferKey = 9;
constexpr int32_t kHighestKey = 10;
constexpr int32_t kWholeLimit = 30;
constexpr int32_t kPrefixLimit = 5;
constexpr int32_t kLongBufferLimit = 2;
// Positions of at most this many get a predicted longer word, placed here.
constexpr size_t kMostPositionsForFutureWord = 6;

void append(CodeTableList& to, const CodeTableList& list) { to.insert(to.end(), list.begin(), list.end()); }

// With full pinyin, copies of the records marked MAIN with the buffer as
// their code; otherwise the records as they are.
CodeTableList markedForFullPinyin(const CodeTableList& list, const ZEConfigDelegate& c, const std::string& buffer,
                                  bool setCode) {
  // The marks go on copies because the database may hand out the same records again.
  if (!c.quanPin()) return list;
  CodeTableList out = copyRecords(list);
  for (const CodeTablePtr& ct : out) {
    ct->from.insert(FromType::MAIN);
    if (setCode) ct->code = buffer;
  }
  return out;
}

}  // namespace

const std::map<std::string, std::vector<std::string>>& T9Strategy::builtInSamples() {
  static const std::map<std::string, std::vector<std::string>> samples = {
      {"6243", {"na", "ge"}},
      {"4242", {"ha", "ha"}},
      {"7487832", {"shu", "ru", "fa"}},
      {"2464", {"ai", "ni"}},
  };
  return samples;
}

// Emptying bufferCache_ along with the positions makes the next non-empty buffer be read afresh,
// even if it holds the same digits as before.
void T9Strategy::clear() {
  Base::clear();
  bufferCache_.clear();
  pinyin_.clear();
  pinyin2_.clear();
}

void T9Strategy::readDigits(const std::string& buffer, StrategyDatabase& d, const ZEConfigDelegate& c) {
  if (c.quanPin()) {
    pinyin_ = NumString::shared().nums2pylist(buffer, false);
    pinyin2_ = NumString::shared().nums2pylist(buffer, true);
    auto sample = builtInSamples().find(buffer);
    if (sample != builtInSamples().end()) {
      PyStringList positions;
      for (size_t i = 0; i < sample->second.size(); ++i) {
        // The sample syllable goes in front of the spellings already found for that position, so
        // it becomes the one used in the joined key. The sample also sets the number of positions:
        // 6243 ends up with exactly two, led by na and ge.
        std::vector<std::string> position{sample->second[i]};
        if (i < pinyin_.size()) position.insert(position.end(), pinyin_[i].begin(), pinyin_[i].end());
        positions.push_back(std::move(position));
      }
      pinyin_ = std::move(positions);
    }
  } else {
    auto translator = d.d2f();
    // Without a translator there are no positions, so getResult starts no lookups.
    pinyin_ = translator ? PyString::pyList2s(translator->translate_i_number(buffer)) : PyStringList{};
  }
  // Runs after the samples are merged in, so the selector sees the same positions as the lookups.
  if (pinYinSelector_) pinYinSelector_->update(pinyin_, pinyin2_);
  bufferCache_ = buffer;
}

CodeTableList T9Strategy::getResult(const std::string& buffer, bool quick, StrategyDatabase& d,
                                    const ZEConfigDelegate& c) {
  inputBuffer_ = buffer;
  if (buffer != bufferCache_) readDigits(buffer, d, c);

  // Every sub-result's lookups start together.
  const PyStringList& positions = pinyin_;
  const size_t n = positions.size();
  LookupParts parts(requestDeadline(), partsInFlight());
  struct SubResult {
    int32_t key;
    size_t first;  // its first part
    PyStringList prefix;
  };
  std::vector<SubResult> subResults;
  for (size_t k = 1; k <= std::min(n, kLongestPrefix); ++k) {
    PyStringList prefix(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(k));
    // The full reading gets the large limit, shorter prefixes the small one. Three positions give
    // keys 1 and 2 with limit 5 and key 3 with 30; six positions give keys 1 to 4 with 5 each and
    // key 9 with 2.
    const size_t first = startSubResult(parts, prefix, k == n ? kWholeLimit : kPrefixLimit, buffer);
    subResults.push_back({static_cast<int32_t>(k), first, std::move(prefix)});
  }
  if (n > kLongestPrefix) {
    subResults.push_back({kWholeBufferKey, startSubResult(parts, positions, kLongBufferLimit, buffer), positions});
  }
  const std::vector<CodeTableList> answers = parts.collect();
  for (const SubResult& sub : subResults) {
    resultCache_[sub.key] = joinSubResult(answers, sub.first, sub.prefix, d, c, buffer);
  }

  // Adds the unshortened list of single characters for the first position, which the quick mode
  // leaves out.
  if (!quick && n > 0) {
    const PyStringList variants = PyString::pyList2s(PyString::py2fuzzy_i(PyString::pyList2i({positions.front()}), c));
    if (variants.size() == 1) {
      CodeTableList singles;
      processingSingleWord(variants, singles, false, false, inputBuffer_);
      append(resultCache_[0], singles);
    }
  }

  CodeTableList result = joinSubResults(kHighestKey);
  // An empty result leaves the last non-empty candidates in place and returns those again.
  if (result.empty()) return candidateCache_;
  candidateCache_ = result;
  return result;
}

// Starts exactly four lookups and returns the index of the first. joinSubResult reads them by
// offset: 0 user words, 1 code table, 2 expansion, 3 abbreviated pinyin. A lookup that is switched
// off still returns an empty list, which keeps the offsets fixed.
size_t T9Strategy::startSubResult(LookupParts& parts, PyStringList positions, int32_t limit,
                                  const std::string& buffer) {
  // A late lookup may outlive the request: each owns what it reads; `this`
  // outlives it (the destructor waits) and its fields read here never change.
  struct Sub {
    PyStringList positions;
    PyCodeList codes;
    std::string joinedKey;
    std::string buffer;
  };
  auto sub = std::make_shared<Sub>();
  // Must come before positions is moved from below.
  sub->codes = PyString::pyList2i(positions);
  for (const auto& position : positions) {
    // Joins the first spelling of each position, so shu, ru, fa gives shurufa.
    if (!position.empty()) sub->joinedKey += position.front();
  }
  sub->positions = std::move(positions);
  sub->buffer = buffer;
  StrategyDatabase* d = &database();
  const ZEConfigDelegate* c = configDelegate().get();
  const size_t first = parts.start([d, c, sub]() -> CodeTableList {
    if (!c->userDict()) return {};
    return markedForFullPinyin(d->getCodeTableOrderedByWeightInUserDB(sub->buffer, sub->codes), *c, sub->buffer,
                               false);
  });
  parts.start([this, d, c, sub, limit]() -> CodeTableList {
    if (normalSP()) return {};
    return FourCode::codeTableRecords(*d, sub->buffer, c->revealCode(), false, static_cast<size_t>(limit));
  });
  parts.start([this, d, c, sub, limit] {
    return expandResultDeferred(sub->positions, sub->codes, sub->joinedKey, limit, *d, *c, sub->buffer);
  });
  parts.start([d, c, sub]() -> CodeTableList {
    // Abbreviated pinyin needs one position per key: four digits read as two syllables do not
    // qualify. The length is that of the whole buffer, even when the positions are only a prefix.
    if (!c->superSP() || sub->positions.size() != utf16Length(sub->buffer)) return {};
    return markedForFullPinyin(d->getSuperSPFromDB(sub->buffer, sub->codes), *c, sub->buffer, true);
  });
  return first;
}

CodeTableList T9Strategy::joinSubResult(const std::vector<CodeTableList>& all, size_t first,
                                        const PyStringList& positions, StrategyDatabase& d, const ZEConfigDelegate& c,
                                        const std::string& buffer) const {
  // Points at this sub-result's four answers, in the order startSubResult started them.
  const CodeTableList* answers = &all[first];
  const PyCodeList codes = PyString::pyList2i(positions);
  CodeTableList result;
  // The setting only decides whether user words come before or after the code table; both are
  // added either way.
  if (c.codetableInUserDict()) {
    append(result, answers[0]);
    append(result, answers[1]);
  } else {
    append(result, answers[1]);
    append(result, answers[0]);
  }
  append(result, answers[3]);  // abbreviated pinyin
  append(result, answers[2]);  // expansion

  if (positions.size() <= kMostPositionsForFutureWord) {
    if (CodeTablePtr future = d.getFutureWord(buffer, codes)) {
      if (c.quanPin()) {
        // Copied before marking, since the record belongs to the database's answer and may be
        // handed out again.
        future = future->copy();
        future->from.insert(FromType::MAIN);
        future->code = buffer;
      }
      insertFutureWord(result, std::move(future));
    }
  }
  return result;
}

// Produces the expansion part. One position gives single characters; several give database words
// for the joined key, or a decoded sentence when there are none.
CodeTableList T9Strategy::expandResultDeferred(const PyStringList& positions, const PyCodeList& codes,
                                               const std::string& joinedKey, int32_t limit, StrategyDatabase& d,
                                               const ZEConfigDelegate& c, const std::string& buffer) const {
  CodeTableList result;
  if (positions.size() == 1) {
    processingSingleWord(PyString::pyList2s(PyString::py2fuzzy_i(codes, c)), result, true, false, buffer);
  } else {
    // Copies, because the full-pinyin step at the end writes into each record.
    result = copyRecords(d.getWordsFromDB(joinedKey, false, false, limit).candidates);
    if (result.empty() && !c.disableDatabase()) {
      const EngineResult decoded = bestSentence(codes);
      if (!decoded.candidates.empty()) {
        const std::string& sentence = decoded.candidates.front();
        // Unless abbreviated pinyin is on, the sentence must be shorter than the buffer: for four
        // digits, two characters are kept and four are dropped.
        if (!sentence.empty() && (c.superSP() || utf16Length(sentence) < utf16Length(buffer))) {
          // The code stays empty here and is filled with the buffer below when full pinyin is on.
          result.push_back(makeCodeTable("", sentence, 0, false, {FromType::ZANVO_ENGINE}));
        }
      }
    }
  }
  if (c.quanPin()) {
    for (const CodeTablePtr& ct : result) {
      ct->from.insert(FromType::MAIN);
      ct->code = buffer;
    }
  }
  return result;
}

}  // namespace zanvo
