#include "tools/data/text_adaptation.h"

#include <unordered_map>

#include "tools/data/engine_vocabulary.h"
#include "tools/data/model_mixture.h"
#include "tools/data/word_segmenter.h"

namespace zanvo::data {

TextAdaptation adaptModelToText(ArpaModel& model, const std::vector<LexiconEntry>& lexicon,
                                const std::vector<std::string>& texts, double weight, double unigramWeight) {
  const double unknown = unknownWordLogProb(model);
  std::unordered_map<std::string, double> words;
  for (const LexiconEntry& entry : lexicon) words.emplace(entry.word, unknown);
  for (const ArpaUnigram& u : model.unigrams) {
    if (auto it = words.find(u.word); it != words.end()) it->second = u.logProb;
  }
  WordSegmenter segmenter(std::move(words), unknown);
  TextCounts counts;
  for (const std::string& text : texts) {
    segmenter.segment(text, [&](const std::vector<std::string_view>& sentence) { counts.addSentence(sentence); });
  }
  mixTextCounts(model, counts, weight, unigramWeight, kTextModelDiscount);
  return {texts.size(), counts.wordCount(), counts.distinctWords(), counts.pairCount()};
}

}  // namespace zanvo::data
