// The screen-reader tables of the input method: for each Chinese character a
// common word that holds it, so that a screen reader can tell homophones
// apart ("你" is read "你们").
//
//   "VoiceOverLib 2.plist"  character -> word            (voiceOverLibVersion 0)
//   "VoiceOverLib.plist"    character -> word + "的" + character  (version 1)
//
// Both are property-list dictionaries of text to text. The word for a
// character is, among the vocabulary's words of two to four Han characters
// that hold it, the shortest, then the most probable, then the first.
#ifndef ZANVO_TOOLS_DATA_VOICE_OVER_LIB_H_
#define ZANVO_TOOLS_DATA_VOICE_OVER_LIB_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::data {

struct ScoredWord {
  std::string word;    // UTF-8
  double logProb = 0;  // the word's unigram log probability
};

// Character (UTF-8) -> word, from the words in vocabulary order.
std::map<std::string, std::string> buildVoiceOverLib(const std::vector<ScoredWord>& words);

// The same table in the "word的character" form.
std::map<std::string, std::string> voiceOverLibOldStyle(const std::map<std::string, std::string>& table);

// The characters of a UTF-8 text, each as its own UTF-8 text; none when the
// text is not valid UTF-8.
std::vector<std::string> utf8Characters(std::string_view text);
// True for a character of the CJK unified ideograph blocks (and their
// compatibility block).
bool isHanCharacter(std::string_view ch);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_VOICE_OVER_LIB_H_
