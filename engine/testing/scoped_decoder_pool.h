// ScopedDecoderPool: the process's decoder pool built over a test's own data
// for the life of one test, and dropped again at its end (the pool is
// static, so a test that leaves it behind changes the next test).
//
//   ScopedDecoderPool pool(DecoderFixture::standard().build(), config);
#ifndef ZANVO_ENGINE_TESTING_SCOPED_DECODER_POOL_H_
#define ZANVO_ENGINE_TESTING_SCOPED_DECODER_POOL_H_

#include <cstdint>
#include <memory>

#include "engine/constant/ze_config_delegate.h"
#include "engine/utils/engine_data.h"
#include "engine/zanvo_engine.h"

namespace zanvo::testing {

class ScopedDecoderPool {
 public:
  ScopedDecoderPool(const EngineData& data, std::shared_ptr<const ZEConfigDelegate> config,
                    int32_t poolSize = 1) {
    ZanvoEngine::reset();
    ZanvoEngine::init(data.vocab, data.binLM, data.pinyinDAT, std::move(config), std::nullopt,
                      poolSize);
  }
  ~ScopedDecoderPool() { ZanvoEngine::reset(); }
  ScopedDecoderPool(const ScopedDecoderPool&) = delete;
  ScopedDecoderPool& operator=(const ScopedDecoderPool&) = delete;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_SCOPED_DECODER_POOL_H_
