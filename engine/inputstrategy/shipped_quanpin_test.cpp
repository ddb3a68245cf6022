// Full pinyin over the shipped data the build makes; skipped without it.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/extension/spell_checker.h"
#include "engine/inputstrategy/quanpin.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/fake_spell_checker.h"
#include "engine/testing/fake_strategy_database.h"
#include "engine/testing/shipped_engine.h"

namespace zanvo {
namespace {

using testing::texts;

// Types inputs key by key into a Quanpin over the engine built from the shipped data, and checks
// the words that come back. SetUp makes the engine before each test from the shared config, and
// typed() then builds a new Quanpin on its lookups, so no candidates carry over between inputs.
// Within one input the same object sees each longer prefix in turn.
class ShippedQuanpinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::ShippedEngine::built());
    engine = std::make_unique<testing::ShippedEngine>(config, 2);
  }

  // The first `n` texts for `buffer`, typed key by key.
  std::vector<std::string> typed(const std::string& buffer, size_t n = 5) {
    Quanpin quanpin(config, KeyboardLayout::Qwerty, engine->lookups());
    CodeTableList list;
    // Each pass replaces the list, so for "bj" the answer to "b" is dropped and the answer to "bj"
    // is returned.
    for (size_t i = 1; i <= buffer.size(); ++i) list = quanpin.getCandidates(buffer.substr(0, i), false);
    std::vector<std::string> out = texts(list);
    if (out.size() > n) out.resize(n);
    return out;
  }

  testing::ScopedSpellChecker noSpellChecker{std::make_shared<testing::FakeSpellChecker>()};
  std::shared_ptr<testing::FakeConfig> config = std::make_shared<testing::FakeConfig>();
  std::unique_ptr<testing::ShippedEngine> engine;
};

TEST_F(ShippedQuanpinTest, CommonInputsGiveTheirWordsFirst) {
  EXPECT_EQ(typed("nihao").front(), "你好");
  EXPECT_EQ(typed("zhongguoren").front(), "中国人");
  EXPECT_EQ(typed("woaibeijingtiananmen").front(), "我爱北京天安门");
  // Checked for presence among the first five, not for first place.
  const auto bj = typed("bj");
  EXPECT_NE(std::find(bj.begin(), bj.end(), "北京"), bj.end()) << ::testing::PrintToString(bj);
}

}  // namespace
}  // namespace zanvo
