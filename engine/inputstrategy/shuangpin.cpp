// The double-pinyin strategy's request: sub-results by key prefix, the merge
// of their six lookups, single characters.
#include "engine/inputstrategy/shuangpin.h"

#include <algorithm>

#include "engine/double2pinyin.h"
#include "engine/inputstrategy/lookup_parts.h"
#include "engine/inputstrategy/text_characters.h"
#include "engine/utils/utf16_units.h"

namespace zanvo {
namespace {

// Sub-result keys and limits.
constexpr size_t kLongestPrefix = 7;
constexpr size_t kLongBuffer = 8;
constexpr int32_t kWholeBufferKey = 10;
constexpr int32_t kHighestKey = 11;
constexpr int32_t kEvenWholeLimit = 30;
constexpr int32_t kEvenPrefixLimit = 5;
constexpr int32_t kOddWholeLimit = 1;
constexpr int32_t kLongBufferLimit = 2;
// Keys of one syllable.
constexpr size_t kSyllableKeys = 2;

int32_t prefixLimit(size_t keys, bool whole) {
  if (keys % 2 == 0) return whole ? kEvenWholeLimit : kEvenPrefixLimit;
  return whole ? kOddWholeLimit : 0;
}

void append(CodeTableList& to, const CodeTableList& list) { to.insert(to.end(), list.begin(), list.end()); }

}  // namespace

CodeTableList Shuangpin::getResult(const std::string& buffer, bool, StrategyDatabase& d,
                                   const ZEConfigDelegate& c) {
  inputBuffer_ = buffer;
  Request request;
  request.buffer = buffer;
  request.keyCount = splitCharacters(buffer).size();
  if (auto translator = d.d2f()) request.keyGroups = translator->translateToSp(buffer);

  const size_t n = request.keyCount;
  for (size_t i = normalSP() ? 1 : 0; i < kLongestPrefix && i < n; ++i) {
    const size_t keys = i + 1;
    resultCache_[static_cast<int32_t>(keys)] = getSubResult(std::string(firstCharacters(buffer, keys)),
                                                            prefixLimit(keys, keys == n), d, c, request);
  }
  if (n >= kLongBuffer) resultCache_[kWholeBufferKey] = getSubResult(buffer, kLongBufferLimit, d, c, request);

  append(resultCache_[0], firstSyllableCharacters(d, c));

  return joinSubResults(kHighestKey);
}

CodeTableList Shuangpin::getSubResult(const std::string& inputKeys, int32_t limit, StrategyDatabase& d,
                                      const ZEConfigDelegate& c, const Request& request) const {
  if (limit <= 0) return {};
  LookupParts parts(partWaitLimit());
  Executor& pool = ownerPool<Shuangpin, kMaxRunningLookups>();
  parts.start(pool, [&] { return assistCodeDeferred(inputKeys, c, request); });
  parts.start(pool, [&] { return userCodeTableDeferred(inputKeys, d, c, request); });
  parts.start(pool, [&] { return codeTableDeferred(d, c, request, limit); });
  parts.start(pool, [&] { return expandResultDeferred(inputKeys, c, d, request, limit); });
  parts.start(pool, [&] { return zPinyinResultDeferred(inputKeys, request, c, d); });
  parts.start(pool, [&] { return supperJPResultDeferred(inputKeys, request, c, d); });
  std::vector<CodeTableList> answers = parts.collect();
  const CodeTableList& assisted = answers[0];
  CodeTableList& user = answers[1];
  const CodeTableList& codeTable = answers[2];
  CodeTableList& expansion = answers[3];
  CodeTableList& zPinyin = answers[4];
  const CodeTableList& abbreviated = answers[5];

  const size_t length = utf16Length(inputBuffer_);
  CodeTablePtr promoted;
  if (!assisted.empty()) {
    if (!expansion.empty() && 2 * utf16Length(assisted.front()->table) + 2 < length) {
      expansion.insert(expansion.begin() + 1, assisted.begin(), assisted.end());
    } else if (normalSP() && c.wordFirst() && user.empty() && !expansion.empty() &&
               !expansion.front()->from.contains(FromType::ZANVO_ENGINE) && length % 2 == 0) {
      // A whole-syllable word outranks what the assist keys select.
      promoted = expansion.front();
      expansion.erase(expansion.begin());
      user = assisted;
    } else {
      append(user, assisted);
    }
  }

  CodeTableList result;
  if (c.codetableInUserDict()) {
    append(result, user);
    append(result, codeTable);
  } else {
    append(result, codeTable);
    append(result, user);
  }
  // The first expansion record, the z-key words, the rest of the expansion.
  if (!expansion.empty()) {
    result.push_back(expansion.front());
    append(result, zPinyin);
    result.insert(result.end(), expansion.begin() + 1, expansion.end());
  } else {
    append(result, zPinyin);
  }
  if (promoted) result.insert(result.begin(), std::move(promoted));
  getPreAssistCodeIfNeeded(result);
  result.insert(result.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(1, result.size())),
                abbreviated.begin(), abbreviated.end());
  return result;
}

CodeTableList Shuangpin::firstSyllableCharacters(StrategyDatabase& d, const ZEConfigDelegate& c) const {
  const std::string head(firstCharacters(inputBuffer_, kSyllableKeys));
  auto translator = d.d2f();
  if (!translator) return {};
  const PyStringList variants = PyString::pyList2s(PyString::py2fuzzy_i(translator->translate_i_full(head), c));
  if (variants.size() != 1) return {};
  CodeTableList singles;
  processingSingleWord(variants, singles, false, false, head);
  for (const CodeTablePtr& ct : singles) ct->code = head;  // records made here
  getPreAssistCodeIfNeeded(singles);
  return singles;
}

std::string Shuangpin::emojiKey(StrategyDatabase& d) {
  auto translator = d.d2f();
  return translator ? translator->translate_s_string(inputBuffer_) : inputBuffer_;
}

CodeTableList Shuangpin::extraCustomPhrases(StrategyDatabase& d, const ZEConfigDelegate& c) {
  if (c.quanPin() || c.disableDatabase()) return {};
  auto translator = d.d2f();
  if (!translator) return {};
  std::string fullPinyin;
  for (const std::string& syllable : translator->translate_s_array(inputBuffer_)) fullPinyin += syllable;
  return d.getCustomCodeTableOrderedByWeight(fullPinyin);
}

}  // namespace zanvo
