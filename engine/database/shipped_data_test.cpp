// The lookups against the shipped databases that the build makes, so that a
// change of their layout on either side shows. They fail when the build has
// not made them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/database/ze_database.h"
#include "engine/pyData/py_code.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/fake_spell_checker.h"
#include "engine/testing/scoped_decoder_pool.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/shipped_engine.h"
#include "engine/testing/sqlite_fixture.h"
#include "engine/testing/test_env.h"
#include "engine/utils/engine_data.h"

namespace zanvo {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

// The texts of the candidates, in order.
std::vector<std::string> texts(const CodeTableList& list) {
  std::vector<std::string> out;
  for (const auto& ct : list) out.push_back(ct->table);
  return out;
}

// A data folder of its own and the build's resource folder.
class ShippedDataTest : public ::testing::Test {
 protected:
  const std::filesystem::path resources = testing::ShippedEngine::resources();
  testing::ScratchDir dataHome;
  testing::ScopedEnv dataEnv{"XDG_DATA_HOME", dataHome.path().string()};
  testing::ScopedEnv resourceEnv{"ZANVO_RESOURCES", resources.string()};
  std::shared_ptr<testing::FakeConfig> config = std::make_shared<testing::FakeConfig>();
  ZEDatabase db;
};

TEST_F(ShippedDataTest, LookupsFindTheShippedWords) {
  ASSERT_TRUE(testing::ShippedEngine::built({"superJP.db", "english.db", "emoji.db", "smartHint.db"}));
  testing::ScopedSpellChecker noChecker(std::make_shared<testing::FakeSpellChecker>());
  ASSERT_TRUE(db.needsReloadDBLink(config));

  EXPECT_THAT(texts(db.getSuperSPFromDB("zg", {{ShengMu::z}, {ShengMu::g}})), Contains("中国"));
  auto hello = db.getEnglish("hello", false, 5);
  ASSERT_FALSE(hello.empty());
  EXPECT_EQ(hello[0]->table, "hello");
  EXPECT_THAT(db.getEmoji("kai'xin", "kaixin"), Not(IsEmpty()));
  // Any row of the hints answers with its pieces.
  auto hint = testing::queryRows(resources / "smartHint.db", "SELECT key, value FROM Hint LIMIT 1");
  ASSERT_EQ(hint.size(), 1u);
  EXPECT_EQ(db.getSmartHint(hint[0][0]).size(),
            static_cast<size_t>(std::count(hint[0][1].begin(), hint[0][1].end(), '|') + 1));
}

TEST_F(ShippedDataTest, WordLookupsPutTheCommonWordsFirst) {
  ASSERT_TRUE(testing::ShippedEngine::built({"zvo.vocab.bin", "zvo.binlm", "zvo.pydat", "superJP.db"}));
  testing::ScopedDecoderPool pool(
      loadEngineDataParallelBlocking((resources / "zvo.vocab.bin").string(),
                                     (resources / "zvo.binlm").string(),
                                     (resources / "zvo.pydat").string()),
      config);
  ASSERT_TRUE(db.needsReloadDBLink(config));

  for (const auto& [key, word] : {std::pair{"nihao", "你好"}, std::pair{"zhongguo", "中国"}}) {
    auto words = texts(db.getWordsFromDB(key, false, false, 20).candidates);
    ASSERT_FALSE(words.empty()) << key;
    EXPECT_EQ(words[0], word) << key;
  }
  auto phrases = texts(db.getSuperSPFromDB("bj", {{ShengMu::b}, {ShengMu::j}}));
  phrases.resize(std::min<size_t>(phrases.size(), 5));
  EXPECT_THAT(phrases, Contains("北京"));
}

}  // namespace
}  // namespace zanvo
