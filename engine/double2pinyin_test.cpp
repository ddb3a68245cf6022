// The translator's construction from a scheme and its value records.
#include "engine/double2pinyin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <unordered_set>

#include "engine/pyData/py_code.h"
#include "engine/testing/double_pinyin_schemes.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"

namespace zanvo {
namespace {

using testing::FakeConfig;
using testing::makeScheme;
using testing::spell;
using Codes = std::vector<int32_t>;
using Texts = std::vector<std::string>;

// Each call makes a separate fake, so a test that changes settings or counts reads has to keep its
// own pointer, as the tests with a local cfg do.
std::shared_ptr<FakeConfig> config() { return std::make_shared<FakeConfig>(); }

// The spellings of a table entry; finals that are no syllable by themselves
// (uai, ing) are spelled as finals.
Texts entry(const Double2Pinyin::KeyTable& table, const std::string& key) {
  const auto it = table.find(key);
  if (it == table.end()) return {"<none>"};
  Texts out;
  for (int32_t code : it->second) {
    std::string text(PyString::pyString(code).value_or(""));
    // Only a code left without text is looked up among the finals, and once a spelling is found
    // the empty check stops a later match from replacing it. A code unknown here too, such as 0,
    // stays an empty string.
    for (const auto& [final, finalCode] : PyString::yunMu_s2i()) {
      if (text.empty() && finalCode == code) text = final;
    }
    out.push_back(text);
  }
  return out;
}

// Covers how a "|" list becomes codes: order and duplicates are kept, empty pieces are dropped,
// and ü written as v is normalised where that names a known final. For example "ve|vn" gives ue
// then un, and "a||o" gives two codes, not three.
TEST(Double2PinyinSchemeTest, TablesKeepTheWrittenOrder) {
  const Double2Pinyin d2p(config(),
                          makeScheme({{"v", "zh"}, {"o", ""}, {"x", "b|p|b"}},
                                     {{"k", "uai|ing"}, {"r", "van"}, {"t", "ve|vn"}, {"l", "lv"},
                                      {"v", "v"}, {"b", "a||o"}, {"n", "xx"}, {"U", "u"}},
                                     {{"aa", "a"}, {"ee", "e|ei"}}),
                          KeyboardLayout::Qwerty);
  struct Case {
    const Double2Pinyin::KeyTable& table;
    std::string key;
    Texts expected;
  };
  const Case cases[] = {
      {d2p.sheng(), "v", {"zh"}},
      {d2p.sheng(), "o", {""}},             // the zero-initial key: the single code 0
      {d2p.sheng(), "x", {"b", "p", "b"}},  // duplicates stay
      {d2p.yun(), "k", {"uai", "ing"}},
      {d2p.yun(), "r", {"uan"}},            // ü spellings
      {d2p.yun(), "t", {"ue", "un"}},
      {d2p.yun(), "l", {"lv"}},             // has a "v" but no ü spelling: unchanged
      {d2p.yun(), "v", {"v"}},
      {d2p.yun(), "b", {"a", "o"}},         // the empty piece names nothing
      {d2p.yun(), "n", {""}},               // nothing known at all
      {d2p.yun(), "U", {"u"}},              // keys are not case-folded
      {d2p.yun(), "u", {"<none>"}},
      {d2p.special(), "aa", {"a"}},
      {d2p.special(), "ee", {"e", "ei"}},
  };
  for (const Case& c : cases) EXPECT_EQ(entry(c.table, c.key), c.expected) << c.key;
  // Spelled text can't show which code is stored, so two entries are also checked by number. An
  // empty string would match any code without a spelling, and only this pins the zero-initial key
  // to 0.
  EXPECT_EQ(d2p.yun().at("r"), (Codes{YunMu::uan}));
  EXPECT_EQ(d2p.sheng().at("o"), (Codes{0}));
}

TEST(Double2PinyinSchemeTest, VersionAndMalformedSchemes) {
  // One entry per section, so a table size of 1 or 0 tells directly whether that section was
  // taken.
  const PlistDict good = makeScheme({{"v", "zh"}}, {{"k", "ing"}}, {{"aa", "a"}});
  struct Case {
    std::string name;
    PlistDict scheme;
    size_t sheng, yun, special;
  };
  std::vector<Case> cases;
  cases.push_back({"version 2.0", good, 1, 1, 1});
  {
    PlistDict s = good;
    // A version that is not accepted empties all three tables, although the sections themselves
    // are still well formed.
    s["Version"] = PlistValue("1.0");
    cases.push_back({"version 1.0", s, 0, 0, 0});
  }
  {
    PlistDict s = good;
    // The value here is a number rather than text, and it is refused just like a wrong version.
    s["Version"] = PlistValue(2.0);
    cases.push_back({"numeric version", s, 0, 0, 0});
  }
  {
    PlistDict s = good;
    s.erase("Version");
    cases.push_back({"no version", s, 0, 0, 0});
  }
  {
    PlistDict s = good;
    // Sections fail independently: the missing one and the array both give empty tables, while
    // Sheng still loads its entry.
    s.erase("Special");
    s["Yun"] = PlistValue(PlistArray{PlistValue("k"), PlistValue("ing")});
    cases.push_back({"missing and non-map sections", s, 1, 0, 0});
  }
  {
    PlistDict s = good;
    // Bad entries are dropped one by one. Of the three keys only "i" has a text value, so the
    // table ends with size 1.
    s["Sheng"] = PlistValue(PlistDict{{"v", PlistValue(int32_t{7})}, {"i", PlistValue("ch")},
                                      {"u", PlistValue(PlistDict{})}});
    cases.push_back({"non-text entries", s, 1, 1, 1});
  }
  for (const Case& c : cases) {
    const Double2Pinyin d2p(config(), c.scheme, KeyboardLayout::Qwerty);
    EXPECT_EQ(d2p.sheng().size(), c.sheng) << c.name;
    EXPECT_EQ(d2p.yun().size(), c.yun) << c.name;
    EXPECT_EQ(d2p.special().size(), c.special) << c.name;
  }
}

TEST(Double2PinyinSchemeTest, EmptyMapReadsTheConfiguredScheme) {
  auto cfg = config();
  cfg->setInputPlanMap(makeScheme({{"v", "zh"}}, {}, {}));
  // An empty map is the signal to ask the configuration for its scheme, and the counter shows that
  // construction and lookup together read it once.
  const Double2Pinyin fromConfig(cfg, PlistDict{}, KeyboardLayout::Qwerty);
  EXPECT_EQ(entry(fromConfig.sheng(), "v"), Texts{"zh"});
  EXPECT_EQ(cfg->inputPlanMapReads, 1);

  // A map of its own wins and the configuration's is not read.
  const Double2Pinyin own(cfg, makeScheme({{"v", "sh"}}, {}, {}), KeyboardLayout::Dvorak);
  EXPECT_EQ(entry(own.sheng(), "v"), Texts{"sh"});
  EXPECT_EQ(cfg->inputPlanMapReads, 1);
  EXPECT_EQ(own.keyboardLayout(), KeyboardLayout::Dvorak);
  EXPECT_EQ(own.configManager(), cfg);

  // No configuration at all: no scheme, correction off.
  const Double2Pinyin none(nullptr, KeyboardLayout::Qwerty);
  // With no tables the keys stand for their own letters, which is why "ba" still comes out as
  // "ba".
  EXPECT_TRUE(none.sheng().empty());
  EXPECT_EQ(none.correctionLevel(), 0);
  EXPECT_EQ(none.translate_s_string("ba"), "ba");
}

// A scheme file that cannot be read gives no scheme tables; the translator
// still answers from the keys' own letters and never fails.
TEST(Double2PinyinSchemeTest, UnreadableSchemeFile) {
  testing::ScratchDir dir;
  const std::string path = dir.file("broken.plist");
  // The text stops inside the dict, before any value or closing tag.
  testing::writeFile(path, "<?xml version=\"1.0\"?><plist><dict><key>Version</key>");
  const PlistDict scheme = getPlistTool()->readPlistDict(path);
  // A broken file and a missing one both come back as an empty map, so a caller can't tell them
  // apart by the result.
  EXPECT_TRUE(scheme.empty());
  const PlistDict missing = getPlistTool()->readPlistDict(dir.file("missing.plist"));
  EXPECT_TRUE(missing.empty());

  // An empty scheme makes the translator turn to the configuration, so the tables stay empty only
  // because this fresh fake has no scheme set.
  const Double2Pinyin d2p(config(), scheme, KeyboardLayout::Qwerty);
  EXPECT_TRUE(d2p.sheng().empty());
  EXPECT_TRUE(d2p.yun().empty());
  EXPECT_TRUE(d2p.special().empty());
  // 小鹤 and 智能ABC keys for zhong read as nothing like it.
  EXPECT_EQ(d2p.translate_s_full("vs"), (PyStringList{{}, {}}));
  // "as" is no syllable, so a is read alone by its letter. Then s is the last single key, which
  // needs a table entry and has none, leaving its position empty.
  EXPECT_EQ(d2p.translate_s_full("as"), (PyStringList{{"a"}, {}}));
  EXPECT_EQ(d2p.translate_s_full("ba"), (PyStringList{{"ba"}}));  // own letters still read
  EXPECT_EQ(d2p.translate_i_number("2"), PyCodeList{});           // quanPin is on
}

TEST(Double2PinyinSchemeTest, CorrectionLevelIsReadLive) {
  auto cfg = config();
  const Double2Pinyin d2p(cfg, testing::xiaoheScheme(), KeyboardLayout::Qwerty);
  EXPECT_EQ(d2p.correctionLevel(), 0);
  // The level changes after d2p is built, so a value copied at construction would still give 0
  // below.
  cfg->pinyinCorrectionLevel_ = 3;
  EXPECT_EQ(d2p.correctionLevel(), 3);
  EXPECT_FALSE(d2p.genPinyinSeparated("n", "i").corrections.empty());
}

TEST(SeparatedRecordsTest, EqualityHashAndText) {
  const SeparatedPinyin a{{1, 2}, {}};
  EXPECT_EQ(a.toString(), "SeparatedPinyin(originals=[1, 2], corrections=[])");
  EXPECT_EQ(a, (SeparatedPinyin{{1, 2}, {}}));
  // Both records hold the codes 1 and 2 and differ only in which list has the 2, so comparing the
  // joined codes would not be enough.
  EXPECT_NE(a, (SeparatedPinyin{{1}, {2}}));
  EXPECT_EQ(a.hashCode(), (SeparatedPinyin{{1, 2}, {}}).hashCode());
  EXPECT_NE(a.hashCode(), (SeparatedPinyin{{1}, {2}}).hashCode());
  // Equal records must also hash equally, or the set would keep both.
  const std::unordered_set<SeparatedPinyin> set{a, SeparatedPinyin{{1, 2}, {}}};
  EXPECT_EQ(set.size(), 1u);

  // The outer lists run by position and the inner ones by reading. A position without readings
  // keeps its place as [], so originals and corrections stay aligned.
  const SeparatedPyList list{{{3968}, {}}, {{3840, 3968}, {}}};
  EXPECT_EQ(list.toString(), "SeparatedPyList(originals=[[3968], []], corrections=[[3840, 3968], []])");
  EXPECT_EQ(SeparatedPyList{}.toString(), "SeparatedPyList(originals=[], corrections=[])");
  EXPECT_EQ(list, (SeparatedPyList{{{3968}, {}}, {{3840, 3968}, {}}}));
}

}  // namespace
}  // namespace zanvo
