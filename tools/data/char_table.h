// py2hz.plist and py2hz_fullsize.plist: the single characters of each
// syllable, for the strategies' single-character candidates.
//
// A property-list dictionary of text to text. Keys are full syllables
// ("zhong") and single letters ("b": the characters of every syllable that
// begins with the letter, at most kCharsPerLetter); each key also comes with
// the suffix "-f", whose value lists the traditional forms of the same
// characters. A value's characters are its candidates in order, one per
// UTF-16 unit, so only characters of the Basic Multilingual Plane are
// listed. Characters are ranked by the probability of the character with
// that reading (unigram times reading probability), ties by word id.
#ifndef ZANVO_TOOLS_DATA_CHAR_TABLE_H_
#define ZANVO_TOOLS_DATA_CHAR_TABLE_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/data/engine_vocabulary.h"

namespace zanvo::data {

inline constexpr size_t kCharsPerLetter = 100;

// The traditional forms of one simplified character, most common first;
// empty when the character has no other form.
using TraditionalForms = std::function<std::vector<std::string>(std::string_view ch)>;

// Which characters a table lists.
enum class CharSet {
  kCommon,  // characters of GB 2312
  kFull,    // every single character of the vocabulary
};

std::map<std::string, std::string> buildCharTable(const EngineVocabulary& vocabulary,
                                                  CharSet set, const TraditionalForms& traditional);

// True when `ch` (one UTF-8 character) is in GB 2312.
bool isGb2312(std::string_view ch);

// Writes `table` as an XML property list to `path`.
void writeStringPlist(const std::map<std::string, std::string>& table, const std::string& path);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_CHAR_TABLE_H_
