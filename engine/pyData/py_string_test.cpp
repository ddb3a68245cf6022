/*
 * These tests pin the pinyin tables, and the lookups and conversions built on them, to literal
 * expected values. The table tests take a spelling apart with splitSpelling, look up its initial
 * and final separately, and check that OR-ing the two codes gives the syllable's code. Counts per
 * initial and per final are then compared with hand-written lists, so an entry that is added, lost
 * or moved shows up in more than one place. Later tests cover order, alternative spellings,
 * rejected input, list conversions, numeric ranges and simultaneous use from several threads. The
 * tests share only the tables themselves, which are read and never changed.
 */
#include "engine/pyData/py_string.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zanvo {
namespace {

// Splits a spelling into initial and final the way the tables are defined:
// zh/ch/sh first, then a one-letter initial, the rest is the final.
std::pair<std::string, std::string> splitSpelling(const std::string& s) {
  // The two-letter initials have to be tried first, or "zhang" would split into z and "hang". A
  // bare "zh" gives {"zh", ""}.
  for (const char* two : {"zh", "ch", "sh"}) {
    if (s.starts_with(two)) return {two, s.substr(2)};
  }
  // The string leaves out v and the vowels, so "er" and "ve" fall through as finals with an empty
  // initial, while a bare "b" becomes {"b", ""}. The empty check guards s[0].
  if (!s.empty() && std::string("bpmfdtnlgkhjqxzcsrwy").find(s[0]) != std::string::npos) {
    return {s.substr(0, 1), s.substr(1)};
  }
  return {"", s};
}

TEST(PyStringTablesTest, Sizes) {
  EXPECT_EQ(PyString::i2s_dict().size(), 439u);
  EXPECT_EQ(PyString::s2i_dict().size(), 448u);
  // There is one spelling more than there are final codes, because "ve" and "ue" share 0x8.
  EXPECT_EQ(PyString::yunMu_s2i().size(), 34u);
  EXPECT_EQ(PyString::yunMuSet().size(), 33u);
  EXPECT_EQ(PyString::shengMuSet().size(), 23u);
}

// Each code is the initial's code OR the final's code of its spelling, and
// every code and spelling converts to the other and back.
TEST(PyStringTablesTest, EveryCodeFollowsFromItsSpellingAndRoundTrips) {
  int withInitial = 0, finalsAlone = 0, bareInitials = 0;
  for (const auto& [code, view] : PyString::i2s_dict()) {
    const std::string spelling(view);
    const auto [initial, final] = splitSpelling(spelling);
    // An absent part adds 0 to the OR. A part that is present but unknown becomes -1, which the
    // ASSERT_GE lines catch before it can spoil the comparison. For "zhuang" the sum is 0xf80 |
    // 0x15 = 0xf95.
    const int32_t initialCode = initial.empty() ? 0 : PyString::pyCode(initial).value_or(-1);
    const int32_t finalCode = final.empty() ? 0 : PyString::yunMuCode(final).value_or(-1);
    ASSERT_GE(initialCode, 0) << spelling;
    ASSERT_GE(finalCode, 0) << spelling;
    EXPECT_EQ(code, initialCode | finalCode) << spelling;
    EXPECT_GE(code, 0x1) << spelling;
    // The upper bound is yu, 0x1700 | 0x20. The only higher final, v (0x21), occurs just after l
    // and n, whose codes are far smaller.
    EXPECT_LE(code, 0x1720) << spelling;
    // Bit 0x40 lies between the six bits of the final (mask 0x3f) and bit 0x80, which tells zh
    // (0xf80) from z (0xf00). No code may use it.
    EXPECT_EQ(code & 0x40, 0) << spelling;

    // The round trip is exact here because i2s_dict holds one spelling per code. Starting from an
    // alternative such as "jv" it would come back as "ju".
    EXPECT_EQ(PyString::pyCode(spelling), code) << spelling;
    EXPECT_EQ(PyString::pyString(code), spelling) << spelling;
    EXPECT_TRUE(PyString::isValidPinyin(code)) << spelling;
    EXPECT_TRUE(PyString::isValidPinyin(spelling)) << spelling;
    EXPECT_EQ(PyString::pyList2s(PyString::pyList2i({{spelling}})), PyStringList{{spelling}});

    // Each entry falls into exactly one of three groups: both parts, final only, or initial only.
    // The three totals below add up to the 439 entries.
    if (!initial.empty() && !final.empty()) {
      ++withInitial;
      EXPECT_NE(final, "er") << "no syllable with an initial ends in er";
    } else if (initial.empty()) {
      ++finalsAlone;
    } else {
      ++bareInitials;
    }
  }
  EXPECT_EQ(withInitial, 404);
  EXPECT_EQ(finalsAlone, 12);
  EXPECT_EQ(bareInitials, 23);

  // s2i_dict is i2s_dict reversed plus the nine alternatives.
  int alternatives = 0;
  // An alternative is recognised by not surviving the trip back: "jve" has code 0xc08, whose
  // spelling is "jue".
  for (const auto& [spelling, code] : PyString::s2i_dict()) {
    if (PyString::pyString(code) != spelling) ++alternatives;
  }
  EXPECT_EQ(alternatives, 9);
}

TEST(PyStringTablesTest, SyllablesPerInitial) {
  // The counts leave out the bare initial itself. Adding a syllable to the tables means changing
  // its initial's count here, its final's count in SyllablesPerFinal and the totals of 404.
  const std::map<std::string, size_t> want = {
      {"b", 17}, {"p", 17}, {"m", 19}, {"f", 11}, {"d", 23}, {"t", 20},  {"n", 25}, {"l", 26},
      {"g", 19}, {"k", 19}, {"h", 19}, {"j", 14}, {"q", 14}, {"x", 14},  {"z", 17}, {"zh", 20},
      {"c", 16}, {"ch", 19}, {"s", 17}, {"sh", 19}, {"r", 15}, {"w", 9}, {"y", 15}};
  size_t total = 0;
  for (const auto& [initial, count] : want) {
    const int32_t code = PyString::pyCode(initial).value();
    const std::vector<int32_t>& list = PyString::getFullPinyinForShengmu(code);
    EXPECT_EQ(list.size(), count) << initial;
    for (int32_t syllable : list) {
      // For z this rejects zh-syllables, since their initial part is 0xf80 and not 0xf00. The next
      // check rejects a bare initial, whose final part is 0.
      EXPECT_EQ(PyString::getShengMu(syllable), code) << initial;
      EXPECT_NE(PyString::getYunMu(syllable), 0) << initial;
    }
    total += list.size();
  }
  EXPECT_EQ(total, 404u);
}

TEST(PyStringTablesTest, SyllablesPerFinal) {
  // Syllables with an initial that end in each final; "alone" marks the
  // finals that are syllables by themselves.
  struct Row {
    const char* final;
    int32_t code;
    bool alone;
    int withInitial;
  };
  // Rows must stay in ascending code order without gaps, because the loop below uses the row
  // number as an index into both yunMu_s2i and yunMuSet.
  const Row rows[] = {
      {"ai", 0x1, true, 17},     {"ei", 0x2, true, 16},     {"ui", 0x3, false, 12},
      {"ao", 0x4, true, 18},     {"ou", 0x5, true, 18},     {"iu", 0x6, false, 7},
      {"ie", 0x7, false, 10},    {"ue", 0x8, false, 6},     {"er", 0x9, true, 0},
      {"an", 0xa, true, 20},     {"en", 0xb, true, 17},     {"in", 0xc, false, 9},
      {"un", 0xd, false, 18},    {"ang", 0xe, true, 20},    {"eng", 0xf, true, 19},
      {"ing", 0x10, false, 11},  {"ong", 0x11, false, 15},  {"ua", 0x12, false, 7},
      {"uai", 0x13, false, 6},   {"uan", 0x14, false, 18},  {"uang", 0x15, false, 6},
      {"iang", 0x16, false, 6},  {"iong", 0x17, false, 3},  {"iao", 0x18, false, 11},
      {"ian", 0x19, false, 10},  {"uo", 0x1a, false, 14},   {"ia", 0x1b, false, 5},
      {"a", 0x1c, true, 19},     {"o", 0x1d, true, 7},      {"e", 0x1e, true, 16},
      {"i", 0x1f, false, 18},    {"u", 0x20, false, 23},    {"v", 0x21, false, 2},
  };
  std::map<int32_t, int> counts;
  for (const auto& [code, spelling] : PyString::i2s_dict()) {
    // Finals that stand alone have no initial part and bare initials have no final part, so both
    // are left out and the counts add up to syllables with an initial.
    if (PyString::getShengMu(code) != 0 && PyString::getYunMu(code) != 0) {
      ++counts[PyString::getYunMu(code)];
    }
  }
  size_t i = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.final);
    EXPECT_EQ(PyString::yunMuCode(r.final), r.code);
    EXPECT_EQ(PyString::yunMu_s2i()[i].first, r.final) << "yunMu_s2i keeps code order";
    EXPECT_EQ(PyString::yunMuSet()[i], r.code);
    EXPECT_TRUE(PyString::isYunMu(r.code));
    EXPECT_TRUE(PyString::isYunMu(std::string_view(r.final)));
    EXPECT_EQ(PyString::isValidPinyin(r.code), r.alone);
    EXPECT_EQ(PyString::isValidPinyin(std::string_view(r.final)), r.alone);
    // No syllable with an initial ends in "er", so its key is missing from the map; operator[]
    // then supplies the 0 that its row expects.
    EXPECT_EQ(counts[r.code], r.withInitial);
    ++i;
  }
  // The 33 rows use indexes 0 to 32, so the additional spelling "ve" is the entry right after
  // them.
  EXPECT_EQ(PyString::yunMu_s2i()[33].first, "ve");
}

