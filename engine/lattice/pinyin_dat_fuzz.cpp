// libFuzzer target: any bytes either fail to build a PinyinDAT with
// std::invalid_argument or give a reader whose every lookup answers without
// throwing and without reading outside the buffer. The queries are the keys
// the file holds, cut to every length, plus codes taken from its tail.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/lattice/pinyin_dat.h"

namespace {

void query(const zanvo::PinyinDAT& index, const std::vector<int32_t>& codes) {
  for (size_t length = 0; length <= codes.size(); ++length) {
    std::span<const int32_t> pys(codes.data(), length);
    index.match(pys);
    index.hasPrefix(pys);
    index.matchFirstWithPrefix(pys);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<zanvo::PinyinDAT> index;
  try {
    index.emplace(std::make_shared<zanvo::HeapMemoryBuffer>(std::vector<uint8_t>(data, data + size)));
  } catch (const std::invalid_argument&) {
    return 0;
  }
  const int slots = index->slotCount();
  const size_t entrySize = 2 * slots + 4;
  const int32_t entries = std::min(index->entryCount(), 64);
  for (int32_t e = 0; e < entries; ++e) {
    std::vector<int32_t> key;
    const uint8_t* entry = data + zanvo::PinyinDAT::kHeaderSize + e * entrySize;
    for (int j = 0; j <= slots; ++j) {
      // One code more than the slots: the too-long query.
      key.push_back(j < slots ? (entry[2 * j] | entry[2 * j + 1] << 8) : 1);
    }
    query(*index, key);
  }
  std::vector<int32_t> tail;
  for (size_t i = size; i >= 2 && tail.size() <= static_cast<size_t>(slots); i -= 2) {
    tail.push_back(data[i - 2] | data[i - 1] << 8);
  }
  query(*index, tail);
  return 0;
}
