/*
 * Pins the generated key tables to literal counts, names and positions, so that an edit to the
 * lists that forgets a constant or moves a key shows up as a failure. Names are checked in both
 * directions, and the persisted table against the key names. A separate suite checks how colors
 * become the integers that serve as defaults.
 */
#include "config/config_keys.h"

#include <cctype>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "config/color_value.h"

namespace zanvo {
namespace {

TEST(ConfigKeysTest, CountsAndTypes) {
  // A set, so a name listed twice would leave fewer than 198 entries.
  std::set<std::string_view> names;
  for (size_t i = 0; i < kConfigKeyCount; ++i) names.insert(rawValue(static_cast<ConfigKeys>(i)));
  EXPECT_EQ(names.size(), 198u);

  auto persisted = persistedConfigKeys();
  ASSERT_EQ(persisted.size(), 129u);
  size_t unpersisted = 0;
  for (size_t i = 0; i < kConfigKeyCount; ++i) unpersisted += !isPersisted(static_cast<ConfigKeys>(i));
  EXPECT_EQ(unpersisted, 69u);

  // The five tallies add up to the whole table: 95 + 22 + 2 + 9 + 1 = 129.
  std::map<ConfigType, int> types;
  for (const auto& binding : persisted) ++types[binding.type];
  EXPECT_EQ(types[ConfigType::Bool], 95);
  EXPECT_EQ(types[ConfigType::Int32], 22);
  EXPECT_EQ(types[ConfigType::Int64], 2);
  EXPECT_EQ(types[ConfigType::String], 9);
  EXPECT_EQ(types[ConfigType::StringMap], 1);
}

TEST(ConfigKeysTest, EveryNameRoundTrips) {
  for (size_t i = 0; i < kConfigKeyCount; ++i) {
    auto key = static_cast<ConfigKeys>(i);
    auto back = configKeysFromRawValue(rawValue(key));
    ASSERT_TRUE(back.has_value()) << rawValue(key);
    EXPECT_EQ(*back, key);
  }
}

TEST(ConfigKeysTest, MatchingIsExact) {
  EXPECT_EQ(rawValue(ConfigKeys::S2T), "S2T");
  EXPECT_EQ(configKeysFromRawValue("S2T"), ConfigKeys::S2T);
  // Near misses by case and by a trailing space, plus a name outside the lists. The empty string
  // would be found if the name table had an unfilled entry.
  for (const char* name : {"s2t", "sjrqxq", "S2T ", "", "Silence", "maskKey_iOS"}) {
    EXPECT_FALSE(configKeysFromRawValue(name).has_value()) << name;
  }
  EXPECT_EQ(configKeysFromRawValue("MaskKey_iOS"), ConfigKeys::MaskKey_iOS);
  EXPECT_FALSE(isPersisted(ConfigKeys::MaskKey_iOS));
  // The name says persisted, but the list it stands in decides.
  EXPECT_FALSE(isPersisted(ConfigKeys::PersistedEnMode));
  EXPECT_TRUE(isPersisted(ConfigKeys::PinyinCorrectionLevel));
}

TEST(ConfigKeysTest, PersistedTableOrderAndPropertyNames) {
  auto persisted = persistedConfigKeys();
  EXPECT_EQ(persisted.front().key, ConfigKeys::InputPlanName);
  EXPECT_EQ(persisted[17].key, ConfigKeys::KeyboardShortcutStorage);
  EXPECT_EQ(persisted.back().key, ConfigKeys::PinyinCorrectionLevel);
  auto lower = [](std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, hence the cast through
    // unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  for (const auto& binding : persisted) {
    if (binding.key == ConfigKeys::CandidateHideNumber) {
      EXPECT_EQ(binding.property, "candidateBarHideNumber");
      continue;
    }
    EXPECT_EQ(lower(binding.property), lower(rawValue(binding.key)));
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(binding.property.front()))) << binding.property;
  }
}

TEST(ColorValueTest, Conversions) {
  struct Case {
    Color color;
    int64_t want;
  };
  // Components scale by 255 and truncate: 0.5 gives 127.5, stored as 0x7F and not 0x80, while 0.2
  // gives 51, or 0x33. Alpha never reaches the result.
  const Case cases[] = {
      {Color::black(), 0},
      {Color::white(), 16777215},
      {Color{{0.5, 1.0}}, 0x7F7F7F},                // grey and alpha
      {Color{{1.0, 0.5, 0.0, 1.0}}, 0xFF7F00},      // red, green, blue, alpha
      {Color{{0.2, 0.4, 0.6, 0.5}}, 0x336699},
      {Color{{0.2, 0.9, 0.9}}, 0x333333},           // three components read as grey
      {Color{{1.5, -0.5, 0.5, 1.0}}, 0xFF007F},     // clamped
      {Color{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(colorToRGBValue(c.color), c.want);
}

}  // namespace
}  // namespace zanvo
