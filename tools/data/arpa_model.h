// A back-off language model of up to three words, read from the ARPA text
// format (log10 probabilities and back-off weights):
//
//   \data\ (header line)
//   ngram 1=<count>
//   ngram 2=<count>
//   ngram 3=<count>
//   \1-grams:
//   <log10 p> <word> [<log10 back-off>]
//   \2-grams:
//   <log10 p> <word1> <word2> [<log10 back-off>]
//   \3-grams:
//   <log10 p> <word1> <word2> <word3>
//   \end\ (last line)
//
// Fields are separated by spaces or TABs. Words of the higher orders are kept
// as indices into `unigrams`.
#ifndef ZANVO_TOOLS_DATA_ARPA_MODEL_H_
#define ZANVO_TOOLS_DATA_ARPA_MODEL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::data {

struct ArpaUnigram {
  std::string word;
  float logProb = 0;
  float backoff = 0;
};

struct ArpaBigram {
  int32_t w1 = 0, w2 = 0;
  float logProb = 0;
  float backoff = 0;
};

struct ArpaTrigram {
  int32_t w1 = 0, w2 = 0, w3 = 0;
  float logProb = 0;
};

struct ArpaModel {
  std::vector<ArpaUnigram> unigrams;  // in file order
  std::vector<ArpaBigram> bigrams;    // in file order
  std::vector<ArpaTrigram> trigrams;  // in file order
};

// Parses a whole ARPA file. With `unigramsOnly` the parse stops after the
// unigram section. Fails with MalformedSource (naming the line) on a missing
// \data\ header, an order above 3, a section whose entry count differs from
// the header, an n-gram that names a word missing from the unigrams, a
// repeated unigram, or a number that does not parse.
ArpaModel parseArpa(std::string_view text, bool unigramsOnly = false);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_ARPA_MODEL_H_
