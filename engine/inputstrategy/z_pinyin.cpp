// The z-key lookup: a buffer "z" + full pinyin gives the words of that pinyin,
// whatever the input plan.
#include "engine/inputstrategy/base.h"

namespace zanvo {

CodeTableList Base::processZPinyinResult(const std::string& inputBuffer, const ZEConfigDelegate& c,
                                         StrategyDatabase& d) const {
  // The cheap tests first: ordinary typing pays nothing.
  if (!c.zFullSpell()) return {};
  if (inputBuffer.size() < 2 || inputBuffer.front() != 'z') return {};

  const EngineResultCT words = d.getWordsFromDB(inputBuffer.substr(1), true, false, 0);
  if (words.splitPinyin.empty()) return {};
  CodeTableList result = copyRecords(words.candidates);

  if (words.splitPinyin.size() == 1) {
    const PyStringList variants = PyString::py2fuzzy(PyStringList{{words.splitPinyin.front()}}, c);
    const bool traditional = c.s2t();
    std::vector<CodeTableList> perVariant;
    for (const std::string& variant : variants.front()) {
      const auto* chars = charactersOf(traditional ? variant + "-f" : variant);
      if (chars == nullptr) continue;
      CodeTableList records;
      records.reserve(chars->size());
      for (const std::string& ch : *chars) records.push_back(makeCodeTable("", ch));
      perVariant.push_back(std::move(records));
    }
    const CodeTableList singles = mashUpResults(perVariant);
    result.insert(result.end(), singles.begin(), singles.end());
  }

  for (const CodeTablePtr& ct : result) ct->from.insert(FromType::ZPINYIN);
  d.getCodeFromTable(result);
  return result;
}

}  // namespace zanvo