TEST(PyStringTablesTest, NamedConstantsMatchTheTables) {
  struct Named {
    const char* spelling;
    int32_t value;
  };
  // These rows follow the order of shengMuSet, not the numeric order of the codes, because i walks
  // the set alongside them.
  const Named initials[] = {
      {"b", ShengMu::b},   {"p", ShengMu::p},   {"m", ShengMu::m},   {"f", ShengMu::f},
      {"d", ShengMu::d},   {"t", ShengMu::t},   {"n", ShengMu::n},   {"l", ShengMu::l},
      {"g", ShengMu::g},   {"k", ShengMu::k},   {"h", ShengMu::h},   {"j", ShengMu::j},
      {"q", ShengMu::q},   {"x", ShengMu::x},   {"zh", ShengMu::zh}, {"ch", ShengMu::ch},
      {"sh", ShengMu::sh}, {"r", ShengMu::r},   {"w", ShengMu::w},   {"y", ShengMu::y},
      {"z", ShengMu::z},   {"c", ShengMu::c},   {"s", ShengMu::s}};
  size_t i = 0;
  for (const Named& n : initials) {
    EXPECT_EQ(PyString::pyCode(n.spelling), n.value) << n.spelling;
    EXPECT_EQ(PyString::shengMuSet()[i++], n.value) << n.spelling << ": shengMuSet order";
  }
  const Named finals[] = {{"ai", YunMu::ai}, {"er", YunMu::er}, {"iang", YunMu::iang},
                          {"v", YunMu::v},   {"u", YunMu::u},   {"in", YunMu::in}};
  for (const Named& n : finals) EXPECT_EQ(PyString::yunMuCode(n.spelling), n.value);
  const Named combos[] = {{"zhuang", PyCombo::zhuang}, {"lv", PyCombo::lv},
                          {"long", PyCombo::long_},    {"yu", PyCombo::yu},
                          {"biang", PyCombo::biang},   {"kei", PyCombo::kei}};
  for (const Named& n : combos) EXPECT_EQ(PyString::pyCode(n.spelling), n.value);

  // The loops above would still pass if a constant and its table entry changed together. These
  // literals fix the numbers themselves, for instance 0x811 as l (0x800) with ong (0x11).
  EXPECT_EQ(ShengMu::zh, 0xf80);
  EXPECT_EQ(YunMu::iang, 0x16);
  EXPECT_EQ(PyCombo::zhuang, 0xf95);
  EXPECT_EQ(PyCombo::long_, 0x811);
  EXPECT_EQ(PyCombo::yu, 0x1720);
  EXPECT_EQ(kShengMuOffset, 8);
  EXPECT_EQ(kYunMuMask, 0x3f);
}

