#include "tools/data/smart_hint_db.h"

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"
#include "tools/data/test_support.h"

namespace zanvo::data {
namespace {

TEST(SmartHintDbTest, FollowersByBigramProbabilityAtMostTen) {
  EngineVocabulary v;
  for (const char* text : {"Ok", "的", "我", "你", "好"}) v.words.push_back({text, -1, 0, true, {}});
  for (int i = 0; i < 12; ++i) v.words.push_back({"词" + std::to_string(i), -2, 0, true, {}});
  v.bigrams = {
      {0, 1, -0.5f, 0},                   // Ok 的
      {2, 1, -0.9f, 0}, {2, 3, -0.2f, 0},  // 我 的, 我 你: likelier first
      {2, 4, -0.2f, 0},                    // 我 好: tie keeps id order
  };
  for (int i = 0; i < 12; ++i) v.bigrams.push_back({3, 5 + i, -1.0f - i * 0.01f, 0});
  zanvo::testing::ScratchDir dir;
  EXPECT_EQ(writeSmartHintDb(v, dir.file("smartHint.db")), 3u);

  auto rows = testing::queryRows(dir.file("smartHint.db"), "SELECT key, value FROM Hint ORDER BY key");
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"ok", "的"},
                      {"你", "词0|词1|词2|词3|词4|词5|词6|词7|词8|词9"},
                      {"我", "你|好|的"},
                  }));
}

}  // namespace
}  // namespace zanvo::data
