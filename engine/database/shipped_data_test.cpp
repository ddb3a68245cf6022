// The lookups against the shipped databases that the build makes, so that a
// change of their layout on either side shows. Skipped when the build has
// not made them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/database/ze_database.h"
#include "engine/pyData/py_code.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/fake_spell_checker.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/sqlite_fixture.h"
#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

TEST(ShippedDataTest, LookupsFindTheShippedWords) {
  const std::filesystem::path resources = std::filesystem::path(ZANVO_BUILD_DIR) / "resources";
  for (const char* name : {"superJP.db", "english.db", "emoji.db", "smartHint.db"}) {
    if (!std::filesystem::exists(resources / name)) GTEST_SKIP() << name << " not built";
  }
  testing::ScratchDir dataHome;
  testing::ScopedEnv dataEnv("XDG_DATA_HOME", dataHome.path().string());
  testing::ScopedEnv resourceEnv("ZANVO_RESOURCES", resources.string());
  testing::ScopedSpellChecker noChecker(std::make_shared<testing::FakeSpellChecker>());
  auto config = std::make_shared<testing::FakeConfig>();
  ZEDatabase db;
  ASSERT_TRUE(db.needsReloadDBLink(config));

  std::vector<std::string> phrases;
  for (const auto& ct : db.getSuperSPFromDB("zg", {{ShengMu::z}, {ShengMu::g}})) {
    phrases.push_back(ct->table);
  }
  EXPECT_THAT(phrases, Contains("中国"));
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

}  // namespace
}  // namespace zanvo
