// Adapting libime's general language model to the register typists of this
// input method write in (software, documentation, settings; then everyday
// narrative and dialogue): the Chinese translations of the message catalogs
// of Debian software, then a game's story text, are cut into words of the
// word list and each mixed into the model as a bigram model
// (model_mixture.h).
#ifndef ZANVO_TOOLS_DATA_TEXT_ADAPTATION_H_
#define ZANVO_TOOLS_DATA_TEXT_ADAPTATION_H_

#include <string>
#include <vector>

#include "tools/data/arpa_model.h"
#include "tools/data/lexicon.h"

namespace zanvo::data {

// Weights of the text's model in the mixture, and its discount. Menu and
// button labels fill the catalogs (编辑, 背景, 标记), so their unigrams would
// push such words above general ones: the unigram weight is the largest of
// 0.03, 0.05, 0.07 and 0.09 that keeps the common words of the shipped-data
// checks first (北京 for bei'jing, ahead of 背景; 0.07 loses it). The pair
// weight was then fitted on the analysis half of the clause set
// (bench/README.md).
inline constexpr double kTextModelWeight = 0.3;
inline constexpr double kTextModelUnigramWeight = 0.05;
inline constexpr double kTextModelDiscount = 0.8;
// Story and dialogue text (a game's translation), mixed into the adapted
// model after the catalogs with weights of their own, fitted on the analysis
// halves of both clause sets (bench/README.md). A unigram weight of 0.1 did
// better there but put 比较, 不仅 and 部件 ahead of 北京 for bj.
inline constexpr double kStoryModelWeight = 0.15;
inline constexpr double kStoryModelUnigramWeight = 0.05;

// A general word-frequency list (Rime's essay) mixed into the unigrams last,
// the pairs untouched (word_frequencies.h): a word typed alone is ranked by
// its unigram, and the catalogs and the game text lift their own words there
// (导出 over 到处, 卧室 over 我是). The essay gives every word it knows a
// floor count (median 399); the discount takes that floor off. Weight and
// discount were chosen on the analysis halves of the four clause sets
// (bench/README.md): 0.2, 0.3, 0.35 and 0.5 with discounts 300, 500, 800.
inline constexpr double kFrequencyListWeight = 0.35;
inline constexpr double kFrequencyListDiscount = 500;
// The same list ranks the words of a whole input typed alone (superJP.db,
// WordRanks) with a weight of its own: such a word has no context, so the
// pairs that weigh against the unigrams inside a sentence do not, and the
// catalogs' and the game text's unigrams would put their words first
// (造就 over 早就, 石化 over 实话). On the chat set's analysis half 0.5, 0.7,
// 0.85 and 0.95 were tried: 0.7 and up equal, the clause sets unchanged; the
// smallest kept (bench/README.md). Those words' unigrams leave out the
// catalogs' (labels typed alone in a menu, not by a typist: 导出 over 到处)
// and keep the game text's, whose dialogue is nearer to speech.
inline constexpr double kListFrequencyWeight = 0.7;

struct TextAdaptation {
  size_t texts = 0;     // distinct translations counted
  size_t words = 0;     // words counted
  size_t distinct = 0;  // distinct words
  size_t pairs = 0;     // distinct word pairs
};

// Cuts `texts` into the words of `lexicon` by the most probable sequence under
// `model`'s unigrams (a word the model lacks at unknownWordLogProb), counts
// them, each distinct text once, and mixes the counts into `model`; and, when
// `alone` is given and `aloneUnigramWeight` above 0, their unigrams into
// `alone` (the unigrams of the words typed alone) with that weight.
TextAdaptation adaptModelToText(ArpaModel& model, const std::vector<LexiconEntry>& lexicon,
                                const std::vector<std::string>& texts, double weight = kTextModelWeight,
                                double unigramWeight = kTextModelUnigramWeight, ArpaModel* alone = nullptr,
                                double aloneUnigramWeight = 0);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_TEXT_ADAPTATION_H_
