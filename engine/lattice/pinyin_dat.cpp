/*
 * Looks up syllable sequences by binary search directly on the bytes of the buffer. The
 * constructor derives the slot count and entry size from the version, and every later offset
 * depends on them. A lookup first checks the number of codes, packs them into a zero-padded key,
 * finds its place in the table and, where ids are wanted, reads the list the entry points to. The
 * prefix lookups rely on the sort order: the padded key sorts at or before every key that begins
 * with the same codes.
 */
#include "engine/lattice/pinyin_dat.h"

#include <stdexcept>
#include <string>

#include "engine/utils/signed_hex.h"

namespace zanvo {

PinyinDAT::PinyinDAT(std::shared_ptr<MemoryBuffer> data) : data_(std::move(data)) {
  const int64_t size = data_->size();
  if (size < kHeaderSize) throw std::invalid_argument("File too small");
  int32_t magic = data_->getInt(0);
  if (magic != kMagic) throw std::invalid_argument("Invalid Magic: " + signedHex(magic));
  version_ = data_->getInt(4);
  count_ = data_->getInt(8);
  switch (version_) {
    case 2: slots_ = 6; break;
    case 3: slots_ = 8; break;
    default: throw std::invalid_argument("Unsupported Version: " + std::to_string(version_));
  }
  keySize_ = 2 * slots_;
  entrySize_ = keySize_ + 4;
  // Has to come before the size check: a negative count would give a small tableEnd that passes
  // it.
  if (count_ < 0) throw std::invalid_argument("Invalid entry count: " + std::to_string(count_));
  // entryOffset uses entrySize_, so the version must be resolved by now. Example: 3 entries of
  // version 2 end at 16 + 3 * 16 = 64 bytes. The lists are not checked here but on each read.
  const int64_t tableEnd = entryOffset(count_);
  if (size < tableEnd) {
    throw std::invalid_argument("Syllable index truncated: " + std::to_string(count_) + " entries need " +
                                std::to_string(tableEnd) + " bytes, got " + std::to_string(size));
  }
}

PinyinDAT PinyinDAT::forTesting(std::vector<uint8_t> bytes) {
  return PinyinDAT(std::make_shared<HeapMemoryBuffer>(std::move(bytes)));
}

// Stores each code low byte first, as the file does: 0x0102 becomes 02 01. Bits above the low 16
// are dropped. The key holds 8 codes and the loop does not check, so callers must first compare
// the size with slots_.
PinyinDAT::Key PinyinDAT::searchKey(std::span<const int32_t> pys) const {
  Key key{};
  for (size_t i = 0; i < pys.size(); ++i) {
    key[2 * i] = static_cast<uint8_t>(pys[i] & 0xFF);
    key[2 * i + 1] = static_cast<uint8_t>((pys[i] >> 8) & 0xFF);
  }
  return key;
}

// The sign describes the entry relative to the key: negative when the entry sorts first.
int PinyinDAT::compareKey(int32_t index, const Key& key, int length) const {
  const int64_t base = entryOffset(index);
  int j = 0;
  // Four bytes at a time: byte-wise unsigned order is the numeric order of the
  // big-endian reading.
  for (; j + 4 <= length; j += 4) {
    // The file bytes 01 02 00 00 read as 0x00000201 and swap to 0x01020000, which is the value the
    // key's bytes are assembled into below.
    uint32_t a = __builtin_bswap32(static_cast<uint32_t>(data_->getInt(base + j)));
    uint32_t b = static_cast<uint32_t>(key[j]) << 24 | static_cast<uint32_t>(key[j + 1]) << 16 |
                 static_cast<uint32_t>(key[j + 2]) << 8 | key[j + 3];
    if (a != b) return a < b ? -1 : 1;
  }
  // Reached only by prefixes with an odd number of codes, such as 3 codes = 6 bytes; whole keys of
  // 12 or 16 bytes are done by the loop above.
  for (; j < length; ++j) {
    auto b = static_cast<uint8_t>(data_->byteAt(base + j));
    if (b != key[j]) return b < key[j] ? -1 : 1;
  }
  return 0;
}

int32_t PinyinDAT::binarySearch(const Key& key) const {
  int32_t lo = 0;
  int32_t hi = count_ - 1;
  while (lo <= hi) {
    // Added as unsigned, since the sum of two large indices can exceed the signed 32-bit range.
    int32_t mid = static_cast<int32_t>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
    int c = compareKey(mid, key, keySize_);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      return mid;
    }
  }
  // The extra 1 keeps insertion place 0 (returned as -1) distinct from a hit at index 0.
  return -(lo + 1);
}

