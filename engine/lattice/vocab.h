// Vocab: the reader of the vocabulary file zvo.vocab.bin, which turns a word id
// (0 .. size() - 1) back into the word's text.
//
// File format (all integers 32-bit signed little-endian, no padding):
//   0          magic 0x564F4342 (the bytes "BCOV")
//   4          version 1
//   8          N, the number of words
//   12         offset table O[0] .. O[N]; word i is the string-area bytes
//              O[i] .. O[i + 1] - 1 (equal neighbours: an empty word)
//   16 + 4N    string area: the words' GB18030 bytes back to back, no
//              terminators; nothing follows it
// The writer is tools/engine_data/vocab_writer.h.
//
// Construction checks the magic, the version, the count and that the header
// and the whole offset table lie inside the buffer, and copies the offset table
// (4 * (N + 1) bytes); the texts stay in the buffer and are decoded on each
// get(). A word whose range is empty, reversed, outside the file or not valid
// GB18030 reads as the empty text.
//
// Thread-safety: immutable after construction; the decoders share one reader
// read-only across threads without locking.
#ifndef ZANVO_ENGINE_LATTICE_VOCAB_H_
#define ZANVO_ENGINE_LATTICE_VOCAB_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/utils/memory_buffer.h"

namespace zanvo {

class Vocab {
 public:
  static constexpr int32_t kMagic = 0x564F4342;
  static constexpr int32_t kVersion = 1;

  // Throws std::invalid_argument: "Invalid Vocab Magic: <hex>",
  // "Unsupported Version: <n>", "Invalid Vocab count: <n>" for a negative
  // count, or "Vocab file truncated: ..." when the header or the offset table
  // does not fit in the buffer. The reader keeps `buffer` and never closes it.
  explicit Vocab(std::shared_ptr<MemoryBuffer> buffer);

  // The UTF-8 text of word `id`; empty for an id outside 0 .. size() - 1 and
  // for a word whose bytes cannot be read or decoded. Never throws.
  std::string get(int32_t id) const;
  int32_t size() const { return static_cast<int32_t>(offsets_.size()) - 1; }

  // A reader over an in-memory file image built from the offset table
  // O[0] .. O[N] and the string area `blob`.
  static Vocab forTesting(const std::vector<int32_t>& offsets, const std::vector<uint8_t>& blob);

 private:
  std::shared_ptr<MemoryBuffer> buffer_;
  std::vector<int32_t> offsets_;
  int64_t stringArea_;
};

// Decodes `length` bytes of `bytes` from index `offset` as GB18030 (four-byte
// sequences included) into UTF-8. Any invalid or truncated sequence gives the
// empty text: one bad byte empties the whole result. A length <= 0 gives the
// empty text; a range that leaves `bytes` throws std::out_of_range. Safe to call
// from any thread.
std::string decodeGB18030(const std::vector<uint8_t>& bytes, int32_t offset, int32_t length);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_LATTICE_VOCAB_H_
