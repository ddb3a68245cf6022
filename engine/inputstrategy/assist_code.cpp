// Assist-code filtering: one or two keys typed after the syllable keys name
// an assist code of the assist table ("assist.database"), and only the
// candidates whose characters carry that code stay.
//
// The buffer splits into main keys M and assist keys A: an even buffer ends
// in two assist keys, an odd one in one (5 keys: 4 + 1, 6 keys: 4 + 2). The
// candidates are those of M (single characters for one syllable, else the
// decoder's words) followed by the previous list's whole-syllable entries;
// a candidate passes when its first (assistMode 1), last (2) or any (other
// values) character is among the texts of A.
#include <algorithm>

#include "engine/constant/global.h"
#include "engine/double2pinyin.h"
#include "engine/extension/collections.h"
#include "engine/inputstrategy/base.h"
#include "engine/inputstrategy/text_characters.h"
#include "engine/utils/task_facility.h"
#include "engine/utils/utf16_units.h"

namespace zanvo {
namespace {

// Whether `text` has its first, last or any character among the assist
// code's texts, as the mode asks.
bool passes(const std::string& text, const std::string& assistWords, int32_t mode) {
  auto inWords = [&](std::string_view ch) { return assistWords.find(ch) != std::string::npos; };
  switch (mode) {
    case Global::kAssistModeFist:
      return inWords(firstCharacter(text));
    case Global::kAssistModeLast:
      return inWords(lastCharacter(text));
    default: {
      const std::vector<std::string_view> chars = splitCharacters(text);
      return std::any_of(chars.begin(), chars.end(), inWords);
    }
  }
}

// Whether a previous candidate spans whole syllables: two keys a character.
bool wholeSyllables(const CodeTable& ct) { return utf16Length(ct.code) == 2 * utf16Length(ct.table); }

}  // namespace

CodeTableList Base::assistCode(const std::string& currentInputBuffer) const {
  return assistCode(currentInputBuffer, candidateCache_);
}

CodeTableList Base::assistCode(const std::string& currentInputBuffer, const CodeTableList& previous) const {
  const ZEConfigDelegate& c = *configDelegate_;
  if (!c.isAssistCodeModeOn() || currentInputBuffer.empty()) return {};

  // Keys are characters; an even count ends in two assist keys, an odd one in one.
  const std::vector<std::string_view> keys = splitCharacters(currentInputBuffer);
  const size_t assistKeys = keys.size() % 2 == 0 ? 2 : 1;
  const size_t mainKeys = keys.size() >= assistKeys ? keys.size() - assistKeys : 0;
  const std::string mainCode(firstCharacters(currentInputBuffer, mainKeys));
  const std::string assist = currentInputBuffer.substr(mainCode.size());

  StrategyDatabase& d = *database_;
  CodeTableList candidates;
  std::string assistWords;
  {
    TaskGroup group;
    group.submit(generalPool(), [&] {
      if (mainKeys == 2) {
        if (auto translator = d.d2f()) {
          const PyStringList pinyin = PyString::pyList2s(translator->translate_i_full(mainCode));
          if (!pinyin.empty()) processingSingleWord(pinyin, candidates, false, false, currentInputBuffer);
        }
      } else if (mainKeys > 0) {
        candidates = copyRecords(d.getWordsFromDB(mainCode, false, true, 0).candidates);
      }
      for (const CodeTablePtr& ct : candidates) ct->code = mainCode;
    });
    // The assist table's texts meanwhile, here; the group still waits for
    // the word lookup when this throws.
    assistWords = d.getAssistWord(assist);
    group.wait();
  }
  if (assistWords.empty()) return {};

  CodeTableList merged = std::move(candidates);
  for (const CodeTablePtr& ct : previous) {
    if (!ct->from.contains(FromType::FUTURE) && wholeSyllables(*ct)) merged.push_back(ct);
  }
  unique(merged);

  const int32_t mode = c.assistMode();
  CodeTableList result;
  for (const CodeTablePtr& ct : merged) {
    if (ct->table.empty() || !passes(ct->table, assistWords, mode)) continue;
    CodeTablePtr assisted = ct->copy();
    assisted->from = {FromType::ASSISTED};
    assisted->assistedCode = assist;
    result.push_back(std::move(assisted));
  }

  // The candidate that led before the assist keys goes second.
  if (c.moveBack() && !previous.empty() && result.size() >= 2 && *previous.front() == *result.front()) {
    std::swap(result[0], result[1]);
  }
  return result;
}

}  // namespace zanvo
