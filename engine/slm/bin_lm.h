// BinLM: the reader of the back-off trigram language model zvo.binlm over word
// ids, and BinLMFormat, the format's constants and its one-byte quantisation.
//
// File format (integers signed 32-bit little-endian, floats IEEE binary32
// little-endian, quantised values unsigned bytes, no padding):
//   header, 28 bytes: magic 0x42494E4C (the bytes "LNIB"), version 3, U, B, T,
//     default log probability (float), default back-off (float); the defaults
//     answer a word id at or beyond U
//   28             U unigram entries of 6 bytes, word w at 28 + 6w:
//                  q(prob), q(backoff), i32 first bigram (an entry index)
//   28 + 6U        B bigram entries of 10 bytes: i32 w2, q(prob), q(backoff),
//                  i32 first trigram (an entry index)
//   28 + 6U + 10B  T trigram entries of 5 bytes: i32 w3, q(prob)
// The bigrams of w1 are entries firstBigram(w1) .. firstBigram(w1 + 1) - 1 (up
// to B for the last word), sorted by w2 as signed integers; the trigrams of
// bigram b likewise run up to firstTrigram(b + 1), and for the last bigram up
// to the number of whole trigram entries the file holds. Values are base-10
// log probabilities in -10 .. 0. The writer is tools/engine_data/bin_lm_writer.h.
//
// Construction checks the header and that the file holds the three tables;
// lookups binary-search in place and treat a range that leaves its table as
// absent.
//
// Thread-safety: BinLM is immutable after construction; the decoders share one
// reader read-only across threads without locking. BinLMFormat is stateless.
#ifndef ZANVO_ENGINE_SLM_BIN_LM_H_
#define ZANVO_ENGINE_SLM_BIN_LM_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "engine/utils/memory_buffer.h"

namespace zanvo {

struct BinLMFormat {
  static constexpr int32_t MAGIC_NUMBER = 0x42494E4C;
  static constexpr int32_t VERSION = 3;
  static constexpr int32_t HEADER_SIZE = 28;
  static constexpr int32_t UNIGRAM_ENTRY_SIZE = 6;
  static constexpr int32_t BIGRAM_ENTRY_SIZE = 10;
  static constexpr int32_t TRIGRAM_ENTRY_SIZE = 5;
  static constexpr float MAX_LOG_PROB = 0.0f;
  static constexpr float MIN_LOG_PROB = -10.0f;

  // q / 255 * 10 - 10 in single precision: 0 -> -10, 128 -> about -4.98,
  // 255 -> 0.
  static float dequantizeProb(uint8_t quantized);
  // The byte whose value is nearest to `value` clamped to -10 .. 0:
  // floor((x + 10) / 10 * 255 + 0.5). Throws std::invalid_argument
  // "Cannot round NaN value." for a NaN.
  static uint8_t quantizeProb(float value);
};

class BinLM {
 public:
  // Throws std::invalid_argument: "Invalid BinLM Magic: <hex>",
  // "Unsupported BinLM Version: <n>", "Invalid BinLM counts: ..." for a
  // negative count, or "BinLM data too short. Expected <n>, got <size>" when
  // the header (28 bytes) or the tables do not fit. Keeps `data` and never
  // closes it.
  explicit BinLM(std::shared_ptr<MemoryBuffer> data);

  // (log probability, back-off) of `wordId`: (-10, -10) for a negative id, the
  // header's defaults for an id at or beyond U.
  std::pair<float, float> getUnigram(int32_t wordId) const;
  // (log probability of w2 after w1, back-off of the pair), or none.
  std::optional<std::pair<float, float>> getBigram(int32_t w1, int32_t w2) const;
  // Log probability of w3 after (w1, w2), or none.
  std::optional<float> getTrigram(int32_t w1, int32_t w2, int32_t w3) const;

  int32_t unigramCount() const { return unigramCount_; }
  int32_t bigramCount() const { return bigramCount_; }

 private:
  uint8_t byteAt(int64_t offset) const { return static_cast<uint8_t>(data_->byteAt(offset)); }
  // The bigram entry of (w1, w2), or -1.
  int64_t findBigram(int32_t w1, int32_t w2) const;
  // The entry in [start, end) of the table at `table` whose leading word id
  // is `x`, or -1.
  int64_t search(int64_t table, int32_t entrySize, int64_t start, int64_t end, int32_t x) const;

  std::shared_ptr<MemoryBuffer> data_;
  int32_t unigramCount_;
  int32_t bigramCount_;
  float defaultLogProb_;
  float defaultBackoff_;
  int64_t unigramOffset_;
  int64_t bigramOffset_;
  int64_t trigramOffset_;
  // Whole trigram entries in the file: the end of the last bigram's range.
  int64_t trigramLimit_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_SLM_BIN_LM_H_
