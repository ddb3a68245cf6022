/*
 * Pins down which codes fuzzy expansion adds to a pinyin list, and in what order, for given
 * switches. The tests set switches as fields of a FakeConfig and pass it to the PyString
 * functions, which read it at call time. Exact cases come first, then variants of single codes, a
 * bound on growth over the whole syllable table, and a config changed between calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pyData/py_string.h"
#include "engine/testing/fake_config.h"

namespace zanvo {
namespace {

using testing::FakeConfig;

// Turns on the named fuzzy switches.
void enable(FakeConfig& config, const std::vector<std::string>& switches) {
  // FAIL() returns from this function only, so after an unknown name the test is marked failed but
  // its body still runs on.
  for (const std::string& s : switches) {
    if (s == "c2ch") config.c2ch_ = true;
    else if (s == "z2zh") config.z2zh_ = true;
    else if (s == "s2sh") config.s2sh_ = true;
    else if (s == "l2n") config.l2n_ = true;
    else if (s == "f2h") config.f2h_ = true;
    else if (s == "r2l") config.r2l_ = true;
    else if (s == "an2ang") config.an2ang_ = true;
    else if (s == "en2eng") config.en2eng_ = true;
    else if (s == "in2ing") config.in2ing_ = true;
    else FAIL() << "no switch " << s;
  }
}

TEST(PyFuzzyTest, ExpandsEachPosition) {
  struct Case {
    std::vector<std::string> switches;
    PyStringList input;
    PyStringList want;
  };
  // Expected lists start with the position's own codes, then initial variants, then final variants
  // of everything so far. With l2n, r2l and an2ang, lan first gains nan and ran, and then lang,
  // nang and rang in the same order.
  const Case cases[] = {
      // Every switch on its own, both directions where it matters.
      {{"c2ch"}, {{"cai"}}, {{"cai", "chai"}}},
      {{"c2ch"}, {{"chi"}}, {{"chi", "ci"}}},
      {{"z2zh"}, {{"zhi"}}, {{"zhi", "zi"}}},
      {{"s2sh"}, {{"si"}}, {{"si", "shi"}}},
      {{"l2n"}, {{"nan"}}, {{"nan", "lan"}}},
      {{"f2h"}, {{"hu"}}, {{"hu", "fu"}}},
      {{"r2l"}, {{"ran"}}, {{"ran", "lan"}}},
      {{"r2l"}, {{"lin"}}, {{"lin", ""}}},  // rin is no syllable
      {{"an2ang"}, {{"guan"}}, {{"guan", "guang"}}},
      {{"an2ang"}, {{"guang"}}, {{"guang", "guan"}}},
      {{"an2ang"}, {{"jian"}}, {{"jian"}}},  // ian/iang are not paired
      {{"en2eng"}, {{"ren"}}, {{"ren", "reng"}}},
      {{"in2ing"}, {{"xing"}}, {{"xing", "xin"}}},
      // Combinations.
      {{"l2n", "r2l"}, {{"lan"}}, {{"lan", "nan", "ran"}}},
      {{"l2n", "r2l"}, {{"nan"}}, {{"nan", "lan"}}},  // no chaining to ran
      {{"l2n", "r2l"}, {{"ran"}}, {{"ran", "lan"}}},
      {{"l2n"}, {{"lan", "nan"}}, {{"lan", "nan", "nan", "lan"}}},  // duplicates stay
      {{"f2h", "en2eng"}, {{"fen"}}, {{"fen", "hen", "feng", "heng"}}},
      {{"z2zh", "an2ang"}, {{"zan"}}, {{"zan", "zhan", "zang", "zhang"}}},
      {{"l2n", "r2l", "an2ang"}, {{"lan"}}, {{"lan", "nan", "ran", "lang", "nang", "rang"}}},
      // Bare initials and finals follow the same rules.
      {{"c2ch"}, {{"c"}}, {{"c", "ch"}}},
      {{"an2ang"}, {{"an"}}, {{"an", "ang"}}},
      {{"an2ang", "en2eng", "in2ing"}, {{"b"}}, {{"b"}}},
      // Positions expand on their own; empty ones stay empty.
      {{"z2zh", "in2ing"}, {{"zi"}, {}, {"xin", "ni"}}, {{"zi", "zhi"}, {}, {"xin", "ni", "xing"}}},
      {{"c2ch", "z2zh", "s2sh", "l2n", "f2h", "r2l", "an2ang", "en2eng", "in2ing"}, {}, {}},
  };
  for (const Case& c : cases) {
    // A new config for each case keeps one row's switches out of the next.
    FakeConfig config;
    enable(config, c.switches);
    // The three checks cover the string overload, the code overload and the code-only function;
    // they must agree, since the first two are conversions around the third.
    EXPECT_EQ(PyString::py2fuzzy(c.input, config), c.want) << joinToString(c.input);
    EXPECT_EQ(PyString::py2fuzzy(PyString::pyList2i(c.input), config), c.want);
    EXPECT_EQ(PyString::pyList2s(PyString::py2fuzzy_i(PyString::pyList2i(c.input), config)),
              c.want);
  }
}

TEST(PyFuzzyTest, AllSwitchesOffCopiesTheList) {
  FakeConfig config;
  // The 0 matches no pair and is copied through, so positions keep their length even with an
  // unknown syllable in them.
  const PyCodeList input = {{PyCombo::zhang, PyCombo::zang, 0}, {ShengMu::l}};
  EXPECT_EQ(PyString::py2fuzzy_i(input, config), input);
}

TEST(PyFuzzyTest, SingleCodeVariants) {
  FakeConfig config;
  enable(config, {"l2n", "r2l", "an2ang"});
  // The single-code functions return only the variants, not the code itself. For l the l2n partner
  // comes before the r2l one.
  EXPECT_EQ(PyString::py2fuzzy_i_sheng(PyCombo::lang, config),
            (std::vector<int32_t>{PyCombo::nang, PyCombo::rang}));
  EXPECT_EQ(PyString::py2fuzzy_i_yun(PyCombo::lang, config), std::vector<int32_t>{PyCombo::lan});
  EXPECT_EQ(PyString::py2fuzzy_i_yun(PyCombo::chuan, config),
            std::vector<int32_t>{PyCombo::chuang});
  // 0 has no initial and a bare l has no final, so neither can match a pair.
  EXPECT_TRUE(PyString::py2fuzzy_i_sheng(0, config).empty());
  EXPECT_TRUE(PyString::py2fuzzy_i_yun(ShengMu::l, config).empty());
}

TEST(PyFuzzyTest, GrowthIsBoundedForEveryCode) {
  FakeConfig config;
  enable(config, {"c2ch", "z2zh", "s2sh", "l2n", "f2h", "r2l", "an2ang", "en2eng", "in2ing"});
  for (const auto& [code, spelling] : PyString::i2s_dict()) {
    const auto sheng = PyString::py2fuzzy_i_sheng(code, config);
    const auto yun = PyString::py2fuzzy_i_yun(code, config);
    // No final occurs in two pairs, so there is at most one final variant.
    EXPECT_LE(yun.size(), 1u) << spelling;
    // l is the only initial in two pairs (l2n and r2l); with every switch on, exactly its codes
    // get two variants.
    EXPECT_EQ(sheng.size() == 2, PyString::getShengMu(code) == ShengMu::l) << spelling;
    for (int32_t v : sheng) EXPECT_NE(v, code) << spelling;
    for (int32_t v : yun) EXPECT_NE(v, code) << spelling;
    // The worst case is an l-syllable with a paired final: the code and two initial variants make
    // 3, and the final pass doubles them to 6.
    EXPECT_LE(PyString::py2fuzzy_i({{code}}, config)[0].size(), 6u) << spelling;
  }
}

TEST(PyFuzzyTest, ReadsTheSwitchesOnEveryCall) {
  FakeConfig config;
  const PyCodeList zan = {{PyCombo::zan}};
  EXPECT_EQ(PyString::py2fuzzy(zan, config), PyStringList{{"zan"}});
  config.z2zh_ = true;
  EXPECT_EQ(PyString::py2fuzzy(zan, config), (PyStringList{{"zan", "zhan"}}));
  // Switching z2zh off again shows that nothing is remembered: zhan must be gone from the next
  // result, and zhang must not appear.
  config.z2zh_ = false;
  config.an2ang_ = true;
  EXPECT_EQ(PyString::py2fuzzy(zan, config), (PyStringList{{"zan", "zang"}}));
}

}  // namespace
}  // namespace zanvo
