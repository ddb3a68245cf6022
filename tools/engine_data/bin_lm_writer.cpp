#include "tools/engine_data/bin_lm_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "engine/slm/bin_lm.h"
#include "tools/engine_data/byte_sink.h"
#include "tools/engine_data/data_file.h"

namespace zanvo {
namespace {

uint8_t quantize(float value) { return BinLMFormat::quantizeProb(value); }

std::string pairText(int32_t w1, int32_t w2) {
  return "(" + std::to_string(w1) + ", " + std::to_string(w2) + ")";
}

}  // namespace

BinLMWriter::BinLMWriter(int32_t unigramCount)
    : defaultLogProb_(BinLMFormat::MIN_LOG_PROB), defaultBackoff_(BinLMFormat::MAX_LOG_PROB) {
  if (unigramCount < 0) throw std::invalid_argument("Negative unigram count");
  unigrams_.assign(static_cast<size_t>(unigramCount), Unigram{quantize(BinLMFormat::MIN_LOG_PROB),
                                                              quantize(BinLMFormat::MAX_LOG_PROB)});
}

void BinLMWriter::checkId(int32_t w) const {
  if (w < 0 || static_cast<size_t>(w) >= unigrams_.size()) {
    throw std::invalid_argument("Word id " + std::to_string(w) + " outside 0 .. " +
                                std::to_string(static_cast<int64_t>(unigrams_.size()) - 1));
  }
}

void BinLMWriter::setDefaults(float logProb, float backoff) {
  if (std::isnan(logProb) || std::isnan(backoff)) throw std::invalid_argument("Cannot round NaN value.");
  defaultLogProb_ = logProb;
  defaultBackoff_ = backoff;
}

void BinLMWriter::setUnigram(int32_t w, float logProb, float backoff) {
  checkId(w);
  unigrams_[w] = Unigram{quantize(logProb), quantize(backoff)};
}

void BinLMWriter::addBigram(int32_t w1, int32_t w2, float logProb, float backoff) {
  checkId(w1);
  checkId(w2);
  bigrams_.push_back(Bigram{w1, w2, quantize(logProb), quantize(backoff)});
}

void BinLMWriter::addTrigram(int32_t w1, int32_t w2, int32_t w3, float logProb) {
  checkId(w1);
  checkId(w2);
  checkId(w3);
  trigrams_.push_back(Trigram{w1, w2, w3, quantize(logProb)});
}

std::vector<uint8_t> BinLMWriter::bytes() {
  constexpr size_t kMaxCount = std::numeric_limits<int32_t>::max();
  if (bigrams_.size() > kMaxCount || trigrams_.size() > kMaxCount) {
    throw std::invalid_argument("Too many n-grams for a language model");
  }
  auto bigramKey = [](const Bigram& b) { return std::tie(b.w1, b.w2); };
  auto trigramKey = [](const Trigram& t) { return std::tie(t.w1, t.w2, t.w3); };
  std::sort(bigrams_.begin(), bigrams_.end(),
            [&](const Bigram& a, const Bigram& b) { return bigramKey(a) < bigramKey(b); });
  std::sort(trigrams_.begin(), trigrams_.end(),
            [&](const Trigram& a, const Trigram& b) { return trigramKey(a) < trigramKey(b); });
  for (size_t i = 1; i < bigrams_.size(); ++i) {
    if (bigramKey(bigrams_[i - 1]) == bigramKey(bigrams_[i])) {
      throw std::invalid_argument("Bigram " + pairText(bigrams_[i].w1, bigrams_[i].w2) + " given twice");
    }
  }
  for (size_t i = 1; i < trigrams_.size(); ++i) {
    if (trigramKey(trigrams_[i - 1]) == trigramKey(trigrams_[i])) {
      throw std::invalid_argument("Trigram " + pairText(trigrams_[i].w1, trigrams_[i].w2) + " + " +
                                  std::to_string(trigrams_[i].w3) + " given twice");
    }
  }

  // The first trigram of each bigram, walking both sorted lists together.
  std::vector<int32_t> firstTrigram(bigrams_.size());
  size_t t = 0;
  for (size_t b = 0; b < bigrams_.size(); ++b) {
    if (t < trigrams_.size() && std::tie(trigrams_[t].w1, trigrams_[t].w2) < bigramKey(bigrams_[b])) break;
    firstTrigram[b] = static_cast<int32_t>(t);
    while (t < trigrams_.size() && std::tie(trigrams_[t].w1, trigrams_[t].w2) == bigramKey(bigrams_[b])) ++t;
  }
  if (t < trigrams_.size()) {
    throw std::invalid_argument("Trigram " + pairText(trigrams_[t].w1, trigrams_[t].w2) + " + " +
                                std::to_string(trigrams_[t].w3) + " has no bigram " +
                                pairText(trigrams_[t].w1, trigrams_[t].w2));
  }

  std::vector<uint8_t> out;
  out.reserve(BinLMFormat::HEADER_SIZE + BinLMFormat::UNIGRAM_ENTRY_SIZE * unigrams_.size() +
              BinLMFormat::BIGRAM_ENTRY_SIZE * bigrams_.size() + BinLMFormat::TRIGRAM_ENTRY_SIZE * trigrams_.size());
  ByteSink sink(out);
  sink.i32(BinLMFormat::MAGIC_NUMBER);
  sink.i32(BinLMFormat::VERSION);
  sink.i32(static_cast<int32_t>(unigrams_.size()));
  sink.i32(static_cast<int32_t>(bigrams_.size()));
  sink.i32(static_cast<int32_t>(trigrams_.size()));
  sink.f32(defaultLogProb_);
  sink.f32(defaultBackoff_);
  size_t b = 0;
  for (size_t w = 0; w < unigrams_.size(); ++w) {
    while (b < bigrams_.size() && static_cast<size_t>(bigrams_[b].w1) < w) ++b;
    sink.u8(unigrams_[w].prob);
    sink.u8(unigrams_[w].backoff);
    sink.i32(static_cast<int32_t>(b));
  }
  for (size_t i = 0; i < bigrams_.size(); ++i) {
    sink.i32(bigrams_[i].w2);
    sink.u8(bigrams_[i].prob);
    sink.u8(bigrams_[i].backoff);
    sink.i32(firstTrigram[i]);
  }
  for (const Trigram& trigram : trigrams_) {
    sink.i32(trigram.w3);
    sink.u8(trigram.prob);
  }
  return out;
}

void BinLMWriter::writeFile(const std::string& path) { writeDataFile(path, bytes()); }

}  // namespace zanvo
