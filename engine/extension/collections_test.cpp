/*
 * Checks the order-keeping removal of repeats on strings, an array, an empty list and shared
 * candidate records, then the overlap test between two containers.
 */
#include "engine/extension/collections.h"

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zanvo {
namespace {

TEST(UniqueTest, KeepsFirstOccurrencesInOrder) {
  std::vector<std::string> list{"a", "b", "a", "c", "b"};
  const std::vector<std::string> want{"a", "b", "c"};

  // Without std::as_const the call would pick the in-place form, which returns nothing to compare.
  EXPECT_EQ(unique(std::as_const(list)), want);
  EXPECT_EQ(list.size(), 5u) << "the copy form leaves its argument alone";
  EXPECT_EQ(unique(std::array<std::string, 5>{"a", "b", "a", "c", "b"}), want);
  unique(list);
  EXPECT_EQ(list, want);

  std::vector<int> empty;
  EXPECT_TRUE(unique(std::as_const(empty)).empty());
  unique(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(UniqueTest, CandidateRecordsCompareByText) {
  CodeTableList list{
      makeCodeTable("ni", "你", 10, false, {FromType::USER}),
      makeCodeTable("n", "泥", 3),
      makeCodeTable("nii", "你", 99, false, {FromType::MAIN}),
      makeCodeTable("ni", "你", 5),
  };
  list[3]->panelTable = "[你]";  // shows other text: not a repeat
  // Keeps the pointer itself, so the check below can tell the surviving record from an equal one.
  CodeTablePtr first = list[0];

  // Index 2 repeats index 0 despite its other code and weight, so it goes; the altered record
  // moves from index 3 to 2.
  unique(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], first) << "the first record itself is kept";
  EXPECT_EQ(list[0]->weight, 10);
  EXPECT_EQ(list[0]->from, (FromSet{FromType::USER}));
  EXPECT_EQ(list[1]->table, "泥");
  EXPECT_EQ(list[2]->panelTable, "[你]");
}

TEST(ContainsAnyTest, Cases) {
  const FromSet userMain{FromType::USER, FromType::MAIN};
  EXPECT_TRUE(containsAny(userMain, FromSet{FromType::MAIN}));
  EXPECT_TRUE(containsAny(userMain, FromSet{FromType::EMOJI, FromType::USER}));
  // The loop over an empty second set has no turn, so the answer is false.
  EXPECT_FALSE(containsAny(userMain, FromSet{}));
  EXPECT_FALSE(containsAny(FromSet{}, FromSet{FromType::MAIN}));
  EXPECT_FALSE(containsAny(userMain, FromSet{FromType::CUSTOM}));
  // SJRQ and AUTO_COMP share a raw value but are different sources.
  EXPECT_FALSE(containsAny(FromSet{FromType::SJRQ}, FromSet{FromType::AUTO_COMP}));
  // The containers may differ in type: the first needs contains(), the second only iteration. Here
  // 3 misses and 2 hits.
  EXPECT_TRUE(containsAny(std::set<int>{1, 2}, std::vector<int>{3, 2}));
}

}  // namespace
}  // namespace zanvo
