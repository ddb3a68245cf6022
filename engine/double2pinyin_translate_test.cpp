// Letter keys read by a double-pinyin scheme: 小鹤 (a test fixture that
// leaves most keys to their own letters) and the shipped 智能ABC.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>

#include "engine/double2pinyin.h"
#include "engine/testing/double_pinyin_schemes.h"
#include "engine/testing/fake_config.h"

namespace zanvo {
namespace {

using testing::FakeConfig;
using testing::makeScheme;
using testing::spell;
using Texts = std::vector<std::string>;

// Turns the translator's trace on for one test and off again.
class DebugModeOn {
 public:
  DebugModeOn() { Double2Pinyin::DEBUG_MODE = true; }
  ~DebugModeOn() { Double2Pinyin::DEBUG_MODE = false; }
};

enum class Scheme { Xiaohe, Abc };

class TranslateTest : public ::testing::Test {
 protected:
  Double2Pinyin make(Scheme scheme, KeyboardLayout layout = KeyboardLayout::Qwerty) {
    return Double2Pinyin(config_, scheme == Scheme::Xiaohe ? testing::xiaoheScheme() : testing::shippedScheme("智能ABC"),
                         layout);
  }
  std::shared_ptr<FakeConfig> config_ = std::make_shared<FakeConfig>();
};

const char* name(Scheme s) { return s == Scheme::Xiaohe ? "小鹤" : "智能ABC"; }

TEST_F(TranslateTest, GenPinyin) {
  struct Case {
    Scheme scheme;
    std::string spS, spY;
    bool fuzzy;  // s2sh and an2ang
    Texts expected;
  };
  const Case cases[] = {
      // s has no initial entry in 小鹤 (its own letter); j types an.
      {Scheme::Xiaohe, "s", "j", true, {"san", "sang", "shan", "shang"}},
      {Scheme::Xiaohe, "s", "j", false, {"san"}},
      {Scheme::Abc, "s", "j", true, {"san", "sang", "shan", "shang"}},
      // zh with uai|ing: zhing is no syllable.
      {Scheme::Xiaohe, "v", "k", false, {"zhuai"}},
      {Scheme::Abc, "v", "k", false, {"shao"}},
      {Scheme::Xiaohe, "l", "o", false, {"luo", "lo"}},  // alternatives in written order
      {Scheme::Xiaohe, "l", "v", false, {"lv"}},
      {Scheme::Xiaohe, "n", "t", false, {"nue"}},
      {Scheme::Abc, "n", "m", false, {"nue"}},
      {Scheme::Xiaohe, "b", "e", false, {}},    // e's own final, but be is no syllable
      {Scheme::Xiaohe, "a", "a", false, {}},    // a is no initial
      {Scheme::Abc, "o", "h", false, {"ang"}},  // zero-initial key
      {Scheme::Abc, "o", "r", false, {"er"}},
      {Scheme::Abc, "1", "a", false, {}},
      {Scheme::Abc, "", "", false, {}},
  };
  for (const Case& c : cases) {
    config_->s2sh_ = c.fuzzy;
    config_->an2ang_ = c.fuzzy;
    EXPECT_EQ(spell(make(c.scheme).genPinyin(c.spS, c.spY)), c.expected)
        << name(c.scheme) << " " << c.spS << c.spY;
  }
}

// Keys and the spelled positions they read as.
struct PositionsCase {
  Scheme scheme;
  std::string keys;
  PyStringList expected;
};

TEST_F(TranslateTest, TranslateFull) {
  const PositionsCase cases[] = {
      {Scheme::Xiaohe, "", {}},
      {Scheme::Xiaohe, "vsgo", {{"zhong"}, {"guo"}}},
      // Separators between readable pairs change nothing, however placed.
      {Scheme::Xiaohe, "vs'go", {{"zhong"}, {"guo"}}},
      {Scheme::Xiaohe, "'vs''go'", {{"zhong"}, {"guo"}}},
      // Five keys: the last is read alone, by its "Special" or "Sheng" entry;
      // 小鹤 has neither for j, so the position is empty.
      {Scheme::Xiaohe, "vsgoj", {{"zhong"}, {"guo"}, {}}},
      {Scheme::Abc, "asgoj", {{"zhong"}, {"guo"}, {"j"}}},
      // A separator after an odd key forces that key alone.
      {Scheme::Xiaohe, "v'sgo", {{"zh"}, {"seng"}, {}}},
      {Scheme::Abc, "o'h", {{"o"}, {"h"}}},
      // Zero-initial syllables: "Special" pairs in 小鹤, the o key in 智能ABC.
      {Scheme::Xiaohe, "aaahegeroo", {{"a"}, {"ang"}, {"eng"}, {"er"}, {"o"}}},
      {Scheme::Abc, "oaohoeorol", {{"a"}, {"ang"}, {"e"}, {"er"}, {"ai"}}},
      {Scheme::Abc, "o", {{"o"}}},  // [0] alone falls back to the letter
      // A pair without reading: its first key's initials, and the second
      // key starts the next position.
      {Scheme::Xiaohe, "vbd", {{"zh"}, {"bai"}}},
      {Scheme::Abc, "aw", {{"zh"}, {"w"}}},
      {Scheme::Abc, "ev", {{"ch"}, {"sh"}}},
      // A first position without reading empties every later one, in later
      // segments too.
      {Scheme::Xiaohe, "1vsgo", {{}, {}, {}}},
      {Scheme::Abc, "1as'go", {{}, {}, {}}},
      {Scheme::Xiaohe, "vb", {{"zh"}, {}}},
      {Scheme::Xiaohe, "nihk", {{"ni"}, {"huai"}}},
      {Scheme::Abc, "vtlv", {{"shuang"}, {"lv"}}},
      // Keys are exact: upper case is no key of either scheme.
      {Scheme::Abc, "AS", {{}, {}}},
  };
  for (const PositionsCase& c : cases) {
    const Double2Pinyin d2p = make(c.scheme);
    EXPECT_EQ(d2p.translate_s_full(c.keys), c.expected) << name(c.scheme) << " '" << c.keys << "'";
    EXPECT_EQ(PyString::pyList2s(d2p.translate_i_full(c.keys)), c.expected);
  }
}

TEST_F(TranslateTest, SpecialPairWinsOverComposition) {
  // ba would compose to ba; its "Special" entry says bo.
  const Double2Pinyin d2p(config_, makeScheme({}, {}, {{"ba", "bo"}, {"xx", "zz"}}), KeyboardLayout::Qwerty);
  EXPECT_EQ(d2p.translate_s_full("bada"), (PyStringList{{"bo"}, {"da"}}));
  EXPECT_EQ(spell(d2p.genPinyin("b", "a")), Texts{"ba"});
  // An entry naming nothing holds the code 0, which counts as a reading and
  // has no spelling.
  EXPECT_EQ(d2p.translate_i_full("xxba"), (PyCodeList{{0}, {PyString::pyCode("bo").value()}}));
  EXPECT_EQ(d2p.translate_s_array("xxba"), (Texts{"", "bo"}));
}

TEST_F(TranslateTest, SpelledForms) {
  struct Case {
    Scheme scheme;
    std::string keys;
    Texts array;
    std::string joined;
  };
  const Case cases[] = {
      {Scheme::Xiaohe, "", {}, ""},
      {Scheme::Xiaohe, "vsgo", {"zhong", "guo"}, "zhong'guo"},
      {Scheme::Xiaohe, "vsgoj", {"zhong", "guo", " "}, "zhong'guo' "},
      {Scheme::Xiaohe, "lo", {"luo"}, "luo"},  // the first reading only
      {Scheme::Abc, "asgo", {"zhong", "guo"}, "zhong'guo"},
      {Scheme::Abc, "1a", {" ", " "}, " ' "},
  };
  for (const Case& c : cases) {
    const Double2Pinyin d2p = make(c.scheme);
    EXPECT_EQ(d2p.translate_s_array(c.keys), c.array) << c.keys;
    EXPECT_EQ(d2p.translate_s_string(c.keys), c.joined) << c.keys;
  }
}

TEST_F(TranslateTest, TranslateOnlyS) {
  const PositionsCase cases[] = {
      {Scheme::Xiaohe, "", {}},
      {Scheme::Xiaohe, "vsg", {{"zh"}, {"s"}, {"g"}}},  // entries, else the letter itself
      {Scheme::Xiaohe, "a", {{"a"}}},
      {Scheme::Abc, "avo", {{"zh"}, {"sh"}, {""}}},     // the zero-initial key keeps its 0
      // The separator is a character here; it has no reading, so everything
      // after it is empty.
      {Scheme::Abc, "a'g", {{"zh"}, {}, {}}},
  };
  for (const PositionsCase& c : cases) {
    EXPECT_EQ(make(c.scheme).translate_s_onlyS(c.keys), c.expected) << name(c.scheme) << " " << c.keys;
  }
}

TEST_F(TranslateTest, TranslateToSp) {
  const Double2Pinyin d2p = make(Scheme::Xiaohe);
  EXPECT_EQ(d2p.translateToSp("abcde"), (Texts{"ab", "cd", "e"}));
  EXPECT_EQ(d2p.translateToSp("ab'c"), (Texts{"ab", "c"}));
  EXPECT_EQ(d2p.translateToSp("'a''bc'"), (Texts{"a", "bc"}));
  EXPECT_EQ(d2p.translateToSp(""), Texts{});
  EXPECT_EQ(d2p.translateToSp("中a文"), (Texts{"中a", "文"}));  // characters, not bytes
}

TEST_F(TranslateTest, GenPinyinSeparated) {
  struct Case {
    Scheme scheme;
    KeyboardLayout layout;
    int32_t level;
    std::string spS, spY;
    Texts originals, corrections;
  };
  using K = KeyboardLayout;
  const Case cases[] = {
      {Scheme::Xiaohe, K::Qwerty, 0, "n", "i", {"ni"}, {}},
      {Scheme::Xiaohe, K::Qwerty, 1, "n", "i", {"ni"}, {"bi", "mi"}},
      {Scheme::Xiaohe, K::Qwerty, 2, "n", "i", {"ni"}, {"bi", "mi", "nu", "nuo"}},
      {Scheme::Xiaohe, K::Qwerty, 3, "n", "i", {"ni"}, {"bi", "mi", "nu", "nuo"}},
      {Scheme::Xiaohe, K::Dvorak, 3, "n", "i", {"ni"}, {"ti", "si", "nu", "nai"}},
      {Scheme::Xiaohe, K::Qwerty, 3, "v", "s", {"zhong"}, {"cong", "zha", "zhai"}},
      // No originals, yet corrections.
      {Scheme::Xiaohe, K::Qwerty, 1, "v", "b", {}, {"bin", "zhui"}},
      // Keys that are not one character give no corrections from their side.
      {Scheme::Xiaohe, K::Qwerty, 3, "", "i", {}, {}},
      {Scheme::Xiaohe, K::Qwerty, 3, "nn", "i", {}, {}},
      {Scheme::Abc, K::Qwerty, 3, "a", "s", {"zhong"}, {"song", "zha", "zhua"}},
  };
  for (const Case& c : cases) {
    config_->pinyinCorrectionLevel_ = c.level;
    const SeparatedPinyin result = make(c.scheme, c.layout).genPinyinSeparated(c.spS, c.spY);
    EXPECT_EQ(spell(result.originals), c.originals) << c.spS << c.spY << " level " << c.level;
    EXPECT_EQ(spell(result.corrections), c.corrections) << c.spS << c.spY << " level " << c.level;
  }
}

TEST_F(TranslateTest, CorrectionsAreCappedNewAndDistinct) {
  config_->s2sh_ = true;
  config_->an2ang_ = true;
  const std::string keys = "qwertyuiopasdfghjklzxcvbnm";
  for (Scheme scheme : {Scheme::Xiaohe, Scheme::Abc}) {
    const Double2Pinyin d2p = make(scheme);
    for (int32_t level : {1, 2, 3, 7}) {
      config_->pinyinCorrectionLevel_ = level;
      const size_t cap = level == 1 ? 2 : level == 2 ? 4 : 6;
      for (char s : keys) {
        for (char y : keys) {
          const SeparatedPinyin r = d2p.genPinyinSeparated(std::string(1, s), std::string(1, y));
          ASSERT_LE(r.corrections.size(), cap);
          const std::set<int32_t> distinct(r.corrections.begin(), r.corrections.end());
          ASSERT_EQ(distinct.size(), r.corrections.size());
          for (int32_t code : r.originals) ASSERT_FALSE(distinct.contains(code)) << s << y;
        }
      }
    }
  }
}

TEST_F(TranslateTest, TranslateFullSeparated) {
  struct Case {
    Scheme scheme;
    int32_t level;
    std::string keys;
    PyStringList originals, corrections;
  };
  const Case cases[] = {
      {Scheme::Xiaohe, 2, "", {}, {}},
      {Scheme::Xiaohe, 2, "nivs", {{"ni"}, {"zhong"}}, {{"bi", "mi", "nu", "nuo"}, {"cong", "zha", "zhai"}}},
      // A "Special" pair carries no corrections; a last key alone neither.
      {Scheme::Xiaohe, 3, "aa'n", {{"a"}, {}}, {{}, {}}},
      {Scheme::Abc, 3, "asj", {{"zhong"}, {"j"}}, {{"song", "zha", "zhua"}, {}}},
      // A pair with corrections but no originals takes both keys, keeps its
      // corrections and empties everything after it.
      {Scheme::Xiaohe, 1, "vbni", {{}, {}}, {{"bin", "zhui"}, {}}},
      // Without correction the same pair falls back to its first key.
      {Scheme::Xiaohe, 0, "vbd", {{"zh"}, {"bai"}}, {{}, {}}},
  };
  for (const Case& c : cases) {
    config_->pinyinCorrectionLevel_ = c.level;
    const SeparatedPyList result = make(c.scheme).translate_i_full_separated(c.keys);
    EXPECT_EQ(PyString::pyList2s(result.originals), c.originals) << c.keys;
    EXPECT_EQ(PyString::pyList2s(result.corrections), c.corrections) << c.keys;
  }
}

TEST_F(TranslateTest, TraceLines) {
  DebugModeOn debug;
  const Double2Pinyin d2p = make(Scheme::Abc);
  ::testing::internal::CaptureStdout();
  d2p.translate_i_full("aw'o");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[D2P DEBUG] translate_i_full('aw'o')\n"
            "[D2P DEBUG]   Processing segment: 'aw'\n"
            "[D2P DEBUG]     firstTwo='aw': special=null, genPinyin=[], spells=[]\n"
            "[D2P DEBUG]       -> spells empty, fallback to sheng['a']=[3968], pyCode=28, final spells=[3968]\n"
            "[D2P DEBUG]     -> wasBadPy=false, newBadPy=false, finalSpells=[3968]\n"
            "[D2P DEBUG]     singleChar='w': special=null, sheng=[5632], spells=[5632]\n"
            "[D2P DEBUG]     -> wasBadPy=false, newBadPy=false, finalSpells=[5632]\n"
            "[D2P DEBUG]   Processing segment: 'o'\n"
            "[D2P DEBUG]     singleChar='o': special=null, sheng=[0], spells=[0]\n"
            "[D2P DEBUG]       -> was [0], pyCode fallback: [29]\n"
            "[D2P DEBUG]     -> wasBadPy=false, newBadPy=false, finalSpells=[29]\n"
            "[D2P DEBUG]   Result size: 3\n");

  const Double2Pinyin xiaohe = make(Scheme::Xiaohe);
  ::testing::internal::CaptureStdout();
  xiaohe.translate_i_full("aa1");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[D2P DEBUG] translate_i_full('aa1')\n"
            "[D2P DEBUG]   Processing segment: 'aa1'\n"
            "[D2P DEBUG]     firstTwo='aa': special=[28], genPinyin=null, spells=[28]\n"
            "[D2P DEBUG]     -> wasBadPy=false, newBadPy=false, finalSpells=[28]\n"
            "[D2P DEBUG]     singleChar='1': special=null, sheng=null, spells=[]\n"
            "[D2P DEBUG]     -> wasBadPy=false, newBadPy=true, finalSpells=[]\n"
            "[D2P DEBUG]   Result size: 2\n");

