/*
 * Checks NumString, which turns keypad digits into candidate syllable codes. The tests go from the
 * digit table as a whole, through the order inside single rows, to cutting longer inputs into
 * positions; the last one reads the shared instance from eight threads. They all work on
 * NumString::shared() and take readable spellings from PyString, so a change to the syllable table
 * shows up here as well.
 */
#include "engine/pyData/num_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zanvo {
namespace {

// A null list becomes an empty one, so a missing key fails a comparison with a row instead of
// crashing. A code without a spelling shows as "?".
std::vector<std::string> spelled(const std::vector<int32_t>* codes) {
  std::vector<std::string> out;
  if (codes == nullptr) return out;
  for (int32_t code : *codes) out.emplace_back(PyString::pyString(code).value_or("?"));
  return out;
}

TEST(NumStringTest, TableShape) {
  const auto& dict = NumString::shared().num2py_dict();
  EXPECT_EQ(dict.size(), 224u);

  std::map<size_t, int> keysByLength;
  std::set<int32_t> codes;
  size_t total = 0;
  for (const auto& [key, list] : dict) {
    ++keysByLength[key.size()];
    EXPECT_GE(list.size(), 1u) << key;
    EXPECT_LE(list.size(), 6u) << key;
    EXPECT_EQ(key.find_first_not_of("23456789"), std::string::npos) << key;
    for (int32_t code : list) {
      // insert() reports false for a code already seen under this or an earlier key, so a code
      // belongs to exactly one key and appears there once.
      EXPECT_TRUE(codes.insert(code).second) << "code under two keys: " << code;
      // The key spells the code's syllable on the keypad.
      std::string digits;
      const std::string_view spelling = PyString::pyString(code).value();
      for (char c : spelling) digits += NumString::keypadDigit(c);
      EXPECT_EQ(digits, key);
    }
    total += list.size();
  }
  // The syllable table has 439 entries: 404 with an initial, 12 without and 23 bare initials. Less
  // the three checked below, that leaves 436.
  EXPECT_EQ(total, 436u);
  EXPECT_EQ(keysByLength, (std::map<size_t, int>{{1, 8}, {2, 37}, {3, 89}, {4, 67}, {5, 20},
                                                 {6, 3}}));
  // These three have codes in PyString but are left out of the digit table. value() would throw if
  // one of them lost its code.
  for (const char* missing : {"lo", "zhei", "biang"}) {
    EXPECT_EQ(codes.count(PyString::pyCode(missing).value()), 0u) << missing;
  }

  // Every key, by length and then by value.
  std::vector<std::string> keys;
  for (const auto& entry : dict) keys.push_back(entry.first);
  // Plain string order would put "22" before "9"; comparing lengths first matches the layout of
  // the expected list and makes the check independent of the table's own order.
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  const std::vector<std::string> want = {
      "2", "3", "4", "5", "6", "7", "8", "9", "22", "23", "24", "26", "28", "32", "33",
      "34", "36", "37", "38", "42", "43", "48", "52", "53", "54", "58", "62", "63", "64",
      "66", "68", "72", "73", "74", "76", "78", "82", "83", "84", "88", "92", "93", "94",
      "96", "98", "224", "226", "234", "236", "242", "243", "244", "246", "248", "264",
      "268", "284", "286", "324", "326", "334", "336", "342", "343", "348", "364", "368",
      "384", "386", "424", "426", "434", "436", "468", "482", "484", "486", "524", "526",
      "534", "536", "542", "543", "546", "548", "568", "582", "583", "584", "586", "624",
      "626", "634", "636", "643", "646", "648", "668", "683", "686", "724", "726", "734",
      "736", "742", "743", "744", "746", "748", "768", "782", "783", "784", "786", "824",
      "826", "834", "843", "868", "884", "886", "924", "926", "934", "936", "942", "943",
      "944", "946", "948", "968", "983", "984", "986", "2264", "2364", "2424", "2426",
      "2436", "2464", "2468", "2482", "2484", "2486", "2664", "2826", "3264", "3364",
      "3426", "3464", "3664", "3826", "4264", "4364", "4664", "4824", "4826", "5264",
      "5364", "5426", "5464", "5664", "5824", "5826", "6264", "6364", "6426", "6464",
      "6664", "6826", "7264", "7364", "7424", "7426", "7434", "7436", "7464", "7468",
      "7482", "7484", "7486", "7664", "7826", "8264", "8364", "8426", "8464", "8664",
      "8826", "9264", "9364", "9424", "9426", "9436", "9464", "9468", "9482", "9484",
      "9486", "9664", "9826", "24264", "24364", "24664", "24824", "24826", "48264", "54264",
      "54664", "58264", "64264", "74264", "74364", "74664", "74824", "74826", "94264",
      "94364", "94664", "94824", "94826", "248264", "748264", "948264"};
  EXPECT_EQ(keys, want);
}

// Lists keep the syllable table's order, not the alphabet's.
TEST(NumStringTest, Rows) {
  // The outer map only sets the order in which rows are checked; the order inside each vector is
  // part of the expectation.
  const std::map<std::string, std::vector<std::string>> rows = {
      {"2", {"a", "b", "c"}},
      {"3", {"e", "f", "d"}},
      {"4", {"g", "h"}},
      {"5", {"l", "k", "j"}},
      {"6", {"o", "m", "n"}},
      {"7", {"p", "q", "r", "s"}},
      {"8", {"t"}},
      {"9", {"x", "w", "y", "z"}},
      {"24", {"bi", "ai", "ci", "ch"}},
      {"74", {"si", "ri", "qi", "pi", "sh"}},
      {"94", {"yi", "zi", "xi", "zh"}},
      {"26", {"bo", "ao", "an"}},
      {"36", {"en", "fo"}},
      {"37", {"er"}},
      {"58", {"ku", "lv", "lu", "ju"}},
      {"68", {"ou", "nv", "mu", "nu"}},
      {"583", {"jue", "lue"}},
      {"534", {"kei", "lei"}},
      {"726", {"pao", "ran", "san", "rao", "sao", "pan"}},
      {"7426", {"shan", "qiao", "piao", "pian", "qian", "shao"}},
      {"3426", {"diao", "dian", "fiao"}},
      {"94264", {"zhang", "xiang"}},
      {"24264", {"chang"}},
      {"248264", {"chuang"}},
      {"748264", {"shuang"}},
      {"948264", {"zhuang"}},
  };
  for (const auto& [key, want] : rows) {
    EXPECT_EQ(spelled(NumString::shared().num2py(key)), want) << key;
  }
  // The same row as raw codes: zhang is 0xf80 | 0x0e and xiang is 0xe00 | 0x16.
  EXPECT_EQ(*NumString::shared().num2py("94264"), (std::vector<int32_t>{0x0F8E, 0x0E16}));
  // num2py matches the whole string and neither trims nor splits. "56" has valid digits but spells
  // no syllable, and "9434" is found only after segmentation has cut it.
  for (const char* notKey : {"1", "", "56", "9434", " 9", "9 ", "0", "2'"}) {
    EXPECT_EQ(NumString::shared().num2py(notKey), nullptr) << notKey;
  }
}

TEST(NumStringTest, Segmentation) {
  // Each inner list holds the candidates for one position; forward and reverse are the results for
  // the flag values false and true.
  struct Case {
    const char* input;
    PyStringList forward;
    PyStringList reverse;
  };
  const PyStringList yi = {{"yi", "zi", "xi", "zh"}};
  // Forward takes the longest key from the left, reverse the longest from the right. For 326426
  // forward cuts 3264 + 26, while reverse takes 6426 first and is left with 32. An apostrophe
  // forces a cut: 94'264 gives two positions although 94264 is a key. Other characters outside 2-9
  // give no position but also separate, so 9a4 is 9 and 4, not 94.
  const Case cases[] = {
      {"326426", {{"fang", "dang"}, {"bo", "ao", "an"}}, {{"fa", "da"}, {"niao", "nian", "miao", "mian"}}},
      {"326'426", {{"fan", "dan", "dao"}, {"han", "hao", "gao", "gan"}},
       {{"fan", "dan", "dao"}, {"han", "hao", "gao", "gan"}}},
      {"1234", {{"bei"}}, {{"bei"}}},
      {"56", {{"l", "k", "j"}, {"o", "m", "n"}}, {{"l", "k", "j"}, {"o", "m", "n"}}},
      {"9434", {{"zhe", "xie"}, {"g", "h"}}, {{"x", "w", "y", "z"}, {"gei", "hei"}}},
      {"94'264", {{"yi", "zi", "xi", "zh"}, {"ang"}}, {{"yi", "zi", "xi", "zh"}, {"ang"}}},
      {"'94", yi, yi},
      {"94'", yi, yi},
      {"94''", yi, yi},
      {"7482641", {{"shuang"}}, {{"shuang"}}},
      {"4", {{"g", "h"}}, {{"g", "h"}}},
      {"9a4", {{"x", "w", "y", "z"}, {"g", "h"}}, {{"x", "w", "y", "z"}, {"g", "h"}}},
      {"", {}, {}},
      {"'", {}, {}},
      {"0", {}, {}},
      {"1", {}, {}},
      {"11", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumString::shared().nums2pylist(c.input, false), c.forward) << c.input;
    EXPECT_EQ(NumString::shared().nums2pylist(c.input, true), c.reverse) << c.input;
  }
  EXPECT_EQ(NumString::shared().nums2pylist_i("94264", false),
            (PyCodeList{{PyCombo::zhang, PyCombo::xiang}}));
}

TEST(NumStringTest, SharedAcrossThreads) {
  std::vector<std::thread> threads;
  // Both vectors get their full size before a thread starts. Each thread then writes only its own
  // element and nothing reallocates, so no lock is needed.
  std::vector<const NumString*> seen(8);
  std::vector<PyCodeList> results(8);
  for (size_t t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it; the vectors can be captured by
    // reference because the threads are joined before they go out of scope.
    threads.emplace_back([t, &seen, &results] {
      seen[t] = &NumString::shared();
      // Even threads segment in reverse and odd ones forward. The apostrophe makes both directions
      // agree on this input, which is why all results can be compared with the first.
      results[t] = NumString::shared().nums2pylist_i("326'426", t % 2 == 0);
    });
  }
  // Joining first makes the threads' writes visible to the checks below.
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < 8; ++t) {
    EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(results[t], results[0]);
  }
}

}  // namespace
}  // namespace zanvo
