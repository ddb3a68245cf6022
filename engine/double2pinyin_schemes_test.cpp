// The double-pinyin schemes that ship with the input method.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/double2pinyin.h"
#include "engine/testing/double_pinyin_schemes.h"
#include "engine/testing/fake_config.h"
#include "engine/utils/plist_tool.h"

namespace zanvo {
namespace {

using testing::FakeConfig;

Double2Pinyin load(const std::string& name) {
  return Double2Pinyin(std::make_shared<FakeConfig>(), testing::shippedScheme(name), KeyboardLayout::Qwerty);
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
      {"微软双拼2003", "vsudolorltxs"},  {"微软双拼2003标准版", "vsudolorlvxs"},
      {"小鹳双拼", "vsulaierltxs"},
  };
  ASSERT_EQ(keys.size(), testing::shippedSchemeNames().size());
  for (const auto& [name, typed] : keys) {
    const Double2Pinyin d2p = load(name);
    EXPECT_EQ(d2p.translate_s_string(typed), "zhong'shuang'ai'er'lue'xiong")
        << name << " " << typed;
  }
}

// Each scheme types every syllable of the model: the keys that the scheme's
// tables give for it (a "Special" code, else the initial's key and the
// final's key, the zero-initial key standing for no initial) read back as
// that syllable.
TEST(ShippedSchemesTest, EverySyllableIsTypedByItsKeys) {
  for (const std::string& name : testing::shippedSchemeNames()) {
    const Double2Pinyin d2p = load(name);
    std::map<int32_t, std::string> initialKey, finalKey, specialKey;
    for (const auto& [key, codes] : d2p.sheng()) {
      for (int32_t code : codes) initialKey[code] = key;
    }
    for (const auto& [key, codes] : d2p.yun()) {
      for (int32_t code : codes) finalKey[code] = key;
    }
    for (const auto& [key, codes] : d2p.special()) {
      if (codes.size() == 1) specialKey[codes[0]] = key;
    }
    int typed = 0;
    for (const auto& [code, spelling] : PyString::i2s_dict()) {
      if (PyString::isShengMu(code)) continue;
      std::string keys;
      if (specialKey.contains(code)) {
        keys = specialKey[code];
      } else {
        const int32_t initial = PyString::getShengMu(code);
        const int32_t final = PyString::getYunMu(code);
        ASSERT_TRUE(initialKey.contains(initial)) << name << ": no key for the initial of " << spelling;
        ASSERT_TRUE(finalKey.contains(final)) << name << ": no key for the final of " << spelling;
        keys = initialKey[initial] + finalKey[final];
      }
      const PyCodeList read = d2p.translate_i_full(keys);
      ASSERT_EQ(read.size(), 1u) << name << " " << spelling << " " << keys;
      EXPECT_THAT(read[0], ::testing::Contains(code)) << name << " " << spelling << " " << keys;
      ++typed;
    }
    EXPECT_EQ(typed, 416) << name;
  }
}

// No two keys of a scheme type the same syllable first, except where a key
// pair is the published alternative (微软双拼 types lüe both as l t and l v).
TEST(ShippedSchemesTest, KeyPairsReadAsTheirFirstSyllableOnce) {
  for (const std::string& name : testing::shippedSchemeNames()) {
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
      const bool lue = PyString::getYunMu(code) == YunMu::ue && name.starts_with("微软");
      if (!lue) {
        EXPECT_EQ(pairs.size(), 1u) << name << " " << *PyString::pyString(code);
      }
    }
  }
}

}  // namespace
}  // namespace zanvo
