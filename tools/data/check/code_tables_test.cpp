// Checks the shipped code tables and assist tables of this build.
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zanvo {
namespace {

using Fields = std::vector<std::string>;

// The TAB-separated lines of a resource; fails the test when it is missing.
std::vector<Fields> lines(const std::string& name) {
  // A missing file is recorded as a failure but does not stop the test; the caller goes on with an
  // empty table.
  std::ifstream in(std::string(ZANVO_BUILD_DIR) + "/resources/" + name);
  EXPECT_TRUE(in) << name;
  std::vector<Fields> out;
  for (std::string line; std::getline(in, line);) {
    Fields f;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) f.push_back(field);
    // getline yields no field after a final TAB, so "a\tb\t" would pass for two fields; the added
    // empty one lets the field-count checks see three.
    if (!line.empty() && line.back() == '\t') f.emplace_back();
    out.push_back(std::move(f));
  }
  return out;
}

// code -> texts, in file order.
std::map<std::string, std::vector<std::string>> byCode(const std::vector<Fields>& table) {
  std::map<std::string, std::vector<std::string>> out;
  // Needs at least two fields in every line, because f[1] is not bounds-checked.
  for (const Fields& f : table) out[f[1]].push_back(f[0]);
  return out;
}

TEST(ShippedCodeTablesTest, MainTablesAreInTheCodeTableFormat) {
  // These are lower limits, not exact counts: a table may grow, but a truncated one fails.
  const std::map<std::string, size_t> fewest = {{"自然码.txt", 50000}, {"经典版 98 五笔.txt", 20000}};
  for (const auto& [name, count] : fewest) {
    const std::vector<Fields> table = lines(name);
    EXPECT_GE(table.size(), count) << name;
    std::string previous;
    int rank = 0;
    for (size_t i = 0; i < table.size(); ++i) {
      const Fields& f = table[i];
      ASSERT_EQ(f.size(), 3u) << name << " line " << i + 1;
      ASSERT_FALSE(f[0].empty() || f[1].empty()) << name << " line " << i + 1;
      // Equal neighbours are allowed, since one code can hold several texts; strings compare by
      // byte.
      ASSERT_LE(previous, f[1]) << name << " line " << i + 1 << ": sorted by code";
      // Codes a, a, b need ranks 1, 2, 1. The first line gets 1 because `previous` starts empty
      // and the check above has ruled out an empty code.
      rank = f[1] == previous ? rank + 1 : 1;
      ASSERT_EQ(f[2], std::to_string(rank)) << name << " line " << i + 1;
      previous = f[1];
    }
  }
}

// The 98 table is Wubi 98: where 86 and 98 code a character differently, it
// has the 98 code.
TEST(ShippedCodeTablesTest, Wubi98DiffersFrom86AsWubi98Does) {
  const auto wubi86 = byCode(lines("经典版 86 五笔.txt"));
  const auto wubi98 = byCode(lines("经典版 98 五笔.txt"));
  const struct {
    std::string text, code86, code98;
  } cases[] = {{"来", "goi", "gusi"}, {"我", "trnt", "trny"}, {"为", "ylyi", "yeyi"}};
  for (const auto& c : cases) {
    // at() throws when the code itself is missing, which also fails the test.
    EXPECT_THAT(wubi86.at(c.code86), ::testing::Contains(c.text)) << c.text;
    EXPECT_THAT(wubi98.at(c.code98), ::testing::Contains(c.text)) << c.text;
    // The 86 code may be absent from the 98 table or belong to other texts there; what must not
    // happen is that it still lists this character.
    const auto other = wubi98.find(c.code86);
    if (other != wubi98.end()) {
      EXPECT_THAT(other->second, ::testing::Not(::testing::Contains(c.text))) << c.text;
    }
  }
}

TEST(ShippedCodeTablesTest, ZiranmaCodesAreSyllableKeysThenShapeKeys) {
  const auto table = byCode(lines("自然码.txt"));
  // 中 is found under its two syllable keys alone and again with a shape key added, while the
  // phrase 你好 takes two keys for each character.
  EXPECT_THAT(table.at("vs"), ::testing::Contains("中"));
  EXPECT_THAT(table.at("vsk"), ::testing::Contains("中"));
  EXPECT_THAT(table.at("nihk"), ::testing::Contains("你好"));
}

// Assist lines are character TAB one or two keys; each character has its
// one-key code with each two-key one.
TEST(ShippedCodeTablesTest, AssistTablesHoldOneAndTwoKeyCodes) {
  const std::map<std::string, size_t> fewest = {{"86版五笔辅码.txt", 20000}, {"自然码辅码.txt", 6000}};
  for (const auto& [name, count] : fewest) {
    const std::vector<Fields> table = lines(name);
    std::map<std::string, std::set<std::string>> codes;
    for (size_t i = 0; i < table.size(); ++i) {
      const Fields& f = table[i];
      ASSERT_EQ(f.size(), 2u) << name << " line " << i + 1;
      ASSERT_TRUE(f[1].size() == 1 || f[1].size() == 2) << name << " line " << i + 1;
      // Collecting the codes in a set for each character makes the checks below independent of
      // line order.
      codes[f[0]].insert(f[1]);
    }
    // Counts distinct characters, not lines, because a character has a line for each of its codes.
    EXPECT_GE(codes.size(), count) << name << ": characters";
    for (const auto& [text, keys] : codes) {
      for (const std::string& key : keys) {
        // A character listed under "kh" must be listed under "k" too, so typing the first key does
        // not lose it.
        if (key.size() == 2) {
          ASSERT_TRUE(keys.contains(key.substr(0, 1))) << name << " " << text;
        }
      }
    }
  }
  const auto wubi = byCode(lines("86版五笔辅码.txt"));
  EXPECT_THAT(wubi.at("kh"), ::testing::Contains("中"));
  EXPECT_THAT(wubi.at("tr"), ::testing::Contains("我"));
  const auto ziranma = byCode(lines("自然码辅码.txt"));
  EXPECT_THAT(ziranma.at("k"), ::testing::Contains("中"));
}

}  // namespace
}  // namespace zanvo
