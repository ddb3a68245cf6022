#include "engine/zanvo_engine.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/decoder_fixture.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using testing::DecoderFixture;
using testing::FakeConfig;

std::shared_ptr<FakeConfig> configIn(PerformanceMode mode) {
  auto config = std::make_shared<FakeConfig>();
  config->performanceMode_ = mode;
  return config;
}

// Every test starts and ends without a pool.
class DecoderPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ZanvoEngine::reset(); }
  void TearDown() override { ZanvoEngine::reset(); }

  std::shared_ptr<ZanvoEngine> init(std::shared_ptr<const ZEConfigDelegate> config,
                                    std::optional<int32_t> beam = std::nullopt,
                                    std::optional<int32_t> size = std::nullopt) {
    return ZanvoEngine::init(data_.vocab, data_.binLM, data_.pinyinDAT, std::move(config), beam, size);
  }

  EngineData data_ = DecoderFixture::standard().build();
};

TEST_F(DecoderPoolTest, ModeChoosesPoolSizeAndBeamWidthUnlessGiven) {
  struct Case {
    const char* name;
    std::shared_ptr<const ZEConfigDelegate> config;
    std::optional<int32_t> beam, size;
    int32_t poolSize, beamSize;
  } cases[] = {
      {"no configuration", nullptr, {}, {}, 5, 20},
      {"STANDARD", configIn(PerformanceMode::STANDARD), {}, {}, 5, 20},
      {"BALANCED", configIn(PerformanceMode::BALANCED), {}, {}, 2, 15},
      {"LOW_POWER", configIn(PerformanceMode::LOW_POWER), {}, {}, 1, 15},
      {"beam given", configIn(PerformanceMode::BALANCED), 7, {}, 2, 7},
      {"size given", configIn(PerformanceMode::BALANCED), {}, 3, 3, 15},
      {"one decoder, STANDARD beam", configIn(PerformanceMode::STANDARD), {}, 1, 1, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZanvoEngine::reset();
    auto first = init(c.config, c.beam, c.size);
    EXPECT_EQ(ZanvoEngine::poolSize(), c.poolSize);
    EXPECT_EQ(first->beamSize(), c.beamSize);
    EXPECT_EQ(first->listPool().listCapacity(), 2 * c.beamSize);
    EXPECT_EQ(ZanvoEngine::instance(), first);
  }
}

TEST_F(DecoderPoolTest, DecodersShareTheReadersAndOwnTheirLattices) {
  init(nullptr, std::nullopt, 3);
  auto a = ZanvoEngine::acquire();
  auto b = ZanvoEngine::acquire();
  EXPECT_EQ(a->vocab(), data_.vocab);
  EXPECT_EQ(a->vocab(), b->vocab());
  EXPECT_EQ(a->binLM(), b->binLM());
  EXPECT_EQ(a->pinyinDAT(), b->pinyinDAT());
  EXPECT_NE(&a->lattice(), &b->lattice());
  EXPECT_EQ(a->lattice().maxNodes(), 512);
  EXPECT_EQ(a->lattice().maxEdges(), 2048);
}

TEST_F(DecoderPoolTest, OnlyTheFirstInitBuilds) {
  auto first = init(configIn(PerformanceMode::BALANCED));
  auto second = init(nullptr, 3, 4);
  EXPECT_EQ(first, second);
  EXPECT_EQ(ZanvoEngine::poolSize(), 2);
}

TEST_F(DecoderPoolTest, ConcurrentFirstInitsBuildOnePool) {
  for (std::optional<int32_t> size : {std::optional<int32_t>(1), std::optional<int32_t>(3)}) {
    ZanvoEngine::reset();
    std::vector<std::shared_ptr<ZanvoEngine>> got(8);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
      threads.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        got[i] = init(nullptr, std::nullopt, size);
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    for (const auto& engine : got) EXPECT_EQ(engine, got[0]);
    EXPECT_EQ(ZanvoEngine::poolSize(), *size);
  }
}

TEST_F(DecoderPoolTest, BadSizesAreRefusedAndPublishNothing) {
  auto message = [&](std::optional<int32_t> beam, std::optional<int32_t> size) -> std::string {
    try {
      init(nullptr, beam, size);
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return "<built>";
  };
  EXPECT_EQ(message(std::nullopt, -1), "capacity must be non-negative.");
  EXPECT_NE(message(std::nullopt, 0), "<built>");
  EXPECT_NE(message(0, std::nullopt), "<built>");
  EXPECT_FALSE(ZanvoEngine::isInitialized());
  EXPECT_EQ(ZanvoEngine::acquire(), nullptr);
  EXPECT_THROW(ZanvoEngine::init(nullptr, data_.binLM, data_.pinyinDAT, nullptr), std::invalid_argument);
  // The mutex was given back: a good init still works.
  EXPECT_NE(init(nullptr, std::nullopt, 2), nullptr);
}

TEST_F(DecoderPoolTest, LendsTheLowestFreeDecoder) {
  init(nullptr, std::nullopt, 2);
  auto d0 = ZanvoEngine::acquire();
  auto d1 = ZanvoEngine::acquire();
  EXPECT_EQ(d0, ZanvoEngine::instance());
  EXPECT_NE(d1, d0);
  EXPECT_EQ(ZanvoEngine::acquire(), nullptr);
  ZanvoEngine::release(d1);
  EXPECT_EQ(ZanvoEngine::acquire(), d1);

  // None, or a decoder outside the pool, changes no flag.
  ZanvoEngine::release(nullptr);
  ZanvoEngine::release(ZanvoEngine::forTesting(data_.vocab, data_.binLM, data_.pinyinDAT, nullptr, 20));
  EXPECT_EQ(ZanvoEngine::acquire(), nullptr);
  ZanvoEngine::release(d0);
  EXPECT_EQ(ZanvoEngine::acquire(), d0);
}

TEST_F(DecoderPoolTest, ResetDropsThePool) {
  init(nullptr, std::nullopt, 2);
  auto lent = ZanvoEngine::acquire();
  ZanvoEngine::reset();
  EXPECT_FALSE(ZanvoEngine::isInitialized());
  EXPECT_EQ(ZanvoEngine::poolSize(), 0);
  EXPECT_EQ(ZanvoEngine::acquire(), nullptr);
  try {
    ZanvoEngine::instance();
    FAIL() << "instance() without a pool";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "ZanvoEngine has not been initialized. Call ZanvoEngine.init() first.");
  }
  // A lent decoder stays usable; giving it back to the new pool changes nothing.
  EXPECT_EQ(lent->candidates("nihao").front(), "你好");
  auto fresh = init(nullptr, std::nullopt, 1);
  EXPECT_NE(fresh, lent);
  ZanvoEngine::release(lent);
  EXPECT_EQ(ZanvoEngine::acquire(), fresh);
  EXPECT_EQ(ZanvoEngine::acquire(), nullptr);
}

TEST_F(DecoderPoolTest, TryWithEngineNeverWaits) {
  EXPECT_EQ(ZanvoEngine::tryWithEngine([](ZanvoEngine&) { return 1; }), std::nullopt);  // no pool
  init(nullptr, std::nullopt, 1);
  EXPECT_EQ(ZanvoEngine::tryWithEngine([](ZanvoEngine& e) { return e.candidates("nihao").front(); }), "你好");
  auto busy = ZanvoEngine::acquire();
  bool ran = false;
  EXPECT_EQ(ZanvoEngine::tryWithEngine([&](ZanvoEngine&) { ran = true; }), std::nullopt);
  EXPECT_FALSE(ran);
  ZanvoEngine::release(busy);
  EXPECT_EQ(ZanvoEngine::tryWithEngine([&](ZanvoEngine&) { ran = true; }), std::optional<bool>(true));
  EXPECT_TRUE(ran);
}

TEST_F(DecoderPoolTest, BoundedWaitWithoutAPoolOrWithEveryDecoderBusy) {
  // No pool: none at once, and the block still runs, with no decoder.
  EXPECT_EQ(ZanvoEngine::acquireFor(1h), nullptr);
  EXPECT_EQ(ZanvoEngine::withEngine([](ZanvoEngine* e) { return e == nullptr; }), true);

  init(nullptr, std::nullopt, 1);
  auto busy = ZanvoEngine::acquire();
  EXPECT_EQ(ZanvoEngine::acquireFor(20ms), nullptr);
  EXPECT_EQ(ZanvoEngine::withEngineFor(20ms, [](ZanvoEngine* e) { return e; }), nullptr);

  // A decoder given back while a borrower waits goes to that borrower.
  std::thread giver([&] {
    std::this_thread::sleep_for(20ms);
    ZanvoEngine::release(busy);
  });
  auto waited = ZanvoEngine::acquireFor(1h);
  giver.join();
  EXPECT_EQ(waited, busy);
}

TEST_F(DecoderPoolTest, LeasesAndBlocksGiveTheDecoderBack) {
  init(nullptr, std::nullopt, 1);
  EXPECT_THROW(ZanvoEngine::withEngine([](ZanvoEngine*) -> int { throw std::runtime_error("boom"); }),
               std::runtime_error);
  {
    ZanvoEngine::Lease lease = ZanvoEngine::leaseFor(10ms);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->candidates1Gram("ni", 1).candidates.front(), "你");
    ZanvoEngine::Lease moved = std::move(lease);
    EXPECT_FALSE(lease);
    EXPECT_EQ(ZanvoEngine::acquire(), nullptr);
  }
  EXPECT_NE(ZanvoEngine::acquire(), nullptr);
}

