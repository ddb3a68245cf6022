/*
 * Flattens the pinyin map into one sorted array of (packed character, syllable code) pairs and
 * judges from it whether typed syllables can spell a word. The constructor fills the array and
 * nothing changes it afterwards. mayRead splits a word into characters and passes each one, packed
 * just as the constructor packed it, to fits, which finds that character's run of pairs by binary
 * search.
 */
#include "engine/inputstrategy/character_readings.h"

#include <algorithm>

#include "engine/inputstrategy/text_characters.h"

namespace zanvo {
namespace {

// The traditional-character entries of the map ("hao-f").
constexpr std::string_view kTraditionalSuffix = "-f";

}  // namespace

CharacterReadings::CharacterReadings(const Py2hzMap& map) {
  for (const auto& [key, characters] : map) {
    std::string_view syllable = key;
    if (syllable.ends_with(kTraditionalSuffix)) syllable.remove_suffix(kTraditionalSuffix.size());
    const std::optional<int32_t> code = PyString::pyCode(syllable);
    if (!code || PyString::isShengMu(*code)) continue;
    for (const std::string& character : characters) listings_.emplace_back(packed(character), *code);
  }
  // Sorting comes first because unique drops only neighbouring repeats and fits searches by order.
  // A character listed under both "hai" and "hai-f" yields the same pair twice and is kept once.
  std::sort(listings_.begin(), listings_.end());
  listings_.erase(std::unique(listings_.begin(), listings_.end()), listings_.end());
  listings_.shrink_to_fit();
}

uint32_t CharacterReadings::packed(std::string_view character) {
  uint32_t value = 0;
  for (size_t i = 0; i < character.size() && i < sizeof(value); ++i) {
    // The cast to uint8_t stops a byte above 0x7F from being sign-extended over the bytes already
    // packed: E5 A5 BD becomes 0x00E5A5BD.
    value = (value << 8) | static_cast<uint8_t>(character[i]);
  }
  return value;
}

bool CharacterReadings::fits(uint32_t character, const std::vector<int32_t>& alternatives) const {
  // INT32_MIN sorts before any syllable code, so the search lands on the character's first pair.
  const auto first = std::lower_bound(listings_.begin(), listings_.end(), std::make_pair(character, INT32_MIN));
  auto last = first;
  while (last != listings_.end() && last->first == character) ++last;
  if (first == last) return true;  // not listed: nothing to judge by
  for (int32_t alternative : alternatives) {
    const bool initialOnly = PyString::isShengMu(alternative);
    for (auto it = first; it != last; ++it) {
      if (it->second == alternative) return true;
      if (initialOnly && PyString::getShengMu(it->second) == alternative) return true;
    }
  }
  return false;
}

bool CharacterReadings::mayRead(std::string_view word, const PyCodeList& positions) const {
  const std::vector<std::string_view> characters = splitCharacters(word);
  if (characters.size() != positions.size()) return true;
  // Checked for the whole word before any character is judged, so an empty position at the end
  // also lets a word pass whose first character would not fit.
  for (const std::vector<int32_t>& alternatives : positions) {
    if (alternatives.empty()) return true;
  }
  for (size_t i = 0; i < characters.size(); ++i) {
    if (!fits(packed(characters[i]), positions[i])) return false;
  }
  return true;
}

}  // namespace zanvo
