// The word list with readings (libime's dict_sc.txt).
//
// One entry a line: the word, its pinyin with the syllables joined by "'",
// and optionally the log10 probability of this reading among the word's
// readings, separated by one TAB each or, without the probability, by one
// space:
//   你好 ni'hao
//   了	le	-0.05
// A word with several readings has one line per reading.
#ifndef ZANVO_TOOLS_DATA_LEXICON_H_
#define ZANVO_TOOLS_DATA_LEXICON_H_

#include <string>
#include <string_view>
#include <vector>

namespace zanvo::data {

struct LexiconEntry {
  std::string word;
  // Syllable spellings in lower case, ü written "v" ("lv") and üe written
  // "ue" ("lue"), as the engine spells them.
  std::vector<std::string> syllables;
  // log10 probability of this reading of the word; 0 when the line has none.
  double readingLogProb = 0;

  bool operator==(const LexiconEntry&) const = default;
};

// Parses the whole file. Fails with MalformedSource naming the line for a
// line without word or pinyin, an empty syllable, a syllable with characters
// other than a-z, or a probability that is not a number. Empty lines are
// skipped.
std::vector<LexiconEntry> parseLexicon(std::string_view text);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_LEXICON_H_
