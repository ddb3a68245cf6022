// PinyinDAT: the reader of the syllable index zvo.pydat, which maps a sequence
// of syllable codes to the ids of the words spelled by exactly that sequence.
//
// File format (little-endian, no padding):
//   0    magic 0x50594944 (the bytes "DIYP")
//   4    version: 2 (S = 6 syllable slots, K = 12 key bytes, E = 16 bytes an
//        entry) or 3 (S = 8, K = 16, E = 20)
//   8    M, the number of entries (signed 32-bit)
//   12   4 reserved bytes, never read
//   16   M entries of E bytes: S slots of u16 (the low 16 bits of each code,
//        unused slots 0), then the u32 absolute file offset of the entry's list
//   ...  the lists, anywhere in the file: u16 n, then n signed 32-bit word ids,
//        in the order lookups return them (best first)
// Entries are sorted by their K key bytes compared as unsigned bytes in file
// order (so code 0x0201, bytes 01 02, sorts before 0x0102, bytes 02 01), keys
// are unique, and a key sorts before every longer key it begins. The writer is
// tools/engine_data/pinyin_dat_writer.h.
//
// Construction checks the header and that the M entries lie inside the buffer;
// lookups binary-search the table in place. A list that does not lie wholly
// inside the file counts as absent.
//
// Thread-safety: immutable after construction; the decoders share one reader
// read-only across threads without locking.
#ifndef ZANVO_ENGINE_LATTICE_PINYIN_DAT_H_
#define ZANVO_ENGINE_LATTICE_PINYIN_DAT_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/utils/memory_buffer.h"

namespace zanvo {

class PinyinDAT {
 public:
  static constexpr int32_t kMagic = 0x50594944;
  static constexpr int64_t kHeaderSize = 16;
  // matchFirstWithPrefix examines at most this many entries.
  static constexpr int kMaxPrefixScan = 100;

  // Throws std::invalid_argument: "File too small" below 16 bytes,
  // "Invalid Magic: <hex>", "Unsupported Version: <n>", "Invalid entry count:
  // <n>" for a negative count, or "Syllable index truncated: ..." when the
  // entries do not fit in the buffer. Keeps `data` and never closes it.
  explicit PinyinDAT(std::shared_ptr<MemoryBuffer> data);

  // The word ids of the entry whose key is exactly `pys`; none when there is
  // no such entry, its list lies outside the file, or pys has more than S
  // codes. An entry may hold an empty list.
  std::optional<std::vector<int32_t>> match(std::span<const int32_t> pys) const;
  // Whether some key begins with `pys` (an equal key counts); false when pys
  // has more than S codes, true for an empty pys when the table is not empty.
  bool hasPrefix(std::span<const int32_t> pys) const;
  // The first word id of the first entry, in table order, whose key is `pys`
  // and exactly one more syllable; looks at no more than kMaxPrefixScan
  // entries and stops with none at the first qualifying entry whose list is
  // empty or absent.
  std::optional<int32_t> matchFirstWithPrefix(std::span<const int32_t> pys) const;

  int32_t version() const { return version_; }
  int32_t entryCount() const { return count_; }
  int slotCount() const { return slots_; }

  // A reader over a complete file image held in memory.
  static PinyinDAT forTesting(std::vector<uint8_t> bytes);

 private:
  // A search key: the K key bytes of a lookup, zero padded (K <= 16).
  using Key = std::array<uint8_t, 16>;

  Key searchKey(std::span<const int32_t> pys) const;
  int64_t entryOffset(int32_t index) const { return kHeaderSize + static_cast<int64_t>(index) * entrySize_; }
  // Compares the first `length` key bytes of entry `index` with `key`.
  int compareKey(int32_t index, const Key& key, int length) const;
  // The index of `key`, or -(insertion place + 1) when it is absent.
  int32_t binarySearch(const Key& key) const;
  // The insertion place of `key` (its index when present).
  int32_t lowerBound(const Key& key) const;
  std::optional<std::vector<int32_t>> readData(int32_t index) const;

  std::shared_ptr<MemoryBuffer> data_;
  int32_t version_;
  int32_t count_;
  int slots_;
  int keySize_;
  int entrySize_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_LATTICE_PINYIN_DAT_H_
