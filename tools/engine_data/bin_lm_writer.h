// BinLMWriter: builds the language model zvo.binlm that BinLM
// (engine/slm/bin_lm.h, where the format is described) reads.
//
//   BinLMWriter lm(vocab.size());                 // U = the vocabulary's N
//   lm.setUnigram(12, -3.2f, -0.4f);              // log10 prob, log10 back-off
//   lm.addBigram(3, 12, -1.1f, -0.2f);
//   lm.addTrigram(3, 12, 5, -0.7f);               // needs bigram (3, 12)
//   lm.writeFile(dir + "/zvo.binlm");
//
// Values are base-10 logarithms as in an ARPA file; each is clamped to
// -10 .. 0 and quantised to one byte by BinLMFormat::quantizeProb when it is
// given. N-grams may be given in any order: bytes() groups and sorts them and
// fills the cumulative first-bigram and first-trigram indices.
#ifndef ZANVO_TOOLS_ENGINE_DATA_BIN_LM_WRITER_H_
#define ZANVO_TOOLS_ENGINE_DATA_BIN_LM_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace zanvo {

class BinLMWriter {
 public:
  // A model over word ids 0 .. unigramCount - 1; each word starts with log
  // probability -10 and back-off 0 until setUnigram.
  explicit BinLMWriter(int32_t unigramCount);

  // Each of these throws std::invalid_argument for a NaN value and for a word
  // id outside 0 .. unigramCount - 1.

  // The header's answer for a word id at or beyond the unigram count; -10 and
  // 0 unless set.
  void setDefaults(float logProb, float backoff);
  void setUnigram(int32_t w, float logProb, float backoff);
  void addBigram(int32_t w1, int32_t w2, float logProb, float backoff);
  void addTrigram(int32_t w1, int32_t w2, int32_t w3, float logProb);

  // The complete file image. Sorts the n-grams it holds. Throws
  // std::invalid_argument for an n-gram given twice and for a trigram whose
  // bigram (w1, w2) was not given.
  std::vector<uint8_t> bytes();
  void writeFile(const std::string& path);

 private:
  struct Unigram {
    uint8_t prob;
    uint8_t backoff;
  };
  struct Bigram {
    int32_t w1, w2;
    uint8_t prob, backoff;
  };
  struct Trigram {
    int32_t w1, w2, w3;
    uint8_t prob;
  };

  void checkId(int32_t w) const;

  float defaultLogProb_;
  float defaultBackoff_;
  std::vector<Unigram> unigrams_;
  std::vector<Bigram> bigrams_;
  std::vector<Trigram> trigrams_;
};

}  // namespace zanvo

#endif  // ZANVO_TOOLS_ENGINE_DATA_BIN_LM_WRITER_H_
