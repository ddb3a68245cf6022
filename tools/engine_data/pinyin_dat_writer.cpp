/*
 * Collects word-id lists under fixed-width syllable keys and lays them out as a header, a table of
 * equal-sized entries and then the lists. Keys are encoded to their stored bytes as they are
 * added, so the map already holds the file's order and bytes() does not sort. rankBy() reorders
 * only the lists present when it is called, so it belongs after the last add().
 */
#include "tools/engine_data/pinyin_dat_writer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "engine/lattice/pinyin_dat.h"
#include "tools/engine_data/byte_sink.h"
#include "tools/engine_data/data_file.h"

namespace zanvo {

PinyinDatWriter::PinyinDatWriter(int32_t version) : version_(version) {
  switch (version) {
    case 2: slots_ = 6; break;
    case 3: slots_ = 8; break;
    default: throw std::invalid_argument("Unsupported Version: " + std::to_string(version));
  }
}

void PinyinDatWriter::add(std::span<const int32_t> syllables, std::span<const int32_t> ids) {
  if (syllables.empty() || syllables.size() > static_cast<size_t>(slots_)) {
    throw std::invalid_argument("A key holds 1 to " + std::to_string(slots_) + " syllables, not " +
                                std::to_string(syllables.size()));
  }
  // Code 0x71f is stored as 1f 07. Since code 0 is refused below, a zero slot can only be padding
  // after the last syllable.
  std::vector<uint8_t> key(static_cast<size_t>(2 * slots_), 0);
  for (size_t i = 0; i < syllables.size(); ++i) {
    int32_t code = syllables[i];
    if (code <= 0 || code > 0xFFFF) throw std::invalid_argument("Invalid syllable code: " + std::to_string(code));
    key[2 * i] = static_cast<uint8_t>(code & 0xFF);
    key[2 * i + 1] = static_cast<uint8_t>(code >> 8);
  }
  auto it = lists_.find(key);
  // The limit is tested before the map is touched, so a refused call leaves neither a new key nor
  // part of its ids. The count must fit the u16 that bytes() writes.
  const size_t held = it == lists_.end() ? 0 : it->second.size();
  if (held + ids.size() > std::numeric_limits<uint16_t>::max()) {
    throw std::invalid_argument("A key holds at most 65535 word ids");
  }
  if (it == lists_.end()) it = lists_.emplace(std::move(key), std::vector<int32_t>()).first;
  it->second.insert(it->second.end(), ids.begin(), ids.end());
}

void PinyinDatWriter::rankBy(std::span<const float> score) {
  auto scoreOf = [&](int32_t id) {
    return id >= 0 && static_cast<size_t>(id) < score.size() ? score[id] : -std::numeric_limits<float>::infinity();
  };
  for (auto& [key, list] : lists_) {
    std::unordered_set<int32_t> seen;
    // Repeats go before the sort, while the list is still in insertion order.
    std::erase_if(list, [&](int32_t id) { return !seen.insert(id).second; });
    std::stable_sort(list.begin(), list.end(), [&](int32_t a, int32_t b) { return scoreOf(a) > scoreOf(b); });
  }
}

std::vector<uint8_t> PinyinDatWriter::bytes() const {
  // Two bytes per slot plus a 32-bit list offset: 16 bytes for version 2, 20 for version 3.
  const int entrySize = 2 * slots_ + 4;
  // Summed in 64 bits so that the total cannot wrap before it is compared with the 32-bit limit.
  uint64_t total = PinyinDAT::kHeaderSize + uint64_t{lists_.size()} * entrySize;
  for (const auto& [key, list] : lists_) total += 2 + 4 * uint64_t{list.size()};
  if (total > std::numeric_limits<uint32_t>::max() || lists_.size() > std::numeric_limits<int32_t>::max()) {
    throw std::invalid_argument("Syllable index reaches 4 GiB");
  }
  std::vector<uint8_t> out;
  out.reserve(total);
  ByteSink sink(out);
  sink.i32(PinyinDAT::kMagic);
  sink.i32(version_);
  sink.i32(static_cast<int32_t>(lists_.size()));
  sink.i32(0);  // reserved
  // The lists follow the table in entry order.
  uint32_t listOffset = static_cast<uint32_t>(PinyinDAT::kHeaderSize + lists_.size() * entrySize);
  // Offsets count from the start of the file and must advance by exactly what the second loop
  // writes: a u16 count and 4 bytes per id, so a list of three ids moves the next offset by 14.
  for (const auto& [key, list] : lists_) {
    out.insert(out.end(), key.begin(), key.end());
    sink.u32(listOffset);
    listOffset += static_cast<uint32_t>(2 + 4 * list.size());
  }
  for (const auto& [key, list] : lists_) {
    sink.u16(static_cast<uint16_t>(list.size()));
    for (int32_t id : list) sink.i32(id);
  }
  return out;
}

void PinyinDatWriter::writeFile(const std::string& path) const { writeDataFile(path, bytes()); }

}  // namespace zanvo
