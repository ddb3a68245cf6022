// A small hand-made dictionary for the lattice and decoder tests: a few dozen
// words over a dozen syllables, with chosen log probabilities, written by the
// data-file writers and read back by the real readers.
//
//   DecoderFixture f;
//   f.word("你好", "ni'hao", -2.0f);
//   EngineData data = f.build();
#ifndef ZANVO_ENGINE_TESTING_DECODER_FIXTURE_H_
#define ZANVO_ENGINE_TESTING_DECODER_FIXTURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/utils/engine_data.h"

namespace zanvo::testing {

// A log probability as the model file stores it (one byte, 10/255 steps).
float stored(float logProb);

// Syllable codes of "ni'hao"; throws std::invalid_argument for an unknown
// syllable.
std::vector<int32_t> codesOf(std::string_view pinyin);

class DecoderFixture {
 public:
  // Adds a word under `pinyin` (syllables joined by "'"; "" for none yet);
  // returns its id.
  int32_t word(const std::string& text, std::string_view pinyin, float logProb, float backoff = 0.0f);
  // Lists an existing word under another reading too.
  void reading(int32_t id, std::string_view pinyin);
  void bigram(int32_t w1, int32_t w2, float logProb, float backoff = 0.0f);
  void trigram(int32_t w1, int32_t w2, int32_t w3, float logProb);

  // Readers over the written images. Index lists keep the order in which the
  // words were added (not re-ranked), so a test controls ties.
  EngineData build() const;
  // The three images, for tests that need files.
  std::vector<uint8_t> vocabBytes() const;
  std::vector<uint8_t> binLMBytes() const;
  std::vector<uint8_t> pinyinDATBytes() const;

  // The dictionary most decoder tests use (ids in this order):
  //   0 你 ni -2.5 (bo -0.5)   1 好 hao -2.2 (bo -0.4)   2 你好 ni'hao -2.0 (bo -0.3)
  //   3 中 zhong -2.4          4 国 guo -2.6             5 中国 zhong'guo -1.8
  //   6 我 wo -1.5 (bo -0.2)   7 爱 ai -2.1 (bo -0.6)    8 北京 bei'jing -2.3
  //   9 背景 bei'jing -2.8     10 西 xi -3.0             11 安 an -2.9
  //   12 西安 xi'an -2.7       13 先 xian -2.5           14 字 zi -3.1
  //   15 之 zhi -2.0           16 知识 zhi'shi -2.6      17 人 ren -2.2
  //   18 中国人 zhong'guo'ren -3.0                        19 是 shi -1.9
  //   20 诗 shi -2.4           21 时 shi -2.4            22 你好吗 ni'hao'ma -3.3
  //   23 倪 ni -4.0            24 吗 ma -2.9
  // shi lists 是 时 诗 (ties out of id order). n-grams: 我 爱 (-0.5, bo
  // -0.25); 我 爱 北京 -0.3; 中国 人 (-0.7).
  static DecoderFixture standard();

 private:
  struct Entry {
    std::vector<int32_t> syllables;
    int32_t id;
  };
  struct Gram {
    std::vector<int32_t> words;
    float logProb;
    float backoff;
  };
  std::vector<std::string> words_;
  std::vector<std::pair<float, float>> unigrams_;
  std::vector<Entry> entries_;
  std::vector<Gram> grams_;
};

// Words of the standard fixture by name.
namespace fx {
inline constexpr int32_t ni = 0, hao = 1, nihao = 2, zhong = 3, guo = 4, zhongguo = 5, wo = 6, ai = 7,
                         beijing = 8, beijingBg = 9, xi = 10, an = 11, xiAn = 12, xian = 13, zi = 14,
                         zhi = 15, zhishi = 16, ren = 17, zhongguoren = 18, shi = 19, shiPoem = 20,
                         shiTime = 21, nihaoma = 22, niName = 23, ma = 24;
}  // namespace fx

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_DECODER_FIXTURE_H_
