// A word-frequency list: one word and its count a line, separated by a TAB,
// as Rime's essay.txt holds them ("說\t340332"):
//   <word> TAB <count>
// Counts are whole numbers. Rime keeps traditional forms, the word list
// simplified ones: each word is mapped through `simplify`, and the counts
// of words that become one are added up.
#ifndef ZANVO_TOOLS_DATA_WORD_FREQUENCIES_H_
#define ZANVO_TOOLS_DATA_WORD_FREQUENCIES_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/data/arpa_model.h"
#include "tools/data/lexicon.h"
#include "tools/data/model_mixture.h"

namespace zanvo::data {

struct WordFrequencies {
  TextCounts counts;   // the words' counts, without pairs
  size_t entries = 0;  // lines read
};

// `simplify` takes the list's words joined by "\n" and gives them back in
// the same order (a converter that works on whole texts). Fails with
// MalformedSource naming the line for a line without TAB, an empty word or
// a count that is not a whole number, and when `simplify` changes the
// number of lines. Empty lines are skipped.
WordFrequencies parseWordFrequencies(std::string_view text,
                                     const std::function<std::string(const std::string&)>& simplify);

// Mixes the list's unigrams into `model` with `weight` and `discount`
// (mixTextCounts with pair weight 0: the pairs stay, the back-off weights
// follow). A list lists words with a floor count (every word it knows, how
// rare soever); a discount near that floor leaves the counts above it as the
// list's evidence and spreads the rest by the model's own unigrams. Words of
// `lexicon` that the model lacks (这种: the model cut it as 这 种) first join
// the model at unknownWordLogProb with back-off 0, as the vocabulary would
// give them, so that the list lifts them too. Returns the number of words
// that joined.
size_t mixWordFrequencies(ArpaModel& model, const std::vector<LexiconEntry>& lexicon, const TextCounts& list,
                          double weight, double discount);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_WORD_FREQUENCIES_H_
