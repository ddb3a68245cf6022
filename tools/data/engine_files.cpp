#include "tools/data/engine_files.h"

#include <vector>

#include "engine/pyData/py_string.h"
#include "tools/engine_data/bin_lm_writer.h"
#include "tools/engine_data/pinyin_dat_writer.h"
#include "tools/engine_data/vocab_writer.h"

namespace zanvo::data {

int32_t fullSyllableCode(std::string_view spelling) {
  std::optional<int32_t> code = PyString::pyCode(spelling);
  if (!code || !PyString::isValidPinyin(*code) || PyString::isShengMu(*code)) return 0;
  return *code;
}

EngineFileCounts writeEngineFiles(const EngineVocabulary& vocabulary, const std::string& dir) {
  const auto& words = vocabulary.words;
  const int32_t n = static_cast<int32_t>(words.size());

  std::vector<std::string> texts;
  texts.reserve(words.size());
  for (const VocabularyWord& w : words) texts.push_back(w.text);
  VocabWriter(texts).writeFile(dir + "/zvo.vocab.bin");

  PinyinDatWriter index(3);
  std::vector<float> unigram(words.size());
  for (int32_t id = 0; id < n; ++id) {
    unigram[id] = words[id].logProb;
    for (const Reading& r : words[id].readings) {
      const int32_t one[] = {id};
      index.add(r.codes, one);
    }
  }
  // Ids already run best first, so each list is in order; ranking keeps it so
  // even if a list was built out of order.
  index.rankBy(unigram);
  index.writeFile(dir + "/zvo.pydat");

  BinLMWriter lm(n);
  for (int32_t id = 0; id < n; ++id) lm.setUnigram(id, words[id].logProb, words[id].backoff);
  for (const ArpaBigram& b : vocabulary.bigrams) lm.addBigram(b.w1, b.w2, b.logProb, b.backoff);
  for (const ArpaTrigram& t : vocabulary.trigrams) lm.addTrigram(t.w1, t.w2, t.w3, t.logProb);
  lm.writeFile(dir + "/zvo.binlm");
  return {index.entryCount()};
}

}  // namespace zanvo::data