TEST_F(DecoderPoolTest, InitParallelLoadsTheFilesOrLeavesNoPool) {
  testing::ScratchDir dir;
  const DecoderFixture fixture = DecoderFixture::standard();
  testing::writeFile(dir.file("zvo.vocab.bin"), fixture.vocabBytes());
  testing::writeFile(dir.file("zvo.binlm"), fixture.binLMBytes());
  testing::writeFile(dir.file("zvo.pydat"), fixture.pinyinDATBytes());

  // The syllable index where the vocabulary belongs.
  try {
    ZanvoEngine::initParallel(dir.file("zvo.pydat"), dir.file("zvo.binlm"), dir.file("zvo.pydat"), nullptr);
    FAIL() << "loaded a syllable index as vocabulary";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid Vocab Magic: 50594944");
  }
  EXPECT_FALSE(ZanvoEngine::isInitialized());

  auto first = ZanvoEngine::initParallel(dir.file("zvo.vocab.bin"), dir.file("zvo.binlm"), dir.file("zvo.pydat"),
                                         configIn(PerformanceMode::BALANCED));
  EXPECT_EQ(ZanvoEngine::poolSize(), 2);
  EXPECT_EQ(first->candidates("nihao").front(), "你好");
}

TEST(DecoderVersionTest, Constants) {
  EXPECT_EQ(ZanvoEngine::SDK_VERSION, "4.0.1");
  EXPECT_EQ(ZanvoEngine::DEFAULT_POOL_SIZE, 5);
}

}  // namespace
}  // namespace zanvo
