// CharacterReadings: the syllables under which the pinyin-to-character map
// (py2hz.plist, see py2hz_file.h) lists each character, both its "syllable"
// and "syllable-f" entries; asks whether typed syllables can spell a word.
//
// Double pinyin learns words under the keys typed for them. When a scheme's
// key changes meaning, those keys may no longer read as the word: this is how
// the strategy tells (shuangpin.cpp).
//
// A word is judged only when there is something to judge by, so that a word
// the map cannot speak for is never pushed aside:
//   - it must have exactly one character per syllable position, and every
//     position must have a reading;
//   - a character the map does not list (Latin letters, emoji, characters of
//     a set not loaded) fits any position;
//   - a position of bare initials (a key pair the scheme reads as no full
//     syllable) fits every syllable of those initials.
// A polyphonic character fits when any of its syllables is among the
// position's alternatives.
//
// Memory: one 8-byte pair per listing (about 10,000 for py2hz.plist).
//
// Thread-safety: immutable after construction; any number of threads may read.
#ifndef ZANVO_ENGINE_INPUTSTRATEGY_CHARACTER_READINGS_H_
#define ZANVO_ENGINE_INPUTSTRATEGY_CHARACTER_READINGS_H_

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/inputstrategy/py2hz_file.h"
#include "engine/pyData/py_string.h"

namespace zanvo {

class CharacterReadings {
 public:
  // Keys of `map` that name no syllable (bare initials included) are left out.
  explicit CharacterReadings(const Py2hzMap& map);

  // False only when `word` has one character per position of `positions`
  // and some character the map lists has no syllable among its position's
  // alternatives (rules above); true otherwise.
  bool mayRead(std::string_view word, const PyCodeList& positions) const;

  // Listings kept (character, syllable pairs).
  size_t size() const { return listings_.size(); }

 private:
  // A character's UTF-8 bytes packed into one number (at most 4 bytes).
  static uint32_t packed(std::string_view character);
  bool fits(uint32_t character, const std::vector<int32_t>& alternatives) const;

  // (packed character, syllable code), sorted, without repeats.
  std::vector<std::pair<uint32_t, int32_t>> listings_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_INPUTSTRATEGY_CHARACTER_READINGS_H_
