#include "ZanvoMac3/core/lru_cache.h"

#include <string>

#include <gtest/gtest.h>

namespace zanvo {
namespace {

TEST(LruCacheTest, DropsTheLeastRecentlyUsed) {
  LruCache<std::string, int> cache(2);
  cache.put("a", 1);
  cache.put("b", 2);
  ASSERT_NE(cache.find("a"), nullptr);  // "b" is now the oldest
  cache.put("c", 3);
  EXPECT_EQ(cache.find("b"), nullptr);
  EXPECT_EQ(*cache.find("a"), 1);
  EXPECT_EQ(*cache.find("c"), 3);
  cache.put("a", 10);  // a new value, no new entry
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(*cache.find("a"), 10);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.find("a"), nullptr);
}

}  // namespace
}  // namespace zanvo