TEST(PyStringTablesTest, OrderIsData) {
  const auto& i2s = PyString::i2s_dict();
  EXPECT_EQ(i2s[0].second, "kei");
  EXPECT_EQ(i2s[1].second, "zhang");
  EXPECT_EQ(i2s[415].second, "o") << "o comes right before the bare initials";
  // With 439 entries and 23 bare initials, the initials take indexes 416 to 438.
  for (size_t i = 0; i < 23; ++i) {
    EXPECT_EQ(i2s[416 + i].first, PyString::shengMuSet()[i]) << "bare initials close i2s_dict";
  }

  std::vector<std::string> b;
  for (int32_t code : PyString::getFullPinyinForShengmu(ShengMu::b)) {
    b.emplace_back(*PyString::pyString(code));
  }
  EXPECT_EQ(b, (std::vector<std::string>{"bai", "bo", "bing", "bin", "beng", "bi", "bu", "biao",
                                         "bang", "bian", "bie", "ba", "ban", "ben", "bao", "bei",
                                         "biang"}));

  // The alternatives: jv xv qv after biang, the six ve-forms at the end.
  const auto& s2i = PyString::s2i_dict();
  // The position of "biang" is searched for, not written as a number, so the check is about what
  // follows it. The loop has no end test and relies on the entry being there.
  size_t biang = 0;
  while (s2i[biang].first != "biang") ++biang;
  EXPECT_EQ(s2i[biang + 1].first, "jv");
  EXPECT_EQ(s2i[biang + 2].first, "xv");
  EXPECT_EQ(s2i[biang + 3].first, "qv");
  EXPECT_EQ(s2i[biang + 4].first, "o");
  std::vector<std::string_view> tail;
  // Indexes 442 to 447 are the last six of the 448 entries.
  for (size_t i = 442; i < 448; ++i) tail.push_back(s2i[i].first);
  EXPECT_EQ(tail, (std::vector<std::string_view>{"jve", "qve", "lve", "nve", "yve", "xve"}));
}

