// Keypad digits read as double pinyin.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/double2pinyin.h"
#include "engine/testing/double_pinyin_schemes.h"
#include "engine/testing/fake_config.h"

namespace zanvo {
namespace {

using testing::FakeConfig;
using testing::makeScheme;
using testing::spell;
using Texts = std::vector<std::string>;

class KeypadTest : public ::testing::Test {
 protected:
  KeypadTest() { config_->quanPin_ = false; }
  Double2Pinyin make(const PlistDict& scheme) { return Double2Pinyin(config_, scheme, KeyboardLayout::Qwerty); }
  std::shared_ptr<FakeConfig> config_ = std::make_shared<FakeConfig>();
};

// Every letter pair of 2 and 3 has a "Special" entry of its own, so the
// result shows the order in which the pairs are tried.
TEST_F(KeypadTest, LetterPairsInKeypadOrderWithoutRepeats) {
  const Double2Pinyin d2p = make(makeScheme({}, {}, {{"ad", "ba"}, {"ae", "pa"}, {"af", "ma"}, {"bd", "fa"},
                                                     {"be", "da"}, {"bf", "ta"}, {"cd", "na"}, {"ce", "ce"},
                                                     {"cf", "ga"}}));
  // c with e also composes to ce, which is not repeated.
  EXPECT_EQ(spell(d2p.getT9Comb("2", "3")), (Texts{"ba", "pa", "ma", "fa", "da", "ta", "na", "ce", "ga"}));
}

TEST_F(KeypadTest, GetT9Comb) {
  const Double2Pinyin xiaohe = make(testing::xiaoheScheme());
  const Double2Pinyin abc = make(testing::shippedScheme("智能ABC"));
  struct Case {
    const Double2Pinyin& d2p;
    std::string first, second;
    Texts expected;
  };
  const Case cases[] = {
      // One key: "Special", then non-zero "Sheng" codes of each letter; the
      // letter itself only while nothing has been found.
      {xiaohe, "4", "", {"g", "ch"}},
      {abc, "4", "", {"g", "h"}},
      {xiaohe, "2", "", {"a"}},
      {abc, "2", "", {"zh", "b", "c"}},
      {abc, "6", "", {"m", "n"}},  // o's zero-initial 0 is skipped, and m was found first
      // A second key without letters reads the first alone.
      {abc, "2", "1", {"zh", "b", "c"}},
      {abc, "2", "0", {"zh", "b", "c"}},
      // Keys without letters, and the separator's single empty letter.
      {abc, "1", "2", {}},
      {abc, "0", "", {}},
      {abc, "a", "2", {}},
      {abc, "2", "'", {}},
      {abc, "'", "", {}},
      // Letter pairs t u v by g h i; u types no initial.
      {abc, "8", "4", {"teng", "tang", "ti", "sheng", "shang", "shi"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spell(c.d2p.getT9Comb(c.first, c.second)), c.expected) << c.first << "+" << c.second;
  }
  // 智能ABC types zhong as a s, which is 2 7 on the keypad.
  EXPECT_THAT(spell(abc.getT9Comb("2", "7")), ::testing::Contains("zhong"));
}

TEST_F(KeypadTest, TranslateNumber) {
  const Double2Pinyin d2p = make(testing::shippedScheme("智能ABC"));
  const auto comb = [&](std::string_view a, std::string_view b) { return d2p.getT9Comb(a, b); };
  struct Case {
    std::string digits;
    PyCodeList expected;
  };
  const Case cases[] = {
      {"", {}},
      {"234", {comb("2", "3"), comb("4", "")}},
      {"2'34", {comb("2", ""), comb("3", "4")}},
      {"'23''4'", {comb("2", "3"), comb("4", "")}},
      // A pair always takes both digits, even a second digit without letters.
      {"21", {comb("2", "")}},
      // A first position without readings empties every later one.
      {"1123", {{}, {}}},
      {"11'23", {{}, {}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d2p.translate_i_number(c.digits), c.expected) << c.digits;
    EXPECT_EQ(d2p.translate_s_number(c.digits), PyString::pyList2s(c.expected)) << c.digits;
  }
  ASSERT_FALSE(comb("2", "3").empty());

  config_->quanPin_ = true;  // read at every call
  EXPECT_EQ(d2p.translate_i_number("234"), PyCodeList{});
  EXPECT_EQ(d2p.translate_s_number("234"), PyStringList{});
}

}  // namespace
}  // namespace zanvo
