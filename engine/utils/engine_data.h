// EngineData and its loader: the decoder's three read-only data files (the
// vocabulary, the language model and the syllable index) mapped and checked at
// the same time, as three tasks of one TaskGroup on the general pool, and
// handed over together.
//
// Every form returns the three readers or fails with the first error raised,
// in time, by one of the three loads: a mapFile error (which names the file) or
// a reader's format error. There is no partial EngineData. Once one load has
// failed, a load that has not begun yet does not run; one already running
// finishes (it has no point where it could stop).
//
// Thread-safety: the loaders keep no state and may be called from any thread.
// An EngineData and its readers are immutable and may be shared by any number
// of threads.
#ifndef ZANVO_ENGINE_UTILS_ENGINE_DATA_H_
#define ZANVO_ENGINE_UTILS_ENGINE_DATA_H_

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "engine/lattice/pinyin_dat.h"
#include "engine/lattice/vocab.h"
#include "engine/slm/bin_lm.h"
#include "engine/utils/deferred.h"

namespace zanvo {

struct EngineData {
  std::shared_ptr<const Vocab> vocab;
  std::shared_ptr<const BinLM> binLM;
  std::shared_ptr<const PinyinDAT> pinyinDAT;

  // Equal when both hold the same three reader objects.
  bool operator==(const EngineData& other) const = default;
  // (h(vocab) * 31 + h(binLM)) * 31 + h(pinyinDAT), h an identity hash.
  int32_t hashCode() const;
  // "EngineData(vocab=Vocab@<id>, binLM=BinLM@<id>, pinyinDAT=PinyinDAT@<id>)".
  std::string toString() const;
};

// Blocks the calling thread until the three loads have ended; returns the
// readers or rethrows the first error. Call it outside the general pool's
// tasks (the deferred form below is for those).
EngineData loadEngineDataParallelBlocking(const std::string& vocabPath, const std::string& binLMPath,
                                          const std::string& pinyinDATPath);

// The same load as a task of the general pool: returns at once; get() gives
// the readers or rethrows the first error.
Deferred<EngineData> loadEngineDataParallel(const std::string& vocabPath, const std::string& binLMPath,
                                               const std::string& pinyinDATPath);

// Called once, on a thread of the general pool, with the readers and a null
// error, or with an empty EngineData and the first error.
using EngineDataCallback = std::function<void(EngineData data, std::exception_ptr error)>;

// The same load with a completion callback: returns at once. The callback must
// not throw.
void loadEngineDataParallel(const std::string& vocabPath, const std::string& binLMPath,
                            const std::string& pinyinDATPath, EngineDataCallback callback);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_ENGINE_DATA_H_