TEST(PyStringTablesTest, AlternativeSpellings) {
  struct Alt {
    const char* alternative;
    int32_t code;
    const char* spelling;
  };
  const Alt alts[] = {{"jv", 0xc20, "ju"},    {"qv", 0xd20, "qu"},    {"xv", 0xe20, "xu"},
                      {"jve", 0xc08, "jue"},  {"qve", 0xd08, "que"},  {"xve", 0xe08, "xue"},
                      {"yve", 0x1708, "yue"}, {"lve", 0x808, "lue"},  {"nve", 0x708, "nue"}};
  for (const Alt& a : alts) {
    EXPECT_EQ(PyString::pyCode(a.alternative), a.code) << a.alternative;
    EXPECT_EQ(PyString::pyString(a.code), a.spelling) << a.alternative;
    EXPECT_TRUE(PyString::isValidPinyin(std::string_view(a.alternative)));
  }
  // Only j, q and x take v for u in an alternative. "yv" has no code although "yve" has one, and
  // after l and n the two finals stay apart: "lu" is 0x820, "lv" is 0x821.
  EXPECT_EQ(PyString::pyCode("yv"), std::nullopt);
  EXPECT_EQ(PyString::pyCode("lv"), 0x821);
  EXPECT_EQ(PyString::pyCode("lu"), 0x820);
  EXPECT_EQ(PyString::pyCode("nv"), 0x721);
  EXPECT_EQ(PyString::pyCode("ve"), std::nullopt);
  EXPECT_EQ(PyString::yunMuCode("ve"), 0x8);
  // v is a final with code 0x21 but no syllable alone, so neither its spelling nor its code is
  // found among the syllables.
  EXPECT_EQ(PyString::pyCode("v"), std::nullopt);
  EXPECT_EQ(PyString::pyString(0x21), std::nullopt);
}

