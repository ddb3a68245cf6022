/*
 * Merges a pronunciation lexicon with an ARPA model into one vocabulary whose ids follow falling
 * unigram probability. Lexicon entries become words with coded readings, the model then supplies
 * probabilities, and the n-grams are rewritten to the new ids, sorted and stripped of duplicates.
 * The order of the stages matters: n-grams need the final ids, and trigrams are checked against
 * the finished bigram list. Readings much rarer than a word's best one are finally listed apart
 * with a probability of their own. What is discarded on the way is counted in the result.
 */
#include "tools/data/engine_vocabulary.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <tuple>
#include <unordered_map>

namespace zanvo::data {
namespace {

// Floor for the probability given to words the model lacks; values taken from the model are not
// raised to it here.
constexpr float kMinLogProb = -10.0f;

}  // namespace

// An <unk> entry decides as soon as it is met, wherever it stands. Otherwise the result is one
// below the lowest real word, a tenth in ARPA's base-10 logs: -2 gives -3, while -9.5 stops at
// -10. A model without words gives -10.
float unknownWordLogProb(const ArpaModel& model) {
  float lowest = 0;
  bool any = false;
  for (const ArpaUnigram& u : model.unigrams) {
    if (u.word == "<unk>") return std::max(kMinLogProb, u.logProb - 1.0f);
    if (u.word == "<s>" || u.word == "</s>") continue;
    lowest = any ? std::min(lowest, u.logProb) : u.logProb;
    any = true;
  }
  return std::max(kMinLogProb, (any ? lowest : kMinLogProb + 1.0f) - 1.0f);
}

EngineVocabulary buildEngineVocabulary(const std::vector<LexiconEntry>& lexicon,
                                       const ArpaModel& model, const SyllableCoder& coder) {
  EngineVocabulary out;

  // Words with their usable readings, in first-seen order of the word list.
  std::vector<VocabularyWord> words;
  std::unordered_map<std::string, size_t> index;
  for (const LexiconEntry& entry : lexicon) {
    Reading reading;
    reading.syllables = entry.syllables;
    reading.logProb = entry.readingLogProb;
    // One bad syllable discards the entire reading. An empty or overlong one is ruled out before
    // the coder is called.
    bool usable = !entry.syllables.empty() && entry.syllables.size() <= kMaxKeySyllables;
    for (const std::string& s : entry.syllables) {
      int32_t code = usable ? coder(s) : 0;
      if (code == 0) {
        usable = false;
        break;
      }
      reading.codes.push_back(code);
    }
    if (!usable) {
      ++out.droppedReadings;
      continue;
    }
    // The map stores positions in words, so that vector must not be reordered while the map is in
    // use.
    auto [it, added] = index.emplace(entry.word, words.size());
    if (added) {
      words.push_back(VocabularyWord{entry.word, 0, 0, false, {}});
    }
    std::vector<Reading>& readings = words[it->second].readings;
    auto same = std::find_if(readings.begin(), readings.end(),
                             [&](const Reading& r) { return r.codes == reading.codes; });
    if (same == readings.end()) {
      readings.push_back(std::move(reading));
    } else {
      // Readings with equal codes count as one, even if spelled differently, and keep the higher
      // probability.
      same->logProb = std::max(same->logProb, reading.logProb);
    }
  }

  // Unigrams from the model; model-only words have no reading and drop out.
  const float unknown = unknownWordLogProb(model);
  // Set as a default first; words found in the model are overwritten below, and the rest keep it
  // with inModel false.
  for (VocabularyWord& w : words) w.logProb = unknown;
  std::vector<int32_t> fromModel(model.unigrams.size(), -1);  // model index -> words index
  for (size_t i = 0; i < model.unigrams.size(); ++i) {
    const ArpaUnigram& u = model.unigrams[i];
    auto it = index.find(u.word);
    if (it == index.end()) {
      ++out.droppedModelWords;
      continue;
    }
    VocabularyWord& w = words[it->second];
    w.logProb = u.logProb;
    w.backoff = u.backoff;
    w.inModel = true;
    fromModel[i] = static_cast<int32_t>(it->second);
  }

  for (VocabularyWord& w : words) {
    // Puts the best reading at index 0, which the loop over separate readings relies on. Equal
    // readings keep their lexicon order.
    std::stable_sort(w.readings.begin(), w.readings.end(),
                     [](const Reading& a, const Reading& b) { return a.logProb > b.logProb; });
  }

  // Ids by falling unigram probability, ties by text.
  std::vector<int32_t> order(words.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices and leaves words in place, because fromModel refers to the old positions. The
  // texts are distinct, so the tie-break makes the ids reproducible.
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    if (words[a].logProb != words[b].logProb) return words[a].logProb > words[b].logProb;
    return words[a].text < words[b].text;
  });
  std::vector<int32_t> idOf(words.size());
  out.words.reserve(words.size());
  for (size_t id = 0; id < order.size(); ++id) {
    // idOf is the inverse of order: an order of {2, 0, 1} gives idOf {1, 2, 0}.
    idOf[order[id]] = static_cast<int32_t>(id);
    // The word is moved out, so from here on only out.words holds valid texts and readings.
    out.words.push_back(std::move(words[order[id]]));
  }
  auto remap = [&](int32_t modelIndex) {
    int32_t w = fromModel[modelIndex];
    return w < 0 ? -1 : idOf[w];
  };

