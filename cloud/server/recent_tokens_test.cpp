// RecentTokens: what authenticated is known until it is refused or pushed
// out by newer ones, least recently used first.
#include "cloud/server/recent_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zanvo {
namespace {

TEST(RecentTokensTest, KnowsWhatAuthenticatedUntilRefusedOrPushedOut) {
  RecentTokens recent(3);
  for (const char* hash : {"a", "b", "c"}) recent.add(hash);
  recent.add("a");  // used again: now the newest
  recent.add("d");  // pushes out b, the least recently used
  EXPECT_TRUE(recent.contains("a"));
  EXPECT_FALSE(recent.contains("b"));
  EXPECT_TRUE(recent.contains("c"));
  EXPECT_TRUE(recent.contains("d"));
  recent.remove("c");
  EXPECT_FALSE(recent.contains("c"));
  recent.remove("never");
  EXPECT_EQ(recent.size(), 2u);
}

TEST(RecentTokensTest, KeepsWhatTheDatabaseSaidOfTheLatestAnswer) {
  RecentTokens recent(2);
  recent.add("a", "_alice");
  EXPECT_EQ(recent.find("a"), "_alice");
  recent.add("a", "_bob");
  EXPECT_EQ(recent.find("a"), "_bob") << "the latest answer counts";
  EXPECT_EQ(recent.find("b"), std::nullopt);
  recent.add("b", "_carol");
  recent.add("c", "_dave");
  EXPECT_EQ(recent.find("a"), std::nullopt) << "pushed out with its hash";
  EXPECT_EQ(recent.find("c"), "_dave");
}

TEST(RecentTokensTest, ThreadsNeverPassTheCapacity) {
  RecentTokens recent(64);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        const std::string hash = std::to_string(t) + "-" + std::to_string(i % 100);
        recent.add(hash);
        if (i % 7 == 0) recent.remove(hash);
        recent.contains(hash);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_LE(recent.size(), 64u);
}

}  // namespace
}  // namespace zanvo