TEST(PyStringLookupTest, CodesWithoutSpelling) {
  // The values cover zero, finals that cannot stand alone (0x1f, 0x21), the unused bit 0x40 alone
  // and with b, an initial part no initial has (0x1300), the code just past yu, a negative number
  // and large ones.
  for (int32_t code : {0, 0x1f, 0x21, 0x40, 0x100 | 0x40, 0x1300, 0x1720 + 1, -1, 0x2000,
                       0x7fffffff}) {
    EXPECT_EQ(PyString::pyString(code), std::nullopt) << code;
    EXPECT_FALSE(PyString::isValidPinyin(code)) << code;
    EXPECT_FALSE(PyString::isShengMu(code)) << code;
  }
  // Zero is what pyList2i writes for an unknown spelling and what getYunMu returns for a bare
  // initial, so it must not pass as a final.
  EXPECT_FALSE(PyString::isYunMu(0));
  EXPECT_FALSE(PyString::isYunMu(-1));
  EXPECT_EQ(PyString::pyCode(""), std::nullopt);
  // Exact comparison only.
  for (const char* s : {"Ni", " ni", "ni ", "ni'", "üe"}) {
    EXPECT_EQ(PyString::pyCode(s), std::nullopt) << s;
  }
}

TEST(PyStringLookupTest, Predicates) {
  struct Case {
    const char* spelling;
    bool valid, shengMu, yunMu;
  };
  // The three answers are independent: "er" is both syllable and final, "ui" only a final, "zh"
  // both valid and an initial, and "lve" valid only through its alternative spelling.
  const Case cases[] = {
      {"zh", true, true, false},   {"b", true, true, false},    {"zha", true, false, false},
      {"lve", true, false, false}, {"er", true, false, true},   {"a", true, false, true},
      {"ui", false, false, true},  {"ing", false, false, true}, {"ve", false, false, true},
      {"xyz", false, false, false}, {"", false, false, false},
  };
  for (const Case& c : cases) {
    const std::string_view s = c.spelling;
    EXPECT_EQ(PyString::isValidPinyin(s), c.valid) << s;
    EXPECT_EQ(PyString::isShengMu(s), c.shengMu) << s;
    EXPECT_EQ(PyString::isYunMu(s), c.yunMu) << s;
  }
  // A final that is a syllable alone shares its code with the syllable.
  EXPECT_TRUE(PyString::isYunMu(PyString::pyCode("ang").value()));
  EXPECT_FALSE(PyString::isShengMu(PyCombo::zha));
  EXPECT_FALSE(PyString::isYunMu(ShengMu::zh));
}

TEST(PyStringConversionTest, ListConversions) {
  EXPECT_TRUE(PyString::pyList2i({}).empty());
  // An empty position is kept, and below an unknown spelling becomes 0 without being dropped, so
  // indexes in the result still match those of the input.
  EXPECT_EQ(PyString::pyList2i({{}}), PyCodeList{{}});
  EXPECT_EQ(PyString::pyList2i({{"zh", "z"}, {"nosuch"}}),
            (PyCodeList{{ShengMu::zh, ShengMu::z}, {0}}));
  EXPECT_EQ(PyString::pyList2i({{"jv", "lve", "ni", "ni"}}),
            (PyCodeList{{PyCombo::ju, PyCombo::lue, PyCombo::ni, PyCombo::ni}}));
  // Going through codes and back normalises alternatives, "jv" to "ju", and turns the unknown "xx"
  // into 0 and then into an empty string.
  EXPECT_EQ(PyString::pyList2s(PyString::pyList2i({{"jv", "lve", "xx"}})),
            (PyStringList{{"ju", "lue", ""}}));
  EXPECT_EQ(PyString::pyList2s({{0}}), PyStringList{{""}});
  EXPECT_EQ(PyString::pyList2s({{}, {ShengMu::b}}), (PyStringList{{}, {"b"}}));
  const PyCodeList codes = {{PyCombo::zhuang, YunMu::er}, {ShengMu::sh}};
  EXPECT_EQ(PyString::pyList2i(PyString::pyList2s(codes)), codes);
}

