// Fixtures of the input-strategy tests: a pinyin-to-character map in the
// resource folder, the decoder pool over the standard decoder fixture
// (decoder_fixture.h), a probe strategy and the tests' frame.
#ifndef ZANVO_ENGINE_TESTING_STRATEGY_FIXTURE_H_
#define ZANVO_ENGINE_TESTING_STRATEGY_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/constant/ze_config_delegate.h"
#include "engine/inputstrategy/base.h"
#include "engine/testing/decoder_fixture.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/fake_strategy_database.h"
#include "engine/testing/scoped_decoder_pool.h"
#include "engine/testing/sqlite_fixture.h"
#include "engine/utils/plist_value.h"

namespace zanvo::testing {

// Writes `map` as "py2hz.plist" (or "py2hz_fullsize.plist") into the
// resource folder of `folders`.
void writePy2hz(const DataFolders& folders, const PlistDict& map, bool fullSize = false);

// The decoder pool over DecoderFixture::standard() for the life of a test.
class StandardDecoderPool : public ScopedDecoderPool {
 public:
  explicit StandardDecoderPool(std::shared_ptr<const ZEConfigDelegate> config, int32_t poolSize = 2)
      : ScopedDecoderPool(DecoderFixture::standard().build(), std::move(config), poolSize) {}
};

// A strategy whose own candidates the test sets. It keeps them under key 1
// of resultCache, as a real strategy would, and remembers its calls.
class ProbeStrategy : public Base {
 public:
  using Base::Base;

  CodeTableList getResult(const std::string& buffer, bool quick, StrategyDatabase&,
                          const ZEConfigDelegate&) override {
    ++calls;
    lastBuffer = buffer;
    lastQuick = quick;
    resultCache_[1] = result;
    return result;
  }

  using Base::decoderSplit;
  using Base::emojiKey;

  CodeTableList result;
  int calls = 0;
  std::string lastBuffer;
  bool lastQuick = false;
};

// The frame of the strategy tests: resource and data folders of their own,
// a FakeConfig and a FakeStrategyDatabase, and no decoder pool.
class StrategyTest : public ::testing::Test {
 protected:
  StrategyTest() { ZanvoEngine::reset(); }

  template <class Strategy = ProbeStrategy>
  std::unique_ptr<Strategy> make() {
    return std::make_unique<Strategy>(config, KeyboardLayout::Qwerty, db);
  }

  DataFolders folders;
  std::shared_ptr<FakeConfig> config = std::make_shared<FakeConfig>();
  std::shared_ptr<FakeStrategyDatabase> db = std::make_shared<FakeStrategyDatabase>();
};

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_STRATEGY_FIXTURE_H_
