// Adapting the back-off language model to a text collection: word and word
// pair counts of the text become a bigram model, which is mixed into the
// model with a fixed weight.
//
// The count model (absolute discounting with discount D, backing off to the
// base model's unigrams for words the text lacks):
//   P_C(w)     = max(c(w) - D, 0) / N + D * V / N * P_A(w)
//   P_C(w | v) = max(c(v, w) - D, 0) / c(v) + g(v) * P_C(w),  g(v) the rest
// with N the words counted and V the distinct words counted. The mixture is
//   P(w)     = (1 - unigramWeight) * P_A(w) + unigramWeight * P_C(w)
//   P(w | h) = (1 - weight) * P_A(w | h) + weight * P_C(w | last word of h)
// stored as a back-off model again: the unigrams of the base model, the
// union of both models' bigrams, the base model's trigrams, and back-off
// weights that make each context's distribution sum to one (the static
// interpolation of two back-off models). The unigram weight stands apart
// because a text's unigrams carry its register into every context, its
// pairs only into the contexts they follow. A word-frequency list has no
// pairs: mixed with weight 0, it changes the unigrams alone, and the back-off
// weights follow them.
#ifndef ZANVO_TOOLS_DATA_MODEL_MIXTURE_H_
#define ZANVO_TOOLS_DATA_MODEL_MIXTURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/data/arpa_model.h"

namespace zanvo::data {

// Words and word pairs of sentences; each sentence runs from "<s>" to
// "</s>", which are counted as pair members ("<s>" also as the context's
// count), not as words.
class TextCounts {
 public:
  void addSentence(const std::vector<std::string_view>& words);
  // `count` occurrences of `word` without their neighbours (a frequency list).
  void addWord(std::string_view word, uint64_t count);

  size_t wordCount() const { return tokens_; }
  size_t distinctWords() const { return distinct_; }
  size_t pairCount() const { return pairs_.size(); }

 private:
  friend void mixTextCounts(ArpaModel& model, const TextCounts& counts, double weight, double unigramWeight,
                            double discount);
  int32_t idOf(std::string_view word);

  std::unordered_map<std::string, int32_t> ids_;
  std::vector<std::string> words_;
  std::vector<uint64_t> counts_;  // occurrences as a context (a word, or "<s>")
  std::unordered_map<uint64_t, uint32_t> pairs_;  // (v << 32 | w) -> count
  size_t tokens_ = 0;
  size_t distinct_ = 0;
};

// Mixes `counts` into `model` with `weight` (0 <= weight < 1), `unigramWeight`
// (0 <= unigramWeight < 1) and `discount` (above 0: taken off every count,
// so a frequency list's floor of hundreds may be one). Words of the text
// that the model lacks take part in the counts but get no entries.
// Fails with std::invalid_argument for a weight or discount out of range or a
// model without unigrams.
void mixTextCounts(ArpaModel& model, const TextCounts& counts, double weight, double unigramWeight,
                   double discount);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_MODEL_MIXTURE_H_