int32_t PinyinDAT::lowerBound(const Key& key) const {
  int32_t r = binarySearch(key);
  return r >= 0 ? r : -(r + 1);
}

std::optional<std::vector<int32_t>> PinyinDAT::readData(int32_t index) const {
  const int64_t size = data_->size();
  // Read as unsigned, so that offsets of 2 GiB and more stay positive.
  const int64_t list = static_cast<uint32_t>(data_->getInt(entryOffset(index) + keySize_));
  // The two count bytes must lie inside the buffer before they are read; the next check then
  // covers the ids. A list of 3 ids at offset 100 needs 100 + 2 + 12 = 114 bytes.
  if (list > size - 2) return std::nullopt;
  const int64_t n = static_cast<uint16_t>(data_->getShort(list));
  if (list + 2 + 4 * n > size) return std::nullopt;
  std::vector<int32_t> ids;
  ids.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) ids.push_back(data_->getInt(list + 2 + 4 * i));
  return ids;
}

std::optional<std::vector<int32_t>> PinyinDAT::match(std::span<const int32_t> pys) const {
  if (pys.size() > static_cast<size_t>(slots_)) return std::nullopt;
  int32_t r = binarySearch(searchKey(pys));
  if (r < 0) return std::nullopt;
  return readData(r);
}

bool PinyinDAT::hasPrefix(std::span<const int32_t> pys) const {
  if (pys.size() > static_cast<size_t>(slots_)) return false;
  Key key = searchKey(pys);
  // If any key begins with pys, the first entry at or after the padded key does too, so one
  // comparison settles it.
  int32_t i = lowerBound(key);
  if (i >= count_) return false;
  return compareKey(i, key, static_cast<int>(2 * pys.size())) == 0;
}

std::optional<int32_t> PinyinDAT::matchFirstWithPrefix(std::span<const int32_t> pys) const {
  const size_t length = pys.size();
  // With all slots taken there is no room for one more syllable, and the read of the next slot
  // below would leave the key.
  if (length == 0 || length >= static_cast<size_t>(slots_)) return std::nullopt;
  Key key = searchKey(pys);
  const int prefixBytes = static_cast<int>(2 * length);
  int32_t i = lowerBound(key);
  for (int examined = 0; i < count_ && examined < kMaxPrefixScan; ++i, ++examined) {
    // Keys sharing a prefix are adjacent in the table, so the first mismatch ends the search.
    if (compareKey(i, key, prefixBytes) != 0) return std::nullopt;
    const int64_t base = entryOffset(i);
    const int next = static_cast<uint16_t>(data_->getShort(base + prefixBytes));
    if (next == 0) continue;  // the key is pys itself
    bool longer = false;
    // Any nonzero byte after the next slot means two or more extra syllables. For 2 codes in
    // version 2, bytes 4 and 5 hold the next syllable and bytes 6 to 11 must be zero.
    for (int j = prefixBytes + 2; j < keySize_ && !longer; ++j) longer = data_->byteAt(base + j) != 0;
    if (longer) continue;
    std::optional<std::vector<int32_t>> ids = readData(i);
    if (!ids || ids->empty()) return std::nullopt;
    return ids->front();
  }
  return std::nullopt;
}

}  // namespace zanvo