TEST(PyStringConversionTest, InitialAndFinalParts) {
  EXPECT_EQ(PyString::getShengMu(PyCombo::zha), ShengMu::zh);
  EXPECT_EQ(PyString::getYunMu(PyCombo::zha), YunMu::a);

  struct Range {
    int32_t code;
    PyCodeRange range;
  };
  // b gives 0x100 | 0xff = 0x1ff. The range of z runs to 0xfff and so takes in zh at 0xf80. For
  // zha, 0xf9c, the lower bound drops to 0xf80 and the upper is 0xf9c | 0x3f = 0xfbf.
  const Range ranges[] = {
      {ShengMu::b, {0x100, 0x1ff}},   {ShengMu::z, {0xf00, 0xfff}},
      {ShengMu::zh, {0xf80, 0xfbf}},  {PyCombo::zha, {0xf80, 0xfbf}},
      {ShengMu::h, {2816, 3071}},     {ShengMu::sh, {0x1180, 0x11bf}},
      {PyCombo::ba, {PyCombo::ba, 0x1ff}},  // the lower bound is the code itself
  };
  for (const Range& r : ranges) EXPECT_EQ(PyString::getShengMuRange(r.code), r.range) << r.code;
}

TEST(PyStringConversionTest, FullPinyinForShengmu) {
  const auto& z = PyString::getFullPinyinForShengmu(ShengMu::z);
  ASSERT_EQ(z.size(), 17u);
  for (int32_t code : z) {
    // The bounds are z with the lowest final, 0x01, and with u, 0x20. Any zh-syllable would be at
    // least 0xf81 and fail the upper one.
    EXPECT_GE(code, 0xf01);
    EXPECT_LE(code, 0xf20);
  }
  const auto& zh = PyString::getFullPinyinForShengmu(ShengMu::zh);
  ASSERT_EQ(zh.size(), 20u);
  for (int32_t code : zh) {
    EXPECT_GE(code, 0xf81);
    EXPECT_LE(code, 0xfa0);
  }
  EXPECT_EQ(&PyString::getFullPinyinForShengmu(ShengMu::z), &z) << "shared, not copied";
  // zha is refused although its initial part is zh: the argument must itself be an initial and is
  // not masked first.
  for (int32_t notInitial : {0, PyCombo::zha, YunMu::a, YunMu::er, 0x1300}) {
    EXPECT_TRUE(PyString::getFullPinyinForShengmu(notInitial).empty()) << notInitial;
  }
}

TEST(PyStringConversionTest, JoinToString) {
  EXPECT_EQ(joinToString(PyCodeList{{256, 512}, {}}), "[[256, 512], []]");
  EXPECT_EQ(joinToString(PyCodeList{{-1}}), "[[-1]]");
  EXPECT_EQ(joinToString(PyStringList{{"zh", "z"}, {"ong"}}), "[[zh, z], [ong]]");
  // The list type has to be written out, since a plain {} would fit both overloads.
  EXPECT_EQ(joinToString(PyCodeList{}), "[]");
  EXPECT_EQ(joinToString(PyStringList{}), "[]");
}

TEST(PyStringConcurrencyTest, FirstUseFromManyThreads) {
  // Whichever thread builds the tables, all see the same complete tables.
  std::vector<std::thread> threads;
  // Both vectors get their full size before any thread starts. Each thread writes only its own
  // element and nothing reallocates, so no lock is needed.
  std::vector<const void*> seen(8);
  std::vector<size_t> sizes(8);
  for (size_t t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([t, &seen, &sizes] {
      seen[t] = &PyString::s2i_dict();
      sizes[t] = PyString::getFullPinyinForShengmu(ShengMu::l).size();
    });
  }
  // All threads must be joined before the results are read, and before the vectors they write to
  // go away.
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < 8; ++t) {
    EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(sizes[t], 26u);
  }
}

}  // namespace
}  // namespace zanvo