  out.bigrams.reserve(model.bigrams.size());
  for (const ArpaBigram& b : model.bigrams) {
    int32_t w1 = remap(b.w1), w2 = remap(b.w2);
    if (w1 < 0 || w2 < 0) {
      ++out.droppedBigrams;
      continue;
    }
    out.bigrams.push_back({w1, w2, b.logProb, b.backoff});
  }
  auto bigramLess = [](const ArpaBigram& a, const ArpaBigram& b) {
    return std::tie(a.w1, a.w2) < std::tie(b.w1, b.w2);
  };
  // Being stable, the sort leaves the first of several equal pairs in front, and that is the one
  // std::unique keeps.
  std::stable_sort(out.bigrams.begin(), out.bigrams.end(), bigramLess);
  auto bigramDup = std::unique(out.bigrams.begin(), out.bigrams.end(),
                               [](const ArpaBigram& a, const ArpaBigram& b) {
                                 return a.w1 == b.w1 && a.w2 == b.w2;
                               });
  out.droppedBigrams += static_cast<size_t>(out.bigrams.end() - bigramDup);
  out.bigrams.erase(bigramDup, out.bigrams.end());

  out.trigrams.reserve(model.trigrams.size());
  for (const ArpaTrigram& t : model.trigrams) {
    int32_t w1 = remap(t.w1), w2 = remap(t.w2), w3 = remap(t.w3);
    // Only the two ids take part in the comparison, so the zero values are placeholders. The
    // binary search needs the bigrams sorted, which is why they are completed first.
    ArpaBigram key{w1, w2, 0, 0};
    if (w1 < 0 || w2 < 0 || w3 < 0 ||
        !std::binary_search(out.bigrams.begin(), out.bigrams.end(), key, bigramLess)) {
      ++out.droppedTrigrams;
      continue;
    }
    out.trigrams.push_back({w1, w2, w3, t.logProb});
  }
  std::stable_sort(out.trigrams.begin(), out.trigrams.end(),
                   [](const ArpaTrigram& a, const ArpaTrigram& b) {
                     return std::tie(a.w1, a.w2, a.w3) < std::tie(b.w1, b.w2, b.w3);
                   });
  auto trigramDup = std::unique(out.trigrams.begin(), out.trigrams.end(),
                                [](const ArpaTrigram& a, const ArpaTrigram& b) {
                                  return a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3;
                                });
  out.droppedTrigrams += static_cast<size_t>(out.trigrams.end() - trigramDup);
  out.trigrams.erase(trigramDup, out.trigrams.end());

  for (size_t id = 0; id < out.words.size(); ++id) {
    const VocabularyWord& w = out.words[id];
    const double best = w.bestReading().logProb;
    for (size_t r = 1; r < w.readings.size(); ++r) {
      const double ratio = w.readings[r].logProb - best;
      // The comparison is strict, so a reading exactly at the limit stays with its word.
      if (ratio < kSeparateReadingLogRatio) {
        // With the word at -1, its best reading at -0.25 and this one at -3.25, the ratio is -3
        // and the stored value -4. The word's own probability is not reduced.
        out.separateReadings.push_back(
            {static_cast<int32_t>(id), r, static_cast<float>(w.logProb + ratio)});
      }
    }
  }
  // Already ordered by word id and reading.
  std::stable_sort(out.separateReadings.begin(), out.separateReadings.end(),
                   [](const SeparateReading& a, const SeparateReading& b) { return a.logProb > b.logProb; });
  return out;
}

}  // namespace zanvo::data
