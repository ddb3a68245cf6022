/*
 * Maps the three data files at the same time and returns their readers as one record. The blocking
 * loader does the work: it starts three tasks in one group, waits for the group, then collects the
 * results. The deferred and callback forms run that loader inside a general-pool task, which holds
 * its own thread while the loads run on others.
 */
#include "engine/utils/engine_data.h"

#include "engine/utils/signed_hex.h"
#include "engine/utils/task_facility.h"

namespace zanvo {
namespace {

// Hashes the address, not the contents. The cast keeps 32 bits, so the result can be negative.
int32_t identityHash(const void* object) {
  return static_cast<int32_t>(std::hash<const void*>{}(object));
}

std::string objectText(const char* type, const void* object) {
  if (object == nullptr) return "null";
  return std::string(type) + "@" + signedHex(identityHash(object));
}

template <typename Reader>
std::shared_ptr<const Reader> load(const std::string& path) {
  return std::make_shared<const Reader>(mapFile(path));
}

}  // namespace

int32_t EngineData::hashCode() const {
  // Unsigned arithmetic wraps on overflow, where int32_t would be undefined. Hashes 1, 2 and 3
  // give (1 * 31 + 2) * 31 + 3 = 1026.
  uint32_t h = static_cast<uint32_t>(identityHash(vocab.get()));
  h = h * 31 + static_cast<uint32_t>(identityHash(binLM.get()));
  h = h * 31 + static_cast<uint32_t>(identityHash(pinyinDAT.get()));
  return static_cast<int32_t>(h);
}

std::string EngineData::toString() const {
  return "EngineData(vocab=" + objectText("Vocab", vocab.get()) + ", binLM=" + objectText("BinLM", binLM.get()) +
         ", pinyinDAT=" + objectText("PinyinDAT", pinyinDAT.get()) + ")";
}

EngineData loadEngineDataParallelBlocking(const std::string& vocabPath, const std::string& binLMPath,
                                          const std::string& pinyinDATPath) {
  TaskGroup group;
  // The tasks may capture the paths by reference because group.wait() keeps this frame alive until
  // they have ended.
  auto vocab = group.submit(generalPool(), [&] { return load<Vocab>(vocabPath); });
  auto binLM = group.submit(generalPool(), [&] { return load<BinLM>(binLMPath); });
  auto pinyinDAT = group.submit(generalPool(), [&] { return load<PinyinDAT>(pinyinDATPath); });
  // Rethrows the first failure once all three have ended.
  group.wait();
  return EngineData{vocab.get(), binLM.get(), pinyinDAT.get()};
}

Deferred<EngineData> loadEngineDataParallel(const std::string& vocabPath, const std::string& binLMPath,
                                            const std::string& pinyinDATPath) {
  // Copies the paths, since the caller's strings may be gone when the task runs.
  return generalPool().submit([vocabPath, binLMPath, pinyinDATPath] {
    return loadEngineDataParallelBlocking(vocabPath, binLMPath, pinyinDATPath);
  });
}

void loadEngineDataParallel(const std::string& vocabPath, const std::string& binLMPath,
                            const std::string& pinyinDATPath, EngineDataCallback callback) {
  generalPool().execute([vocabPath, binLMPath, pinyinDATPath, callback = std::move(callback)] {
    EngineData data;
    std::exception_ptr error;
    try {
      // Assigned only when the load returns, so a failure leaves the three pointers null.
      data = loadEngineDataParallelBlocking(vocabPath, binLMPath, pinyinDATPath);
    } catch (...) {
      error = std::current_exception();
    }
    callback(std::move(data), error);
  });
}

}  // namespace zanvo
