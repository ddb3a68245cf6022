/*
 * Checks the calculator's text for accepted expressions and its empty result for refused ones.
 * Each test runs its cases through one Calculator, so a case also meets whatever the previous one
 * left in the parser.
 */
#include "ZanvoMac3/core/calculator.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

TEST(CalculatorTest, ResultsWithTwoDecimals) {
  Calculator calculator;
  struct Case {
    const char* expression;
    const char* text;
  } cases[] = {
      {"1+2", "1+2=3.00"},
      {"3*(4+5)", "3*(4+5)=27.00"},
      {"2^10", "2^10=1024.00"},
      {"1/3", "1/3=0.33"},
      {"2/3", "2/3=0.67"},
      {"-1+-2", "-1+-2=-3.00"},
      {"1e3+1", "1e3+1=1001.00"},
      {"sqrt(2)", "sqrt(2)=1.41"},
      {"12345678901*10", "12345678901*10=123456789010.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(calculator.resultText(c.expression), c.text) << c.expression;
}

TEST(CalculatorTest, RefusedExpressionsGiveNothing) {
  Calculator calculator;
  // Covers syntax errors, undefined names and operators, two values, and results that are infinite
  // (9e300*9e300 overflows) or not a number (0/0).
  for (const char* expression :
       {"1/0", "0/0", "1+", "", "a+1", "x=3", "1,2", "10%3", "9e300*9e300", "sqrt(-1)", "(1+2"}) {
    EXPECT_EQ(calculator.resultText(expression), std::nullopt) << expression;
  }
  EXPECT_EQ(calculator.resultText("1+2"), "1+2=3.00") << "a refused expression leaves no state behind";
}

}  // namespace
}  // namespace zanvo
