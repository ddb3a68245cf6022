/*
 * Checks the helpers that quote SQL identifiers, split joined values, round weights and lower-case
 * keys, using literal inputs and no database.
 */
#include "engine/database/db_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zanvo {
namespace {

using ::testing::ElementsAre;

TEST(DbTextTest, QuoteIdentifierDoublesEmbeddedQuotes) {
  EXPECT_EQ(quoteIdentifier("Quanpin"), "\"Quanpin\"");
  EXPECT_EQ(quoteIdentifier("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(quoteIdentifier("it's"), "\"it's\"");
  EXPECT_EQ(quoteIdentifier(""), "\"\"");
}

TEST(DbTextTest, SplitKeepsEmptyPieces) {
  EXPECT_THAT(splitKeepingEmpty("a|b", '|'), ElementsAre("a", "b"));
  EXPECT_THAT(splitKeepingEmpty("|a||", '|'), ElementsAre("", "a", "", ""));
  EXPECT_THAT(splitKeepingEmpty("", '|'), ElementsAre(""));
}

TEST(DbTextTest, Rounding) {
  struct Case {
    double value;
    int32_t rounded;
  };
  // Halves go toward positive infinity, so -1.5 gives -1 while -1.6 gives -2. Values beyond
  // int32_t stop at its ends, and NaN gives 0. The minimum is written as a subtraction because
  // 2147483648 does not fit an int.
  const Case cases[] = {{2.5, 3},         {2.4, 2},           {-1.5, -1},
                        {-1.6, -2},       {1e12, 2147483647}, {-1e12, -2147483647 - 1},
                        {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(roundHalfUp(c.value), c.rounded) << c.value;
  EXPECT_EQ(roundedNumberOrZero("49.5"), 50);
  EXPECT_EQ(roundedNumberOrZero("x"), 0);
  // Trailing text voids the whole number; the leading 12 is not kept.
  EXPECT_EQ(roundedNumberOrZero("12abc"), 0);
  EXPECT_EQ(roundedNumberOrZero(""), 0);
}

TEST(DbTextTest, AsciiLowerLeavesOtherTextAlone) {
  EXPECT_EQ(asciiLower("HeLLo 你好 É"), "hello 你好 É");
}

}  // namespace
}  // namespace zanvo
