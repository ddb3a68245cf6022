/*
 * Reads an n-gram language model directly from a memory buffer, without unpacking it. The
 * constructor checks the header and works out where the three tables start; the lookups depend on
 * those offsets. The tables form a chain: a unigram entry holds the start of its range of bigrams,
 * and a bigram entry the start of its range of trigrams. A range ends where the next entry's range
 * starts, and the word is found in it by binary search. Probabilities are stored as single bytes
 * and turned back into floats on each lookup.
 */
#include "engine/slm/bin_lm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/utils/signed_hex.h"

namespace zanvo {

// A linear scale: 0 gives MIN_LOG_PROB, 255 gives MAX_LOG_PROB, and one step is a 255th of the
// distance between them.
float BinLMFormat::dequantizeProb(uint8_t quantized) {
  return static_cast<float>(quantized) / 255.0f * (MAX_LOG_PROB - MIN_LOG_PROB) + MIN_LOG_PROB;
}

uint8_t BinLMFormat::quantizeProb(float value) {
  // Without this check the clamp below would hide a NaN: std::min returns its first argument when
  // the comparison fails, so NaN would end up as 255, the highest probability.
  if (std::isnan(value)) throw std::invalid_argument("Cannot round NaN value.");
  // Keeps y between 0 and 255, so the rounded value fits in a byte; infinities end up at the
  // limits.
  float x = std::max(MIN_LOG_PROB, std::min(MAX_LOG_PROB, value));
  float y = (x - MIN_LOG_PROB) / (MAX_LOG_PROB - MIN_LOG_PROB) * 255.0f;
  // Rounds to the nearest step, halves upwards: 12.4 becomes 12 and 12.5 becomes 13.
  return static_cast<uint8_t>(std::floor(y + 0.5f));
}

namespace {

[[noreturn]] void throwTooShort(int64_t required, int64_t size) {
  throw std::invalid_argument("BinLM data too short. Expected " + std::to_string(required) + ", got " +
                              std::to_string(size));
}

}  // namespace

// Throws std::invalid_argument unless the magic, the version, the counts and the size all fit, so
// the lookups can rely on tables that lie inside the buffer.
BinLM::BinLM(std::shared_ptr<MemoryBuffer> data) : data_(std::move(data)) {
  const int64_t size = data_->size();
  // The magic and the version are named even in a file too short for the
  // rest of the header.
  if (size >= 4) {
    int32_t magic = data_->getInt(0);
    if (magic != BinLMFormat::MAGIC_NUMBER) {
      throw std::invalid_argument("Invalid BinLM Magic: " + signedHex(magic));
    }
  }
  if (size >= 8) {
    int32_t version = data_->getInt(4);
    if (version != BinLMFormat::VERSION) {
      throw std::invalid_argument("Unsupported BinLM Version: " + std::to_string(version));
    }
  }
  if (size < BinLMFormat::HEADER_SIZE) throwTooShort(BinLMFormat::HEADER_SIZE, size);
  unigramCount_ = data_->getInt(8);
  bigramCount_ = data_->getInt(12);
  const int32_t trigramCount = data_->getInt(16);
  // Checked before the offsets are computed: a negative count would move the later tables
  // backwards and could make the required size look small enough.
  if (unigramCount_ < 0 || bigramCount_ < 0 || trigramCount < 0) {
    throw std::invalid_argument("Invalid BinLM counts: U=" + std::to_string(unigramCount_) +
                                ", B=" + std::to_string(bigramCount_) + ", T=" + std::to_string(trigramCount));
  }
  // The four bytes hold the bits of a float, so they are reinterpreted, not converted as a number.
  defaultLogProb_ = std::bit_cast<float>(data_->getInt(20));
  defaultBackoff_ = std::bit_cast<float>(data_->getInt(24));
  unigramOffset_ = BinLMFormat::HEADER_SIZE;
  // Widened to 64 bits before multiplying, since entry size times count can exceed int32_t.
  bigramOffset_ = unigramOffset_ + int64_t{BinLMFormat::UNIGRAM_ENTRY_SIZE} * unigramCount_;
  trigramOffset_ = bigramOffset_ + int64_t{BinLMFormat::BIGRAM_ENTRY_SIZE} * bigramCount_;
  const int64_t required = trigramOffset_ + int64_t{BinLMFormat::TRIGRAM_ENTRY_SIZE} * trigramCount;
  if (size < required) throwTooShort(required, size);
  // Counts the whole entries that fit after the trigram offset, so it can be larger than the
  // header's count when the buffer is longer than required.
  trigramLimit_ = (size - trigramOffset_) / BinLMFormat::TRIGRAM_ENTRY_SIZE;
}

// Returns the log probability and the backoff. A negative id gets the minimum for both, while an
// id past the table gets the defaults from the header.
std::pair<float, float> BinLM::getUnigram(int32_t wordId) const {
  if (wordId < 0) return {BinLMFormat::MIN_LOG_PROB, BinLMFormat::MIN_LOG_PROB};
  if (wordId >= unigramCount_) return {defaultLogProb_, defaultBackoff_};
  const int64_t entry = unigramOffset_ + int64_t{BinLMFormat::UNIGRAM_ENTRY_SIZE} * wordId;
  return {BinLMFormat::dequantizeProb(byteAt(entry)), BinLMFormat::dequantizeProb(byteAt(entry + 1))};
}

// Looks for x in the entries from start up to but not including end, whose ids must be in
// ascending order. The result is an index into the whole table, not relative to start, or -1.
int64_t BinLM::search(int64_t table, int32_t entrySize, int64_t start, int64_t end, int32_t x) const {
  int64_t lo = start;
  int64_t hi = end - 1;
  while (lo <= hi) {
    int64_t mid = lo + (hi - lo) / 2;
    int32_t id = data_->getInt(table + mid * entrySize);
    if (id < x) {
      lo = mid + 1;
    } else if (id > x) {
      hi = mid - 1;
    } else {
      return mid;
    }
  }
  return -1;
}

// Returns the index of the entry rather than its values, because getTrigram needs the entry to
// find its own range.
int64_t BinLM::findBigram(int32_t w1, int32_t w2) const {
  if (w1 < 0 || w1 >= unigramCount_) return -1;
  const int64_t entry = unigramOffset_ + int64_t{BinLMFormat::UNIGRAM_ENTRY_SIZE} * w1;
  const int64_t start = data_->getInt(entry + 2);
  // If this word's range starts at 5 and the next word's at 9, entries 5 to 8 are searched. The
  // last word has no successor, so its range runs to the end of the table.
  const int64_t end =
      w1 + 1 < unigramCount_ ? data_->getInt(entry + BinLMFormat::UNIGRAM_ENTRY_SIZE + 2) : bigramCount_;
  // A range that leaves the bigram table is absent.
  if (start < 0 || end > bigramCount_ || start >= end) return -1;
  return search(bigramOffset_, BinLMFormat::BIGRAM_ENTRY_SIZE, start, end, w2);
}

// An absent pair gives nullopt; no backoff is applied here, so that is left to the caller.
std::optional<std::pair<float, float>> BinLM::getBigram(int32_t w1, int32_t w2) const {
  const int64_t b = findBigram(w1, w2);
  if (b < 0) return std::nullopt;
  const int64_t entry = bigramOffset_ + b * BinLMFormat::BIGRAM_ENTRY_SIZE;
  return std::make_pair(BinLMFormat::dequantizeProb(byteAt(entry + 4)),
                        BinLMFormat::dequantizeProb(byteAt(entry + 5)));
}

// The pair w1, w2 must itself be in the bigram table, otherwise no trigram can be reached.
std::optional<float> BinLM::getTrigram(int32_t w1, int32_t w2, int32_t w3) const {
  const int64_t b = findBigram(w1, w2);
  if (b < 0) return std::nullopt;
  const int64_t entry = bigramOffset_ + b * BinLMFormat::BIGRAM_ENTRY_SIZE;
  const int64_t start = data_->getInt(entry + 6);
  const int64_t end =
      b + 1 < bigramCount_ ? data_->getInt(entry + BinLMFormat::BIGRAM_ENTRY_SIZE + 6) : trigramLimit_;
  // A range that leaves the trigram entries of the file is absent.
  if (start < 0 || end > trigramLimit_ || start >= end) return std::nullopt;
  const int64_t t = search(trigramOffset_, BinLMFormat::TRIGRAM_ENTRY_SIZE, start, end, w3);
  if (t < 0) return std::nullopt;
  // A trigram has one value only, its probability, stored right after the four-byte id.
  return BinLMFormat::dequantizeProb(byteAt(trigramOffset_ + t * BinLMFormat::TRIGRAM_ENTRY_SIZE + 4));
}

}  // namespace zanvo
