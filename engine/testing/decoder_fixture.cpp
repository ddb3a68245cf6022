/*
 * Collects words, readings and n-grams in memory and turns them into the three binary images the
 * engine's readers load. word() fills two parallel lists, texts and unigrams, whose shared index
 * is the word id; readings and n-grams refer to words by that id. The image functions write their
 * bytes afresh from these lists, so the fixture can be extended and built again. standard() goes
 * through the same calls to make the common dictionary.
 */
#include "engine/testing/decoder_fixture.h"

#include <memory>
#include <stdexcept>

#include "engine/pyData/py_string.h"
#include "engine/utils/memory_buffer.h"
#include "tools/engine_data/bin_lm_writer.h"
#include "tools/engine_data/pinyin_dat_writer.h"
#include "tools/engine_data/vocab_writer.h"

namespace zanvo::testing {

// Tests compare a reader's answer with this value, not with the float they passed in, because
// quantizing rounds it.
float stored(float logProb) { return BinLMFormat::dequantizeProb(BinLMFormat::quantizeProb(logProb)); }

// Cuts at each apostrophe: "ni'hao" gives "ni" (cut at 2), then begins at 3, finds no further cut
// and takes "hao" as the last part. A trailing apostrophe leaves an empty last part, which is
// looked up like the others.
std::vector<int32_t> codesOf(std::string_view pinyin) {
  std::vector<int32_t> codes;
  size_t begin = 0;
  while (true) {
    const size_t cut = pinyin.find('\'', begin);
    const std::string_view part = pinyin.substr(begin, cut == std::string_view::npos ? cut : cut - begin);
    auto code = PyString::pyCode(part);
    if (!code) throw std::invalid_argument("Not a syllable: " + std::string(part));
    codes.push_back(*code);
    if (cut == std::string_view::npos) return codes;
    begin = cut + 1;
  }
}

int32_t DecoderFixture::word(const std::string& text, std::string_view pinyin, float logProb, float backoff) {
  // The id is the index the word is about to take, so it must be read before the push.
  const auto id = static_cast<int32_t>(words_.size());
  words_.push_back(text);
  unigrams_.emplace_back(logProb, backoff);
  if (!pinyin.empty()) reading(id, pinyin);
  return id;
}

void DecoderFixture::reading(int32_t id, std::string_view pinyin) { entries_.push_back({codesOf(pinyin), id}); }

void DecoderFixture::bigram(int32_t w1, int32_t w2, float logProb, float backoff) {
  grams_.push_back({{w1, w2}, logProb, backoff});
}

void DecoderFixture::trigram(int32_t w1, int32_t w2, int32_t w3, float logProb) {
  grams_.push_back({{w1, w2, w3}, logProb, 0.0f});
}

std::vector<uint8_t> DecoderFixture::vocabBytes() const { return VocabWriter(words_).bytes(); }

std::vector<uint8_t> DecoderFixture::binLMBytes() const {
  BinLMWriter lm(static_cast<int32_t>(words_.size()));
  for (size_t i = 0; i < unigrams_.size(); ++i) {
    lm.setUnigram(static_cast<int32_t>(i), unigrams_[i].first, unigrams_[i].second);
  }
  for (const Gram& g : grams_) {
    // grams_ is filled by bigram() and trigram() alone, so an entry that does not have two words
    // has three. The 0.0 backoff kept with a trigram is not written.
    if (g.words.size() == 2) {
      lm.addBigram(g.words[0], g.words[1], g.logProb, g.backoff);
    } else {
      lm.addTrigram(g.words[0], g.words[1], g.words[2], g.logProb);
    }
  }
  return lm.bytes();
}

std::vector<uint8_t> DecoderFixture::pinyinDATBytes() const {
  PinyinDatWriter index;
  // Each reading is added with a list of one id, so words that share a reading reach the writer as
  // separate additions: bei'jing comes once with 8 and once with 9.
  for (const Entry& e : entries_) index.add(e.syllables, std::vector<int32_t>{e.id});
  return index.bytes();
}

EngineData DecoderFixture::build() const {
  auto over = [](std::vector<uint8_t> bytes) { return std::make_shared<HeapMemoryBuffer>(std::move(bytes)); };
  return EngineData{std::make_shared<const Vocab>(over(vocabBytes())),
                    std::make_shared<const BinLM>(over(binLMBytes())),
                    std::make_shared<const PinyinDAT>(over(pinyinDATBytes()))};
}

DecoderFixture DecoderFixture::standard() {
  DecoderFixture f;
  f.word("你", "ni", -2.5f, -0.5f);
  f.word("好", "hao", -2.2f, -0.4f);
  f.word("你好", "ni'hao", -2.0f, -0.3f);
  f.word("中", "zhong", -2.4f);
  f.word("国", "guo", -2.6f);
  f.word("中国", "zhong'guo", -1.8f);
  f.word("我", "wo", -1.5f, -0.2f);
  f.word("爱", "ai", -2.1f, -0.6f);
  f.word("北京", "bei'jing", -2.3f);
  f.word("背景", "bei'jing", -2.8f);
  f.word("西", "xi", -3.0f);
  f.word("安", "an", -2.9f);
  // Two syllables, xi and an, while 先 below has the single syllable xian: the same letters with
  // two readings.
  f.word("西安", "xi'an", -2.7f);
  f.word("先", "xian", -2.5f);
  f.word("字", "zi", -3.1f);
  f.word("之", "zhi", -2.0f);
  f.word("知识", "zhi'shi", -2.6f);
  f.word("人", "ren", -2.2f);
  f.word("中国人", "zhong'guo'ren", -3.0f);
  f.word("是", "shi", -1.9f);
  // Listed under shi as 是 时 诗, not in id order.
  f.word("诗", "", -2.4f);
  f.word("时", "shi", -2.4f);
  // 20 is the id 诗 got above, when it was added without a reading.
  f.reading(20, "shi");
  f.word("你好吗", "ni'hao'ma", -3.3f);
  f.word("倪", "ni", -4.0f);
  f.word("吗", "ma", -2.9f);
  f.bigram(fx::wo, fx::ai, -0.5f, -0.25f);
  f.trigram(fx::wo, fx::ai, fx::beijing, -0.3f);
  f.bigram(fx::zhongguo, fx::ren, -0.7f);
  return f;
}

}  // namespace zanvo::testing
