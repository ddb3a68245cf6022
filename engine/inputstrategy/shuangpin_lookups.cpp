// The six lookups of a double-pinyin sub-result. The assist, z-key and
// abbreviated-pinyin lookups and the decoder serve only the whole buffer;
// prefixes ask the user dictionary, the code table and the word lookup.
// Records are marked on copies, never the database's own.
#include <exception>

#include "engine/double2pinyin.h"
#include "engine/inputstrategy/four_code.h"
#include "engine/inputstrategy/shuangpin.h"
#include "engine/inputstrategy/text_characters.h"
#include "engine/utils/utf16_units.h"

namespace zanvo {
namespace {

// Assist keys follow at least this many keys (in code-table mode / not).
constexpr size_t kAssistThresholdCodeTable = 4;
constexpr size_t kAssistThreshold = 2;
// Syllable counts that use the word lookup with typing correction.
constexpr size_t kFewestCorrectedSyllables = 2;
constexpr size_t kMostCorrectedSyllables = 6;
// Where the predicted word goes.

bool correctedLookup(size_t syllables, int32_t level) {
  // A level of 0 turns correction off. At level 2, "nihkwo" (three syllables) is corrected, while
  // its prefix "ni" (one) and a buffer of 14 keys (seven) take the plain lookup.
  return level > 0 && syllables >= kFewestCorrectedSyllables && syllables <= kMostCorrectedSyllables;
}

// The words of the keys: with typing correction when `corrected`.
CodeTableList wordsOf(StrategyDatabase& d, const std::string& keys, bool corrected, int32_t level, int32_t limit) {
  const EngineResultCT words = corrected ? d.getWordsFromDBWithCorrectionPriority(keys, level, limit)
                                         : d.getWordsFromDB(keys, false, false, limit);
  return copyRecords(words.candidates);
}

}  // namespace

CodeTableList Shuangpin::assistCodeDeferred(const std::string& inputKeys, const ZEConfigDelegate& c,
                                            const Request& request) const {
  // The empty list still fills this lookup's slot, which joinSubResult reads by offset.
  if (inputKeys != request.buffer) return {};
  const size_t threshold = c.isCodeTableModeOn() ? kAssistThresholdCodeTable : kAssistThreshold;
  // The comparison is strict: 3 keys are enough in pinyin mode, while code-table mode needs 5. The
  // candidates come from the request's snapshot, because candidateCache_ may change while a late
  // lookup runs.
  return request.keyCount > threshold ? assistCode(inputKeys, request.previous) : CodeTableList{};
}

CodeTableList Shuangpin::userCodeTableDeferred(const std::string& inputKeys, StrategyDatabase& d,
                                               const ZEConfigDelegate& c, const Request& request) const {
  if (!c.userDict()) return {};
  CodeTableList list = copyRecords(d.getCodeTableOrderedByWeightInUserDB(inputKeys, {}));
  for (const CodeTablePtr& ct : list) ct->pyList = request.keyGroups;
  return list;
}

CodeTableList Shuangpin::codeTableDeferred(StrategyDatabase& d, const ZEConfigDelegate& c, const Request& request,
                                           int32_t limit) const {
  if (normalSP()) return {};
  // A negative limit is raised to 0 before the cast, which would otherwise turn it into a huge
  // size_t.
  return FourCode::codeTableRecords(d, request.buffer, c.revealCode(), c.emptySlide(),
                                    static_cast<size_t>(std::max(limit, 0)));
}

CodeTableList Shuangpin::expandResultDeferred(const std::string& inputKeys, const ZEConfigDelegate& c,
                                              StrategyDatabase& d, const Request& request, int32_t limit) const {
  return inputKeys == request.buffer ? expandWholeBuffer(inputKeys, c, d, request, limit)
                                     : expandPrefix(inputKeys, c, d, limit);
}

CodeTableList Shuangpin::expandWholeBuffer(const std::string& inputKeys, const ZEConfigDelegate& c,
                                           StrategyDatabase& d, const Request& request, int32_t limit) const {
  auto translator = d.d2f();
  // Without a translator the whole buffer gets no expansion, while expandPrefix, which needs none,
  // still finds words for the prefixes.
  if (!translator) return {};
  const PyCodeList pyList = translator->translate_i_full(inputKeys);
  // Also true for an empty list, so the code below has at least one position with a reading.
  if (std::all_of(pyList.begin(), pyList.end(), [](const auto& position) { return position.empty(); })) return {};

  // One syllable is answered with its characters instead of a word lookup, so "ni" gives 你 and 尼.
  // Returning here also skips the decoder and the predicted word.
  if (pyList.size() == 1) {
    CodeTableList singles;
    processingSingleWord(PyString::pyList2s(PyString::py2fuzzy_i(pyList, c)), singles, false, false, inputKeys);
    return singles;
  }

  const int32_t level = c.pinyinCorrectionLevel();
  CodeTableList result = wordsOf(d, inputKeys, correctedLookup(pyList.size(), level), level, limit);
  // The decoder is a fallback, run just when the lookup found no word; disableDatabase switches it
  // off too.
  if (result.empty() && !c.disableDatabase()) {
    const EngineResult decoded = bestSentence(pyList);
    if (!decoded.candidates.empty()) {
      const std::string& sentence = decoded.candidates.front();
      // Unless superSP is on, the sentence must have fewer UTF-16 units than there are keys. The 8
      // keys "woaibwjy" give 我爱北京, 4 units, which passes; a sentence of 8 units would be dropped.
      if (!sentence.empty() && (c.superSP() || utf16Length(sentence) < request.keyCount)) {
        // joinSubResult checks for this source mark and does not promote such a record over the
        // assist words.
        CodeTablePtr record = makeCodeTable("", sentence, 0, false, {FromType::ZANVO_ENGINE});
        // Holds the decoder's full syllables, such as wo, ai, bei, jing, where words from the
        // database get the typed key pairs.
        record->pyList = decoded.splitPinyin;
        result.push_back(std::move(record));
      }
    }
  } else {
    // Also reached with an empty result when the database is disabled; the loop then does nothing.
    for (const CodeTablePtr& ct : result) ct->pyList = request.keyGroups;
  }

  if (request.keyCount <= kMostKeysForFutureWord) {
    CodeTablePtr future;
    try {
      future = d.getFutureWord(inputKeys, {});
    } catch (const std::exception&) {
      // A failed prediction only costs the predicted word.
    }
    if (future) {
      // With two or more words the prediction lands third; with one word it follows it.
      insertFutureWord(result, std::move(future));
    }
  }
  return result;
}

CodeTableList Shuangpin::expandPrefix(const std::string& inputKeys, const ZEConfigDelegate& c, StrategyDatabase& d,
                                      int32_t limit) const {
  // One key per syllable: the initial keys.
  const std::vector<std::string_view> keys = splitCharacters(inputKeys);
  std::vector<std::string> initialKeys;
  // Steps over the finals, so "nihk" gives n and h, and the list size is the syllable count passed
  // to correctedLookup. Prefixes arrive here with an even number of keys, since prefixLimit gives
  // shorter odd ones 0.
  for (size_t i = 0; i < keys.size(); i += 2) initialKeys.emplace_back(keys[i]);

  const int32_t level = c.pinyinCorrectionLevel();
  CodeTableList result = wordsOf(d, inputKeys, correctedLookup(initialKeys.size(), level), level, limit);
  for (const CodeTablePtr& ct : result) {
    ct->pyList = initialKeys;
    // The code is the prefix itself: in the buffer "nihk", a word found for "ni" carries "ni".
    ct->code = inputKeys;
  }
  return result;
}

CodeTableList Shuangpin::zPinyinResultDeferred(const std::string& inputKeys, const Request& request,
                                               const ZEConfigDelegate& c, StrategyDatabase& d) const {
  if (inputKeys != request.buffer) return {};
  return processZPinyinResult(inputKeys, c, d);
}

CodeTableList Shuangpin::supperJPResultDeferred(const std::string& inputKeys, const Request& request,
                                                const ZEConfigDelegate& c, StrategyDatabase& d) const {
  if (inputKeys != request.buffer || !c.superSP()) return {};
  // Returned as the database hands them over, without copyRecords, so code that receives these
  // records must not write to them.
  return d.getSuperSPFromDB(inputKeys, {});
}

}  // namespace zanvo
