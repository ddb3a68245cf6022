// libFuzzer target: any bytes either fail to build a Vocab with
// std::invalid_argument or give a reader whose every lookup answers without
// throwing and without reading outside the buffer.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/lattice/vocab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<zanvo::Vocab> vocab;
  try {
    vocab.emplace(std::make_shared<zanvo::HeapMemoryBuffer>(std::vector<uint8_t>(data, data + size)));
  } catch (const std::invalid_argument&) {
    return 0;
  }
  const int32_t last = std::min(vocab->size(), 4096);
  for (int32_t id = -1; id <= last; ++id) vocab->get(id);
  vocab->get(vocab->size() - 1);
  return 0;
}
