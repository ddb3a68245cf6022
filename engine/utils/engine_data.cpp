#include "engine/utils/engine_data.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/utils/signed_hex.h"

namespace zanvo {
namespace {

int32_t identityHash(const void* object) {
  return static_cast<int32_t>(std::hash<const void*>{}(object));
}

std::string objectText(const char* type, const void* object) {
  if (object == nullptr) return "null";
  return std::string(type) + "@" + signedHex(identityHash(object));
}

// Keeps the error of the load that failed first.
class FirstError {
 public:
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  void record(std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!first_) first_ = std::move(error);
    failed_.store(true, std::memory_order_release);
  }
  void rethrow() const {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr first_;
  std::atomic<bool> failed_{false};
};

template <typename Reader>
void load(const std::string& path, std::shared_ptr<const Reader>& out, FirstError& errors) {
  if (errors.failed()) return;
  try {
    out = std::make_shared<const Reader>(mapFile(path));
  } catch (...) {
    errors.record(std::current_exception());
  }
}

}  // namespace

int32_t EngineData::hashCode() const {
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
  EngineData data;
  FirstError errors;
  {
    // Joined at the end of the scope, also when starting a later one throws.
    std::jthread vocab([&] { load(vocabPath, data.vocab, errors); });
    std::jthread binLM([&] { load(binLMPath, data.binLM, errors); });
    std::jthread pinyinDAT([&] { load(pinyinDATPath, data.pinyinDAT, errors); });
  }
  errors.rethrow();
  return data;
}

std::future<EngineData> loadEngineDataParallel(const std::string& vocabPath, const std::string& binLMPath,
                                               const std::string& pinyinDATPath) {
  return std::async(std::launch::async, loadEngineDataParallelBlocking, vocabPath, binLMPath, pinyinDATPath);
}

void loadEngineDataParallel(const std::string& vocabPath, const std::string& binLMPath,
                            const std::string& pinyinDATPath, EngineDataCallback callback) {
  std::thread([vocabPath, binLMPath, pinyinDATPath, callback = std::move(callback)] {
    EngineData data;
    std::exception_ptr error;
    try {
      data = loadEngineDataParallelBlocking(vocabPath, binLMPath, pinyinDATPath);
    } catch (...) {
      error = std::current_exception();
    }
    callback(std::move(data), error);
  }).detach();
}

}  // namespace zanvo