  // The separated walk writes only the corrections line.
  config_->pinyinCorrectionLevel_ = 2;
  ::testing::internal::CaptureStdout();
  xiaohe.translate_i_full_separated("ni");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[D2P SEPARATED] 'ni' -> 1 originals, 4 corrections\n");

  // Nothing for the empty input.
  ::testing::internal::CaptureStdout();
  xiaohe.translate_i_full("");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(TranslateTest, SilentByDefault) {
  ASSERT_FALSE(Double2Pinyin::DEBUG_MODE);
  config_->pinyinCorrectionLevel_ = 3;
  ::testing::internal::CaptureStdout();
  make(Scheme::Xiaohe).translate_i_full_separated("nivs");
  make(Scheme::Xiaohe).translate_i_full("nivs");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// One translator serves several strategy tasks while the host changes the
// settings it reads live.
TEST_F(TranslateTest, ConcurrentUse) {
  const Double2Pinyin d2p = make(Scheme::Xiaohe);
  std::atomic<bool> stop{false};
  std::thread host([&] {
    for (int i = 0; !stop; ++i) {
      config_->pinyinCorrectionLevel_ = i % 4;
      config_->s2sh_ = i % 2 == 0;
    }
  });
  std::vector<std::thread> tasks;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    tasks.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        if (d2p.translate_s_full("vsgo").front().front() != "zhong") ++wrong;
        d2p.translate_i_full_separated("nivs'go");
        d2p.translate_s_string("vsgo");
      }
    });
  }
  for (auto& t : tasks) t.join();
  stop = true;
  host.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace zanvo
