// The decoder's vocabulary: the words of the word list joined with the
// language model into one word-id space, which the vocabulary, syllable-index
// and language-model files share.
//
// Invariants of a built EngineVocabulary:
// - every word has a non-empty text and at least one reading of 1 ... 8 full
//   syllables; words are unique;
// - ids run from 0 to words.size() - 1 in order of falling unigram log10
//   probability, words of equal probability in byte order of their text;
// - bigrams are unique and sorted by (w1, w2); trigrams are unique, sorted by
//   (w1, w2, w3), and each trigram's (w1, w2) is a bigram;
// - separateReadings run by falling logProb (equals by word id, then reading
//   index); each names a reading, never a word's first, whose probability
//   relative to the word's best reading lies below kSeparateReadingLogRatio.
//
// The decoder's files number the words 0 ... words.size() - 1 and separate
// reading i words.size() + i.
#ifndef ZANVO_TOOLS_DATA_ENGINE_VOCABULARY_H_
#define ZANVO_TOOLS_DATA_ENGINE_VOCABULARY_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/data/arpa_model.h"
#include "tools/data/lexicon.h"

namespace zanvo::data {

// The syllable code of a full syllable ("zhong"), or 0 when the spelling is
// not one (a bare initial such as "m" counts as none: keys hold full
// syllables only).
using SyllableCoder = std::function<int32_t(std::string_view)>;

struct Reading {
  std::vector<std::string> syllables;
  std::vector<int32_t> codes;
  double logProb = 0;  // log10 P(this reading | word)
};

struct VocabularyWord {
  std::string text;
  float logProb = 0;  // unigram log10 probability
  float backoff = 0;
  bool inModel = false;  // false: a word-list word the model does not know
  std::vector<Reading> readings;  // best reading first

  // The reading with the highest probability (the first of equals).
  const Reading& bestReading() const { return readings.front(); }
};

// A rare reading that the decoder's files index under an id of its own: the
// decoder scores a word by its id alone, so a reading that shares the word's
// id weighs as much as the word's best reading (和 read "huo" as much as 和
// read "he"). The id carries the word's text, the unigram `logProb` and
// back-off 0, and no n-grams.
struct SeparateReading {
  int32_t word = 0;    // the word's id
  size_t reading = 0;  // index into the word's readings
  // The word's unigram plus log10 of P(this reading) / P(best reading).
  float logProb = 0;
};

// A reading gets an id of its own when its probability relative to the word's
// best reading lies below 10^kSeparateReadingLogRatio. Its own id costs it the
// word's n-grams, and a bigram of the model raises a polyphonic word over its
// back-off estimate by about a factor of ten (median 0.99 in log10 over the
// bigrams of libime's model that end in one): below a tenth, ignoring the
// reading's probability costs more than losing the n-grams does.
inline constexpr double kSeparateReadingLogRatio = -1.0;

struct EngineVocabulary {
  std::vector<VocabularyWord> words;  // index = word id
  std::vector<ArpaBigram> bigrams;
  std::vector<ArpaTrigram> trigrams;
  std::vector<SeparateReading> separateReadings;

  // What was left out, for the build's report.
  size_t droppedReadings = 0;    // invalid syllable or too many syllables
  size_t droppedModelWords = 0;  // model words without any usable reading
  size_t droppedBigrams = 0;
  size_t droppedTrigrams = 0;
};

inline constexpr size_t kMaxKeySyllables = 8;

// The unigram log10 probability of a word-list word the model lacks: the
// model's "<unk>" (or its lowest unigram when it has none) minus 1, at least
// -10.
float unknownWordLogProb(const ArpaModel& model);

// Joins `lexicon` and `model`. A word-list word that the model lacks gets the
// unigram probability of the model's "<unk>" (or its lowest unigram when it
// has none) minus 1, so that it ranks below every word the model knows, and
// back-off 0. Model words without a usable reading, and every n-gram that
// names one, are left out. Rare readings become separateReadings; the words
// keep all their readings.
EngineVocabulary buildEngineVocabulary(const std::vector<LexiconEntry>& lexicon,
                                       const ArpaModel& model, const SyllableCoder& coder);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_ENGINE_VOCABULARY_H_
