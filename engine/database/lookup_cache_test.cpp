#include "engine/database/lookup_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zanvo {
namespace {

TEST(LookupCacheTest, FindHandsOutCopies) {
  LookupCache cache;
  auto original = makeCodeTable("", "你", 0, false, {FromType::ZANVO_ENGINE});
  cache.put("ni", {original});
  original->table = "changed by the caller";

  auto first = cache.find("ni");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ((*first)[0]->table, "你");
  (*first)[0]->from.insert(FromType::CORRECTED);
  (*first)[0]->table = "marked";
  auto second = cache.find("ni");
  EXPECT_EQ((*second)[0]->table, "你");
  EXPECT_EQ((*second)[0]->from, (FromSet{FromType::ZANVO_ENGINE}));
  EXPECT_FALSE(cache.find("hao"));
}

TEST(LookupCacheTest, SnapshotsNeverChangeOnceTaken) {
  LookupCache cache;
  cache.put("a", {makeCodeTable("", "啊")});
  cache.putMissing("x");
  auto words = cache.words();
  auto missing = cache.missing();
  cache.put("b", {});
  cache.put("a", {makeCodeTable("", "阿")});
  cache.putMissing("y");
  EXPECT_EQ(words->size(), 1u);
  EXPECT_EQ(words->at("a")[0]->table, "啊");
  EXPECT_EQ(missing->size(), 1u);
  EXPECT_EQ(cache.words()->size(), 2u);
  EXPECT_EQ(cache.words()->at("a")[0]->table, "阿");
  EXPECT_TRUE(cache.isMissing("y"));
  cache.clear();
  EXPECT_TRUE(cache.words()->empty());
  EXPECT_FALSE(cache.isMissing("x"));
  EXPECT_EQ(words->size(), 1u);
}

TEST(LookupCacheTest, ClearWaitsForAWriter) {
  LookupCache cache;
  cache.put("a", {});
  std::atomic<bool> cleared{false};
  std::thread clearer;
  {
    MutexLock writer(cache.writerMutex());
    clearer = std::thread([&] {
      cache.clear();
      cleared = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(cleared);
  }
  clearer.join();
  EXPECT_TRUE(cleared);
  EXPECT_TRUE(cache.words()->empty());
}

}  // namespace
}  // namespace zanvo
