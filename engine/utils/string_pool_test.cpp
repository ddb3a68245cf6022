/*
 * Checks the splitter's results and its slot bookkeeping, then runs it under contention. Most
 * tests use a pool of their own, so that slot numbers start at 0 and can be predicted from the
 * misses so far. Comparing two returned lists compares pointers and tells a hit from a miss, while
 * comparing the dereferenced lists checks the pieces.
 */
#include "engine/utils/string_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zanvo {
namespace {

using Pieces = std::vector<std::string>;

TEST(StringPoolTest, Constants) {
  EXPECT_EQ(StringPool::APOSTROPHE, "'");
  EXPECT_EQ(StringPool::EMPTY, "");
  EXPECT_EQ(StringPool::SUFFIX_Z, std::string(10, 'z'));
  EXPECT_EQ(StringPool::SUFFIX_Z_LONG, std::string(20, 'z'));
}

TEST(StringPoolTest, SplitKeepsEmptyPieces) {
  struct Case {
    std::string input;
    std::string delimiter;
    Pieces want;
  };
  const Case cases[] = {
      {"ni'hao", "'", {"ni", "hao"}},
      {"ni''hao", "'", {"ni", "", "hao"}},
      {"'ni", "'", {"", "ni"}},
      {"ni'", "'", {"ni", ""}},
      {"'", "'", {"", ""}},
      {"nihao", "'", {"nihao"}},
      {"a--b---c", "--", {"a", "b", "-c"}},  // left to right, no overlap
      {"nihao", "", {"nihao"}},
  };
  StringPool pool;
  // Each case is asked twice, first as a miss and then as a hit. The eight cases fit in the 16
  // slots, so none is evicted in between.
  for (const Case& c : cases) {
    EXPECT_EQ(*pool.getSplit(c.input, c.delimiter), c.want) << c.input;
    EXPECT_EQ(*pool.getSplit(c.input, c.delimiter), c.want) << c.input << " (hit)";
  }
}

TEST(StringPoolTest, EmptyInputIsNotCached) {
  StringPool pool;
  EXPECT_TRUE(pool.getSplit("", "'")->empty());
  EXPECT_EQ(pool.splitCacheSlot(0), nullptr);
  // The first miss must land in slot 0, which it would not do had the empty input used up a
  // number.
  pool.getSplit("a", "'");
  EXPECT_EQ(pool.splitCacheSlot(0)->input, "a") << "the empty input did not advance the index";
}

TEST(StringPoolTest, HitReturnsTheSameList) {
  StringPool pool;
  const auto first = pool.getSplit("ni'hao", "'");
  EXPECT_EQ(pool.getSplit("ni'hao", "'"), first);
  const auto other = pool.getSplit("ni'hao", "h");
  EXPECT_NE(other, first) << "another delimiter is another entry";
  EXPECT_EQ(*other, (Pieces{"ni'", "ao"}));
  // Two misses came before this, so the second entry sits in slot 1; the hit between them took no
  // slot.
  EXPECT_EQ(pool.splitCacheSlot(1)->delimiter, "h");
}

TEST(StringPoolTest, SixteenSlotsRoundRobin) {
  StringPool pool;
  std::vector<StringPool::SplitList> lists;
  // Sixteen misses in a row put k0 to k15 in slots 0 to 15.
  for (int i = 0; i < 16; ++i) lists.push_back(pool.getSplit("k" + std::to_string(i), "'"));
  for (size_t i = 0; i < 16; ++i) {
    ASSERT_NE(pool.splitCacheSlot(i), nullptr);
    EXPECT_EQ(pool.splitCacheSlot(i)->input, "k" + std::to_string(i));
    EXPECT_EQ(pool.getSplit("k" + std::to_string(i), "'"), lists[i]) << "hit " << i;
  }
  EXPECT_EQ(pool.splitCacheSlot(16), nullptr);

  pool.getSplit("k16", "'");  // the 17th miss takes slot 0
  EXPECT_EQ(pool.splitCacheSlot(0)->input, "k16");
  // This is the 18th miss, so it goes to slot 1 and pushes out k1. `lists` still holds the first
  // k0 list, so the new one cannot reuse its address and the pointer comparison is reliable.
  const auto again = pool.getSplit("k0", "'");
  EXPECT_NE(again, lists[0]) << "k0 was evicted, so it is a miss";
  EXPECT_EQ(*again, *lists[0]) << "an evicted list the caller holds stays intact";
  EXPECT_EQ(pool.splitCacheSlot(1)->input, "k0");

  // Clearing also resets the counter; otherwise "after" would go to slot 2, as 18 misses have been
  // counted.
  pool.clearSplitCache();
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(pool.splitCacheSlot(i), nullptr);
  pool.getSplit("after", "'");
  EXPECT_EQ(pool.splitCacheSlot(0)->input, "after");
}

TEST(StringPoolTest, EntryIsAValueRecord) {
  const StringPool::SplitCacheEntry a{"ni'hao", "'", {"ni", "hao"}};
  const StringPool::SplitCacheEntry b{"ni'hao", "'", {"ni", "hao"}};
  const StringPool::SplitCacheEntry c{"ni'hao", "'", {"ni", "ha"}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<StringPool::SplitCacheEntry>{}(a), std::hash<StringPool::SplitCacheEntry>{}(b));
  EXPECT_NE(a, c);
  // Unequal entries may share a hash in general; this expects only that this pair does not.
  EXPECT_NE(a.hashCode(), c.hashCode());
  EXPECT_EQ(a.toString(), "SplitCacheEntry(input=ni'hao, delimiter=', result=[ni, hao])");
}

TEST(StringPoolTest, SharedInstance) {
  EXPECT_EQ(&StringPool::shared(), &StringPool::shared());
  EXPECT_EQ(*StringPool::shared().getSplit("a'b", StringPool::APOSTROPHE), (Pieces{"a", "b"}));
}

// Many threads split overlapping inputs while one keeps clearing the cache:
// every result must be the right split, and lists stay valid and unchanged
// while held (run under the sanitizers).
TEST(StringPoolTest, ConcurrentCallers) {
  StringPool pool;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t, &pool, &wrong] {
      std::vector<StringPool::SplitList> held;
      for (int i = 0; i < 4000; ++i) {
        // As 7 and 40 have no common factor, each thread goes through all 40 inputs, 100 times
        // over. Thread 2 at i = 1 gets n = 9 and splits "a9'b'9" into a9, b and 9.
        const int n = (i * 7 + t) % 40;  // more inputs than slots
        const std::string input = "a" + std::to_string(n) + "'b'" + std::to_string(n);
        const auto list = pool.getSplit(input, "'");
        const Pieces want = {"a" + std::to_string(n), "b", std::to_string(n)};
        if (*list != want) wrong.fetch_add(1);
        held.push_back(list);
        // Holding up to 64 lists, four times the number of slots, keeps many alive after their
        // entries were replaced or cleared.
        if (held.size() > 64) held.erase(held.begin());
      }
      for (const auto& list : held) {
        if (list->size() != 3 || (*list)[1] != "b") wrong.fetch_add(1);
      }
    });
  }
  std::thread clearer([&pool, &stop] {
    while (!stop.load()) {
      pool.clearSplitCache();
      std::this_thread::yield();
    }
  });
  for (auto& th : threads) th.join();
  // Set only after the workers are joined, so clearing goes on during all their work, and before
  // the clearer is joined, as its loop would not end otherwise.
  stop = true;
  clearer.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zanvo
