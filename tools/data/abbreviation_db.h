// superJP.db: phrases of 2 to 5 syllables for abbreviated input.
//
// Table jwN (N = 2 ... 5) has the INTEGER columns p1 ... pN, the syllable
// codes of one reading, and Word, the phrases of that reading with their
// weights: "phrase|weight|phrase|weight...", heaviest first, at most
// kMaxPhrasesPerRow of them. One row per syllable sequence; an index on
// (p1 ... pN) serves the lookups, which compare the columns with decimal
// texts and so need integer affinity. A weight is the phrase's probability
// (unigram times reading) scaled by 1e8 and rounded, at least 1.
//
// These rows also rank the words of a whole input typed alone, which comes
// without context: the unigram a phrase is ranked by may differ from the
// decoder's (WordRanks).
#ifndef ZANVO_TOOLS_DATA_ABBREVIATION_DB_H_
#define ZANVO_TOOLS_DATA_ABBREVIATION_DB_H_

#include <string>
#include <unordered_map>

#include "tools/data/engine_vocabulary.h"

namespace zanvo::data {

inline constexpr size_t kMaxPhrasesPerRow = 20;

// The weight stored for a phrase of log10 probability `logProb`.
int64_t phraseWeight(double logProb);

// Word text -> the log10 unigram probability its phrases are ranked by.
using WordRanks = std::unordered_map<std::string, float>;

// Writes the database to `path`; returns the number of rows written. A word
// of `ranks` is ranked by its entry there (times its reading's
// probability), any other by its unigram in `vocabulary`.
size_t writeAbbreviationDb(const EngineVocabulary& vocabulary, const std::string& path,
                           const WordRanks& ranks = {});

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_ABBREVIATION_DB_H_
