// The double-pinyin strategy's request: sub-results by key prefix, the merge
// of their six lookups, single characters.
#include "engine/inputstrategy/shuangpin.h"

#include <algorithm>

#include "engine/double2pinyin.h"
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

// Gives the record limit of a sub-result. For a buffer of 5 keys, the prefixes of 2 and 4 get 5,
// the whole buffer gets 1 and the prefix of 3 gets 0, which makes add() skip its lookups.
int32_t prefixLimit(size_t keys, bool whole) {
  if (keys % 2 == 0) return whole ? kEvenWholeLimit : kEvenPrefixLimit;
  return whole ? kOddWholeLimit : 0;
}

void append(CodeTableList& to, const CodeTableList& list) { to.insert(to.end(), list.begin(), list.end()); }

}  // namespace

CodeTableList Shuangpin::getResult(const std::string& buffer, bool, StrategyDatabase& d,
                                   const ZEConfigDelegate& c) {
  // Set before anything is joined, because joinSubResult and firstSyllableCharacters read this
  // member. The lookups read the copy in the request instead, as they may still run after a later
  // call has changed it.
  inputBuffer_ = buffer;
  auto request = std::make_shared<Request>();
  request->buffer = buffer;
  request->keyCount = splitCharacters(buffer).size();
  const std::shared_ptr<const Double2Pinyin> translator = d.d2f();
  if (translator) request->keyGroups = translator->translateToSp(buffer);
  request->previous = candidateCache_;

  // Every sub-result's lookups start together.
  const size_t n = request->keyCount;
  LookupParts parts(requestDeadline(), partsInFlight());
  struct SubResult {
    int32_t key;
    size_t first;  // its first part
    std::string keys;
  };
  std::vector<SubResult> subResults;
  auto add = [&](int32_t key, std::string keys, int32_t limit) {
    if (limit <= 0) {
      // Assigning an empty list clears what an earlier buffer left under this key, so
      // joinSubResults cannot pick it up again.
      resultCache_[key] = {};
      return;
    }
    // Takes its own copy of the keys, so it has to come before the move on the next line.
    const size_t first = startSubResult(parts, keys, limit, request);
    subResults.push_back({key, first, std::move(keys)});
  };
  // A buffer of 9 keys runs lookups for 2, 4 and 6 keys here and stores empty lists for 3, 5 and
  // 7. No prefix equals the whole buffer once it has 8 keys or more.
  for (size_t i = normalSP() ? 1 : 0; i < kLongestPrefix && i < n; ++i) {
    const size_t keys = i + 1;
    add(static_cast<int32_t>(keys), std::string(firstCharacters(buffer, keys)), prefixLimit(keys, keys == n));
  }
  // The loop above stops at 7 keys, so a longer buffer is added here. Its key 10 is above every
  // prefix length and puts it ahead of them in the join from high to low.
  if (n >= kLongBuffer) add(kWholeBufferKey, buffer, kLongBufferLimit);
  std::vector<CodeTableList> answers = parts.collect();
  CodeTableList unread;  // longest keys first, as the sub-results join
  for (auto sub = subResults.rbegin(); sub != subResults.rend(); ++sub) {
    resultCache_[sub->key] = joinSubResult(answers, sub->first, sub->keys, translator.get(), c, unread);
  }

  append(resultCache_[0], firstSyllableCharacters(d, c));

  CodeTableList result = joinSubResults(kHighestKey);
  // Added after the join and kept out of resultCache_, so these words follow every sub-result,
  // even the single characters under key 0.
  append(result, unread);
  return result;
}

size_t Shuangpin::startSubResult(LookupParts& parts, std::string inputKeys, int32_t limit,
                                 const std::shared_ptr<const Request>& request) {
  // A late lookup may outlive the request: each owns what it reads; `this`
  // outlives it (the destructor waits) and its fields read here never change.
  auto keys = std::make_shared<const std::string>(std::move(inputKeys));
  StrategyDatabase* d = &database();
  const ZEConfigDelegate* c = configDelegate().get();
  // The order of these six starts is a contract with joinSubResult, which finds each answer by its
  // offset from `first`: assist 0, user 1, code table 2, expansion 3, z-key 4, abbreviated 5. A
  // lookup added or moved here needs the same change there.
  const size_t first = parts.start([this, c, keys, request] { return assistCodeDeferred(*keys, *c, *request); });
  parts.start([this, d, c, keys, request] { return userCodeTableDeferred(*keys, *d, *c, *request); });
  parts.start([this, d, c, request, limit] { return codeTableDeferred(*d, *c, *request, limit); });
  parts.start([this, d, c, keys, request, limit] { return expandResultDeferred(*keys, *c, *d, *request, limit); });
  parts.start([this, d, c, keys, request] { return zPinyinResultDeferred(*keys, *request, *c, *d); });
  parts.start([this, d, c, keys, request] { return supperJPResultDeferred(*keys, *request, *c, *d); });
  return first;
}

