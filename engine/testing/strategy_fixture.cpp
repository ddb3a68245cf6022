#include "engine/testing/strategy_fixture.h"

#include <stdexcept>

#include "engine/testing/decoder_fixture.h"
#include "engine/utils/plist_tool.h"
#include "engine/zanvo_engine.h"

namespace zanvo::testing {

void writePy2hz(const DataFolders& folders, const PlistDict& map, bool fullSize) {
  const auto path = folders.resourceFile(fullSize ? "py2hz_fullsize.plist" : "py2hz.plist");
  if (!getPlistTool()->writePlist(path.string(), PlistValue(map))) {
    throw std::runtime_error("Cannot write " + path.string());
  }
}

ScopedDecoderPool::ScopedDecoderPool(std::shared_ptr<const ZEConfigDelegate> config, int32_t poolSize) {
  ZanvoEngine::reset();
  EngineData data = DecoderFixture::standard().build();
  ZanvoEngine::init(data.vocab, data.binLM, data.pinyinDAT, std::move(config), std::nullopt, poolSize);
}

ScopedDecoderPool::~ScopedDecoderPool() { ZanvoEngine::reset(); }

}  // namespace zanvo::testing
