// Single-character candidates from the pinyin-to-character map, and the
// round-robin merge of candidate lists.
#include <algorithm>

#include "engine/inputstrategy/base.h"
#include "engine/inputstrategy/text_characters.h"

namespace zanvo {
namespace {

// The suffix is added to the map key only; records keep the bare variant as their code.
constexpr std::string_view kTraditionalSuffix = "-f";

// One record per character, `code` for each; at most `limit`.
CodeTableList characterRecords(const std::vector<std::string>& chars, const std::string& code, size_t limit) {
  CodeTableList out;
  const size_t n = std::min(chars.size(), limit);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(makeCodeTable(code, chars[i]));
  return out;
}

}  // namespace

// Takes rank 0 of every list, then rank 1, and so on, keeping the lists' own order within a rank.
// A list that has run out is skipped, so {a, b}, {} and {1, 2, 3} give a, 1, b, 2, 3. Duplicates
// are kept.
CodeTableList Base::mashUpResults(const std::vector<CodeTableList>& lists) {
  if (lists.empty()) return {};
  if (lists.size() == 1) return lists.front();
  size_t longest = 0;
  size_t total = 0;
  for (const CodeTableList& list : lists) {
    longest = std::max(longest, list.size());
    total += list.size();
  }
  CodeTableList out;
  out.reserve(total);
  for (size_t r = 0; r < longest; ++r) {
    for (const CodeTableList& list : lists) {
      if (r < list.size()) out.push_back(list[r]);
    }
  }
  return out;
}

void Base::processingSingleWord(const PyStringList& fuzzedPinyin, CodeTableList& list, bool smallSized,
                                bool override, const std::string& currentInputBuffer) const {
  const ZEConfigDelegate& c = *configDelegate_;
  // This check must stay ahead of the loop, since front() on an empty list is undefined. Only the
  // first position is ever read.
  if (fuzzedPinyin.empty() || c.disableDatabase() || override) return;
  const bool traditional = c.s2t();
  // SIZE_MAX lets the whole entry through the std::min in characterRecords.
  const size_t limit = smallSized ? kSmallSingleWordCount : SIZE_MAX;

  std::vector<CodeTableList> perVariant;
  for (const std::string& variant : fuzzedPinyin.front()) {
    const std::string key = traditional ? variant + std::string(kTraditionalSuffix) : variant;
    if (const auto* chars = charactersOf(key)) perVariant.push_back(characterRecords(*chars, variant, limit));
  }
  const CodeTableList mashed = mashUpResults(perVariant);
  list.insert(list.end(), mashed.begin(), mashed.end());
  // Tests the whole list, including what the caller passed in, so earlier candidates also rule out
  // the fallback.
  if (!list.empty() || currentInputBuffer.empty()) return;

  // Fallback: what the map lists for the first typed character.
  const std::string first(firstCharacter(currentInputBuffer));
  const std::vector<std::string>* plain = charactersOf(first);
  if (plain == nullptr) return;
  const std::vector<std::string>* chars = plain;
  // Here the plain entry stays in use when there is no suffixed one, unlike in the loop above.
  if (traditional) {
    if (const auto* full = charactersOf(first + std::string(kTraditionalSuffix))) chars = full;
  }
  const CodeTableList fallback = characterRecords(*chars, first, limit);
  list.insert(list.end(), fallback.begin(), fallback.end());
}

}  // namespace zanvo