CodeTableList Shuangpin::joinSubResult(std::vector<CodeTableList>& answers, size_t first, const std::string& inputKeys,
                                       const Double2Pinyin* translator, const ZEConfigDelegate& c,
                                       CodeTableList& unread) {
  const CodeTableList& assisted = answers[first];
  CodeTableList& user = answers[first + 1];
  const CodeTableList& codeTable = answers[first + 2];
  CodeTableList& expansion = answers[first + 3];
  CodeTableList& zPinyin = answers[first + 4];
  const CodeTableList& abbreviated = answers[first + 5];

  // Code tables key their words by code, not by syllables.
  if (translator && normalSP() && !user.empty()) takeUnreadWords(user, inputKeys, *translator, unread);

  const size_t length = utf16Length(inputBuffer_);
  CodeTablePtr promoted;
  if (!assisted.empty()) {
    // With 5 keys and a first assist text of one character, 2 * 1 + 2 = 4 is below 5, so the
    // assist records go in at index 1. With two characters, 6 is not below 5 and the next branches
    // decide. The non-empty check also makes begin() + 1 valid.
    if (!expansion.empty() && 2 * utf16Length(assisted.front()->table) + 2 < length) {
      expansion.insert(expansion.begin() + 1, assisted.begin(), assisted.end());
    } else if (normalSP() && c.wordFirst() && user.empty() && !expansion.empty() &&
               !expansion.front()->from.contains(FromType::ZANVO_ENGINE) && length % 2 == 0) {
      // A whole-syllable word outranks what the assist keys select.
      promoted = expansion.front();
      // For "nihkwe" with the words 你好为 and 拟好为 and the assist text 你好, 你好为 is promoted, 拟好为 stays
      // in the expansion and 你好 becomes the user list, giving 你好为, 你好, 拟好为. Overwriting `user`
      // loses nothing, since this branch requires it to be empty once the unread words are out.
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
  // Comes after the code-table and user lists are joined, so the promoted word leads them both.
  if (promoted) result.insert(result.begin(), std::move(promoted));
  // Runs before the abbreviated records are inserted: they come from getSuperSPFromDB without a
  // copy, and this step writes to the records it is given.
  getPreAssistCodeIfNeeded(result);
  // An empty result gives index 0, so abbreviated words alone still form a valid list.
  result.insert(result.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(1, result.size())),
                abbreviated.begin(), abbreviated.end());
  return result;
}

void Shuangpin::takeUnreadWords(CodeTableList& user, const std::string& inputKeys, const Double2Pinyin& translator,
                                CodeTableList& unread) {
  // As the lookups read the keys: the typed readings, and with typing
  // correction those through neighbouring keys.
  SeparatedPyList read = translator.translate_i_full_separated(inputKeys);
  PyCodeList positions = std::move(read.originals);
  // Adds the corrected readings of each key position to its typed ones, so a word stays when
  // either kind reads it. Both sizes bound the loop, as `corrections` may be shorter than
  // `positions`.
  for (size_t i = 0; i < positions.size() && i < read.corrections.size(); ++i) {
    positions[i].insert(positions[i].end(), read.corrections[i].begin(), read.corrections[i].end());
  }
  if (!readings_) readings_.emplace(py2hzDic());
  // The partition must be stable, because both halves keep the dictionary's order. If "hl" now
  // reads hai, the words 好, 号, 还 leave 还 in place and move 好 and then 号 to `unread`.
  const auto unreadStart = std::stable_partition(
      user.begin(), user.end(), [&](const CodeTablePtr& ct) { return readings_->mayRead(ct->table, positions); });
  if (unreadStart == user.end()) return;
  CodeTableList taken(unreadStart, user.end());
  user.erase(unreadStart, user.end());
  // These words miss the same step at the end of joinSubResult, so it is done for them here.
  getPreAssistCodeIfNeeded(taken);
  append(unread, taken);
}

CodeTableList Shuangpin::firstSyllableCharacters(StrategyDatabase& d, const ZEConfigDelegate& c) const {
  const std::string head(firstCharacters(inputBuffer_, kSyllableKeys));
  auto translator = d.d2f();
  if (!translator) return {};
  const PyStringList variants = PyString::pyList2s(PyString::py2fuzzy_i(translator->translate_i_full(head), c));
  // Anything but exactly one entry, including none for keys that do not read as a syllable, gives
  // no characters.
  if (variants.size() != 1) return {};
  CodeTableList singles;
  processingSingleWord(variants, singles, false, false, head);
  // The code is the first two keys, not the whole buffer: for "nihk" the records of 你 and 尼 carry
  // "ni".
  for (const CodeTablePtr& ct : singles) ct->code = head;  // records made here
  getPreAssistCodeIfNeeded(singles);
  return singles;
}

std::string Shuangpin::emojiKey(StrategyDatabase& d) {
  auto translator = d.d2f();
  // The syllables come separated here, so "nihk" gives "ni'hao" where extraCustomPhrases looks up
  // "nihao".
  return translator ? translator->translate_s_string(inputBuffer_) : inputBuffer_;
}

CodeTableList Shuangpin::extraCustomPhrases(StrategyDatabase& d, const ZEConfigDelegate& c) {
  if (c.quanPin() || c.disableDatabase()) return {};
  auto translator = d.d2f();
  if (!translator) return {};
  std::string fullPinyin;
  // Joins the syllables with nothing between them, so "nihk" is looked up as "nihao".
  for (const std::string& syllable : translator->translate_s_array(inputBuffer_)) fullPinyin += syllable;
  return d.getCustomCodeTableOrderedByWeight(fullPinyin);
}

}  // namespace zanvo
