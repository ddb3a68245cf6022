// The double-pinyin schemes that ship with the input method.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "engine/double2pinyin.h"
#include "engine/testing/double_pinyin_schemes.h"
#include "engine/testing/fake_config.h"
#include "engine/utils/plist_tool.h"

namespace zanvo {
namespace {

using testing::FakeConfig;
using Texts = std::vector<std::string>;

Double2Pinyin load(const std::string& name) {
  return Double2Pinyin(std::make_shared<FakeConfig>(), testing::shippedScheme(name), KeyboardLayout::Qwerty);
}

// Every reading of one key pair, in the translator's order; none when the
// pair is not read as one syllable.
Texts readings(const Double2Pinyin& d2p, const std::string& pair) {
  const PyCodeList read = d2p.translate_i_full(pair);
  return read.size() == 1 ? testing::spell(read[0]) : Texts{};
}

TEST(ShippedSchemesTest, EachIsInTheResourceFolder) {
  for (const std::string& name : testing::shippedSchemeNames()) {
    const PlistDict fromBundle = getPlistTool()->readPlistDictFromBundle(name);
    EXPECT_FALSE(fromBundle.empty()) << name;
    EXPECT_EQ(fromBundle, testing::shippedScheme(name)) << name;
  }
}

TEST(ShippedSchemesTest, KnownSyllables) {
  // Keys for zhong, shuang, ai, er, lüe, xiong.
  const std::map<std::string, std::string> keys = {
      {"智能ABC", "asvtolorlmxs"},       {"紫光拼音", "uhigopojlnxh"},
      {"自然码", "vsudaierltxs"},        {"拼音加加", "vyihaseqlxxy"},
      {"微软双拼2003", "vsudolorltxs"},  {"微软双拼2003标准版", "vsudolorltxs"},
      {"小鹳双拼", "vsulaierltxs"},      {"国标双拼", "vsunakallxxs"},
      {"小浪双拼", "elvzaiurlbxj"},      {"大牛双拼", "oluxeheulxxl"},
      {"键道3", "fyexxfxmlfxy"},         {"星空键道6", "fyexxhxjlhxy"},
  };
  ASSERT_EQ(keys.size(), testing::shippedSchemeNames().size());
  const Texts expected = {"zhong", "shuang", "ai", "er", "lue", "xiong"};
  for (const auto& [name, typed] : keys) {
    const Double2Pinyin d2p = load(name);
    const PyStringList read = d2p.translate_s_full(typed);
    ASSERT_EQ(read.size(), expected.size()) << name << " " << typed;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_THAT(read[i], ::testing::Contains(expected[i])) << name << " " << typed.substr(2 * i, 2);
    }
  }
}

// Each scheme types every syllable of the model: some key pair that the
// scheme's tables give for it (a "Special" code, else a key of its initial
// and a key of its final, the zero-initial key standing for no initial)
// reads back as that syllable.
TEST(ShippedSchemesTest, EverySyllableIsTypedByItsKeys) {
  for (const std::string& name : testing::shippedSchemeNames()) {
    const Double2Pinyin d2p = load(name);
    std::map<int32_t, std::set<std::string>> initialKeys, finalKeys, specialKeys;
    for (const auto& [key, codes] : d2p.sheng()) {
      for (int32_t code : codes) initialKeys[code].insert(key);
    }
    for (const auto& [key, codes] : d2p.yun()) {
      for (int32_t code : codes) finalKeys[code].insert(key);
    }
    for (const auto& [key, codes] : d2p.special()) {
      for (int32_t code : codes) specialKeys[code].insert(key);
    }
    int typed = 0;
    for (const auto& [code, spelling] : PyString::i2s_dict()) {
      if (PyString::isShengMu(code)) continue;
      std::set<std::string> pairs = specialKeys[code];
      for (const std::string& first : initialKeys[PyString::getShengMu(code)]) {
        for (const std::string& second : finalKeys[PyString::getYunMu(code)]) pairs.insert(first + second);
      }
      bool read = false;
      for (const std::string& pair : pairs) {
        const PyCodeList positions = d2p.translate_i_full(pair);
        read = read || (positions.size() == 1 && std::count(positions[0].begin(), positions[0].end(), code) > 0);
      }
      EXPECT_TRUE(read) << name << ": " << spelling << " is typed by none of " << ::testing::PrintToString(pairs);
      typed += read;
    }
    EXPECT_EQ(typed, 416) << name;
  }
}

// Where a scheme has one key per initial and per final, no two key pairs
// type the same syllable first, except where the scheme publishes a second
// spelling: 微软双拼 types lüe both as l t and l v; ju, qu, xu and yu take
// the u key and the ü key; 国标双拼 also takes the doubled-vowel spellings
// of the syllables without an initial.
TEST(ShippedSchemesTest, KeyPairsReadAsTheirFirstSyllableOnce) {
  const std::set<std::string> severalKeys = {"大牛双拼", "键道3", "星空键道6"};
  for (const std::string& name : testing::shippedSchemeNames()) {
    if (severalKeys.contains(name)) continue;
    const Double2Pinyin d2p = load(name);
    std::map<int32_t, std::vector<std::string>> byFirst;
    const std::string keys = "qwertyuiopasdfghjkl;zxcvbnm";
    for (char a : keys) {
      for (char b : keys) {
        const std::string pair{a, b};
        const PyCodeList read = d2p.translate_i_full(pair);
        if (read.size() == 1 && !read[0].empty()) byFirst[read[0][0]].push_back(pair);
      }
    }
    for (const auto& [code, pairs] : byFirst) {
      const int32_t initial = PyString::getShengMu(code);
      const int32_t final = PyString::getYunMu(code);
      const bool lue = final == YunMu::ue && name.starts_with("微软");
      const bool uKeys = final == YunMu::u && (initial == ShengMu::j || initial == ShengMu::q ||
                                               initial == ShengMu::x || initial == ShengMu::y);
      const bool doubled = initial == 0 && name == "国标双拼";
      if (!lue && !uKeys && !doubled) {
        EXPECT_EQ(pairs.size(), 1u) << name << " " << *PyString::pyString(code) << " "
                                    << ::testing::PrintToString(pairs);
      }
    }
  }
}

// The published examples of each new scheme, the pairs that stand for two
// syllables by design among them: the translator offers every reading.
TEST(ShippedSchemesTest, PublishedKeyPairsOfferEveryReading) {
  struct Case {
    std::string scheme, pair;
    Texts expected;
  };
  const Case cases[] = {
      {"国标双拼", "vs", {"zhong"}},
      {"国标双拼", "aa", {"a"}},
      {"国标双拼", "ac", {"ao"}},
      {"国标双拼", "ao", {"o", "ao"}},  // a + o by most sources, the doubled form by one
      {"国标双拼", "ee", {"e"}},
      {"国标双拼", "ah", {"eng"}},
      {"国标双拼", "eh", {"eng"}},
      {"国标双拼", "jv", {"ju"}},
      {"国标双拼", "ju", {"ju"}},
      {"国标双拼", "lv", {"lv"}},
      {"小浪双拼", "dk", {"dai", "dia"}},
      {"小浪双拼", "lk", {"lai", "lia"}},
      {"小浪双拼", "nm", {"nen", "niang"}},
      {"小浪双拼", "un", {"en", "eng"}},
      {"小浪双拼", "uu", {"e"}},
      {"小浪双拼", "ah", {"ang"}},
      {"小浪双拼", "jx", {"ju"}},
      {"大牛双拼", "ea", {"a"}},
      {"大牛双拼", "eu", {"er"}},
      {"大牛双拼", "al", {"zhong"}},
      {"大牛双拼", "ol", {"zhong"}},
      {"大牛双拼", "vx", {"shuang"}},
      {"大牛双拼", "jz", {"juan"}},
      {"大牛双拼", "jj", {"juan"}},
      {"大牛双拼", "jw", {"jun"}},
      {"大牛双拼", "dj", {"deng"}},  // üan's key types no duan
      {"大牛双拼", "lx", {"lue"}},
      {"大牛双拼", "lh", {"lai"}},  // ue's other key is for jue que xue yue
      {"大牛双拼", "dc", {"dian"}},
      {"大牛双拼", "dq", {"dian"}},
      {"星空键道6", "xs", {"xia", "a"}},
      {"星空键道6", "xh", {"xue", "ai"}},
      {"星空键道6", "xw", {"xun", "ei"}},
      {"星空键道6", "xl", {"xu", "o"}},
      {"星空键道6", "xd", {"xie", "ou"}},
      {"星空键道6", "xj", {"er"}},
      {"星空键道6", "fs", {"fa", "zha"}},
      {"星空键道6", "jh", {"jue", "chai"}},
      {"星空键道6", "ws", {"wa", "cha"}},
      {"星空键道6", "dd", {"dou", "die"}},
      {"键道3", "xp", {"xia", "a"}},
      {"键道3", "xs", {"xiu", "ou"}},
      {"键道3", "xm", {"er"}},
      {"键道3", "fp", {"fa", "zha"}},
      {"键道3", "wp", {"wa", "cha"}},
      {"键道3", "bm", {"bu"}},
      {"键道3", "bq", {"biao"}},
      {"键道3", "ek", {"shi"}},
      {"键道3", "el", {"shuo"}},
      {"键道3", "qe", {"zhan"}},
      {"键道3", "fj", {"zhe"}},
      {"键道3", "qj", {"zhe"}},
      {"键道3", "wk", {"chi"}},
      {"键道3", "je", {"chan"}},
      {"键道3", "nl", {"nv", "nuo"}},  // o, ü and uo share l
      {"键道3", "jw", {"jun", "chun"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readings(load(c.scheme), c.pair), c.expected) << c.scheme << " " << c.pair;
  }
}

// The two 键道 layers type zh and ch with an outer key (q, j) before the
// finals an ang en eng u un (and ch before ai), with an inner key (f, w)
// before a i ong ou ua uai uan uang ui uo, and with either before the rest;
// ü is always l, so u's key reads no ju or qu.
TEST(ShippedSchemesTest, JiandaoKeepsZhAndChOnTheirKeys) {
  struct Case {
    std::string pair;
    Texts jiandao6, jiandao3;
  };
  const Case cases[] = {
      // zh before an, i, ao; 键道3 has ai and ue on f, iao on q
      {"qf", {"zhan"}, {"que", "zhai"}}, {"ff", {"fan"}, {"zhai"}},
      {"qk", {"qi"}, {"qi"}},            {"fk", {"zhi"}, {"zhi"}},
      {"qz", {"zhao"}, {"zhao"}},        {"fz", {"zhao"}, {"zhao"}},
      // ch before an (键道6) or ai (键道3), i, ao
      {"jf", {"chan"}, {"jue", "chai"}}, {"wf", {"wan"}, {"wai"}},
      {"jk", {"ji"}, {"ji"}},            {"wk", {"chi"}, {"chi"}},
      {"jz", {"chao"}, {"chao"}},        {"wz", {"chao"}, {"chao"}},
      // u's key (j in 键道6, m in 键道3) and ü's key l
      {"jj", {"chu"}, {"che"}},          {"qj", {"zhu"}, {"zhe"}},
      {"jm", {"jian"}, {"chu"}},         {"qm", {"qian"}, {"zhu"}},
      {"jl", {"ju"}, {"ju"}},            {"ql", {"qu"}, {"qu"}},
      {"yl", {"yu", "yo"}, {"yu", "yo"}},
      {"ll", {"lo", "luo", "lv"}, {"lo", "lv", "luo"}},
      // zhuang after either uang key of 键道6
      {"fm", {"zhuang"}, {"fu"}},        {"fx", {"zhuang"}, {"zhuang"}},
  };
  const Double2Pinyin six = load("星空键道6");
  const Double2Pinyin three = load("键道3");
  for (const Case& c : cases) {
    EXPECT_EQ(readings(six, c.pair), c.jiandao6) << "星空键道6 " << c.pair;
    EXPECT_EQ(readings(three, c.pair), c.jiandao3) << "键道3 " << c.pair;
  }
}

// The two Microsoft tables differ only where implementations of the scheme
// do: ü after l and n (y in Microsoft's own, v in the other) and whether v
// also types üe.
TEST(ShippedSchemesTest, MicrosoftTablesDifferOnlyInUmlautKeys) {
  const PlistDict own = testing::shippedScheme("微软双拼2003");
  const PlistDict other = testing::shippedScheme("微软双拼2003标准版");
  for (const char* section : {"Version", "Sheng", "Special"}) {
    EXPECT_EQ(own.at(section), other.at(section)) << section;
  }
  const PlistDict& ownYun = *own.at("Yun").dict();
  const PlistDict& otherYun = *other.at("Yun").dict();
  std::set<std::string> differing;
  for (const auto& [key, value] : ownYun) {
    if (!otherYun.contains(key) || otherYun.at(key) != value) differing.insert(key);
  }
  EXPECT_EQ(ownYun.size(), otherYun.size());
  EXPECT_EQ(differing, (std::set<std::string>{"v", "y"}));

  const Double2Pinyin ms = load("微软双拼2003");
  const Double2Pinyin standard = load("微软双拼2003标准版");
  const std::map<std::string, std::pair<Texts, Texts>> pairs = {
      {"ly", {{"lv"}, {}}},      {"ny", {{"nv"}, {}}},      {"lv", {{"lue"}, {"lv"}}},
      {"nv", {{"nue"}, {"nv"}}}, {"lt", {{"lue"}, {"lue"}}}, {"xv", {{"xue"}, {}}},
      {"xt", {{"xue"}, {"xue"}}}, {"vv", {{"zhui"}, {"zhui"}}}, {"ky", {{"kuai"}, {"kuai"}}},
      {"x;", {{"xing"}, {"xing"}}},
  };
  for (const auto& [pair, expected] : pairs) {
    EXPECT_EQ(readings(ms, pair), expected.first) << "微软双拼2003 " << pair;
    EXPECT_EQ(readings(standard, pair), expected.second) << "微软双拼2003标准版 " << pair;
  }
}

}  // namespace
}  // namespace zanvo
