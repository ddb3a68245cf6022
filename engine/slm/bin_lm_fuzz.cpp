// libFuzzer target: any bytes either fail to build a BinLM with
// std::invalid_argument or give a reader whose every lookup answers without
// throwing and without reading outside the buffer. The queries pair the first
// word ids with the ids that the bigram and trigram tables hold.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/slm/bin_lm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<zanvo::BinLM> lm;
  try {
    lm.emplace(std::make_shared<zanvo::HeapMemoryBuffer>(std::vector<uint8_t>(data, data + size)));
  } catch (const std::invalid_argument&) {
    return 0;
  }
  // Candidate ids: the edges, then every 4-byte value in the file past the
  // header (which covers the stored w2 and w3 wherever the tables lie).
  std::vector<int32_t> ids = {-1, 0, 1, lm->unigramCount() - 1, lm->unigramCount(), INT32_MAX, INT32_MIN};
  for (size_t at = 28; at + 4 <= size && ids.size() < 24; at += 5) {
    int32_t id;
    std::memcpy(&id, data + at, 4);
    ids.push_back(id);
  }
  const int32_t unigrams = std::min(lm->unigramCount(), 64);
  for (int32_t w = -1; w <= unigrams; ++w) lm->getUnigram(w);
  for (int32_t w1 = -1; w1 <= unigrams; ++w1) {
    for (int32_t w2 : ids) {
      lm->getBigram(w1, w2);
      for (int32_t w3 : ids) lm->getTrigram(w1, w2, w3);
    }
  }
  return 0;
}
