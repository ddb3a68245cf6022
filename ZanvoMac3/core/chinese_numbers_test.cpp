/*
 * Checks the spelled-out and money texts against fixed tables, then the inputs that give no
 * amount. Many cases turn on zeros within and across four-digit groups, on tens with no digit
 * before them, and on the limits of the money range.
 */
#include "ZanvoMac3/core/chinese_numbers.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zanvo {
namespace {

TEST(ChineseNumbersTest, SpelledOutPlainAndCapital) {
  struct Case {
    double number;
    const char* plain;
    const char* capital;
  } cases[] = {
      {12.5, "十二点五", "壹拾贰点伍"},
      {10010, "一万〇一十", "壹万零壹拾"},
      {10, "十", "壹拾"},
      {110, "一百一十", "壹佰壹拾"},
      {150000, "十五万", "壹拾伍万"},
      {-12, "负十二", "负壹拾贰"},
      {0.05, "〇点〇五", "零点零伍"},
      {100000100, "一亿〇一百", "壹亿零壹佰"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chineseNumberText(c.number, false), c.plain) << c.number;
    // The capital form is built from the plain one, so a failure here alone points to the mapping
    // or the added 壹.
    EXPECT_EQ(chineseNumberText(c.number, true), c.capital) << c.number;
  }
}

TEST(ChineseNumbersTest, MoneyAmounts) {
  struct Case {
    double number;
    const char* amount;
  } cases[] = {
      {12.5, "人民币壹拾贰元伍角"},
      {12, "人民币壹拾贰元整"},
      {0, "人民币零元整"},
      {10010, "人民币壹万零壹拾元整"},
      {100000100, "人民币壹亿零壹佰元整"},
      {10000000, "人民币壹仟万元整"},
      {0.05, "人民币伍分"},
      {1.05, "人民币壹元伍分"},
      {1.5, "人民币壹元伍角"},
      {3.999, "人民币叁元玖角玖分"},  // the third decimal is cut off
      {99999999999.99, "人民币玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
      {100000000, "人民币壹亿元整"},
      {100010000, "人民币壹亿零壹万元整"},
  };
  // An empty optional never equals a text, so a refused number fails here too.
  for (const Case& c : cases) EXPECT_EQ(chineseMoneyText(c.number), c.amount) << c.number;
}

TEST(ChineseNumbersTest, NoAmountOutsideTheRange) {
  // -0.01 lies just below the range, and 1e11 is one hundredth above its largest amount.
  for (double number : {1e11, 100000000000.0, -0.01, -12.0, std::numeric_limits<double>::infinity(),
                        std::nan("")}) {
    EXPECT_EQ(chineseMoneyText(number), std::nullopt) << number;
  }
}

}  // namespace
}  // namespace zanvo
