/*
 * Writes the vocabulary, pinyin index and language model files from one EngineVocabulary. They
 * share a numbering that must stay identical across the three: words keep their ids from 0, and
 * separate readings follow from wordCount in their stored order.
 */
#include "tools/data/engine_files.h"

#include <map>
#include <utility>
#include <vector>

#include "engine/pyData/py_string.h"
#include "tools/engine_data/bin_lm_writer.h"
#include "tools/engine_data/pinyin_dat_writer.h"
#include "tools/engine_data/vocab_writer.h"

namespace zanvo::data {

int32_t fullSyllableCode(std::string_view spelling) {
  std::optional<int32_t> code = PyString::pyCode(spelling);
  // The empty optional is tested first, since the other two checks dereference it.
  if (!code || !PyString::isValidPinyin(*code) || PyString::isShengMu(*code)) return 0;
  return *code;
}

EngineFileCounts writeEngineFiles(const EngineVocabulary& vocabulary, const std::string& dir) {
  const auto& words = vocabulary.words;
  const auto& separate = vocabulary.separateReadings;
  const int32_t wordCount = static_cast<int32_t>(words.size());
  const int32_t n = wordCount + static_cast<int32_t>(separate.size());

  std::vector<std::string> texts;
  texts.reserve(n);
  for (const VocabularyWord& w : words) texts.push_back(w.text);
  // Repeats the word's text, so the id of a separate reading still resolves to the right
  // characters.
  for (const SeparateReading& s : separate) texts.push_back(words[s.word].text);
  VocabWriter(texts).writeFile(dir + "/zvo.vocab.bin");

  std::vector<float> unigram(n);
  for (int32_t id = 0; id < wordCount; ++id) unigram[id] = words[id].logProb;
  // (word, reading index) -> the reading's own id.
  std::map<std::pair<int32_t, size_t>, int32_t> ownId;
  for (int32_t i = 0; i < static_cast<int32_t>(separate.size()); ++i) {
    unigram[wordCount + i] = separate[i].logProb;
    // With 4 words, the first separate reading gets id 4.
    ownId.emplace(std::make_pair(separate[i].word, separate[i].reading), wordCount + i);
  }

  PinyinDatWriter index(3);
  for (int32_t id = 0; id < wordCount; ++id) {
    const std::vector<Reading>& readings = words[id].readings;
    for (size_t r = 0; r < readings.size(); ++r) {
      auto own = ownId.find({id, r});
      // A separate reading's id replaces the word's id under these codes; the word is not listed
      // there as well.
      const int32_t one[] = {own == ownId.end() ? id : own->second};
      index.add(readings[r].codes, one);
    }
  }
  // Ranking comes after the last add, and unigram must already hold values for the separate
  // readings too.
  index.rankBy(unigram);
  index.writeFile(dir + "/zvo.pydat");

  BinLMWriter lm(n);
  for (int32_t id = 0; id < wordCount; ++id) lm.setUnigram(id, words[id].logProb, words[id].backoff);
  for (int32_t id = wordCount; id < n; ++id) lm.setUnigram(id, unigram[id], 0.0f);
  for (const ArpaBigram& b : vocabulary.bigrams) lm.addBigram(b.w1, b.w2, b.logProb, b.backoff);
  for (const ArpaTrigram& t : vocabulary.trigrams) lm.addTrigram(t.w1, t.w2, t.w3, t.logProb);
  lm.writeFile(dir + "/zvo.binlm");
  return {index.entryCount()};
}

}  // namespace zanvo::data
