#include "tools/data/text_adaptation.h"

#include <unordered_map>
#include <unordered_set>

#include "tools/data/engine_vocabulary.h"
#include "tools/data/model_mixture.h"
#include "tools/data/word_segmenter.h"

namespace zanvo::data {

TextAdaptation adaptModelToText(ArpaModel& model, const std::vector<LexiconEntry>& lexicon,
                                const std::vector<std::string>& texts, double weight, double unigramWeight,
                                ArpaModel* alone, double aloneUnigramWeight) {
  const double unknown = unknownWordLogProb(model);
  std::unordered_map<std::string, double> words;
  for (const LexiconEntry& entry : lexicon) words.emplace(entry.word, unknown);
  for (const ArpaUnigram& u : model.unigrams) {
    if (auto it = words.find(u.word); it != words.end()) it->second = u.logProb;
  }
  WordSegmenter segmenter(std::move(words), unknown);
  TextCounts counts;
  // A message that several catalogs share (gnulib's, a menu's "编辑") is
  // one text: its repeats say how software is built, not how often people
  // write it.
  std::unordered_set<std::string_view> seen;
  for (const std::string& text : texts) {
    if (!seen.insert(text).second) continue;
    segmenter.segment(text, [&](const std::vector<std::string_view>& sentence) { counts.addSentence(sentence); });
  }
  mixTextCounts(model, counts, weight, unigramWeight, kTextModelDiscount);
  if (alone != nullptr && aloneUnigramWeight > 0) {
    mixTextCounts(*alone, counts, 0.0, aloneUnigramWeight, kTextModelDiscount);
  }
  return {seen.size(), counts.wordCount(), counts.distinctWords(), counts.pairCount()};
}

}  // namespace zanvo::data
