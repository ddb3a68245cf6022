#include "tables/f2d.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/setting_config_manager.h"
#include "platform/in_process_command_bus.h"
#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;

PlistValue table(std::initializer_list<std::pair<const std::string, PlistValue>> entries) {
  return PlistValue(PlistDict(entries));
}

// A small scheme: "v" types zh, "h" ang, "o" is the boot key, "j" an, "s"
// s (and "u" sh|ch), "w" w, "y" y, "i" i, "g" ang too (later key wins),
// Special "ea" -> "a" and "xx" -> "er|e".
PlistDict smallScheme() {
  return PlistDict{
      {"Version", "2.0"},
      {"Sheng", table({{"v", "zh"}, {"o", ""}, {"s", "s"}, {"u", "sh|ch"}, {"w", "w"}, {"y", "y"}})},
      {"Yun", table({{"h", "ang"}, {"j", "an"}, {"i", "i"}, {"k", "ang"}})},
      {"Special", table({{"ea", "a"}, {"xx", "er|e"}})},
  };
}

TEST(F2D, ReverseTables) {
  const F2D f(smallScheme());
  EXPECT_EQ(f.shengR().at(""), "o") << "the boot key sits under the empty initial";
  EXPECT_EQ(f.shengR().at("sh"), "u");
  EXPECT_EQ(f.shengR().at("ch"), "u");
  EXPECT_EQ(f.yunR().at("ang"), "k") << "the key last in the table's order wins";
  EXPECT_EQ(f.specialR().at("er|e"), "xx") << "a value of several syllables is one key";
  EXPECT_FALSE(f.specialR().count("er"));
}

TEST(F2D, Cases) {
  const F2D f(smallScheme());
  struct Case {
    const char* syllable;
    const char* code;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"zhang", "vk", "initial zh then final ang"},
      {"an", "oj", "no initial: the boot key, then the final"},
      {"a", "ea", "a Special value that is exactly the syllable wins"},
      {"er", "er", "half of a two-syllable Special value matches nothing"},
      {"wang", "wk", "w is an initial"},
      {"yi", "yi", "y is an initial"},
      {"shi", "ui", "sh before s"},
      {"san", "sj", ""},
      {"ZHANG", "vk", "split after lower-casing"},
      {"Zhan", "vj", ""},
      {"lang", "lang", "no key for l: full spelling"},
      {"QIANG", "QIANG", "uncoded stays as passed, upper case included"},
      {"ming123", "", "a digit gives the empty code"},
      {"\xEF\xBC\x93", "", "a full-width digit is a decimal digit too"},
      {"", "", "the empty syllable"},
      {"Error", "Error", "the failure word"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.syllableCode(c.syllable), c.code) << c.syllable << ": " << c.why;
  }
  // "A": not in Special (which has "a" exactly); lower-cased it splits into
  // ("", "a"), and "a" has no Yun key: full spelling, as passed.
  EXPECT_EQ(f.syllableCode("A"), "A");
}

TEST(F2D, Split) {
  const F2D f(PlistDict{});
  EXPECT_EQ(f.convert("zhang"), (std::pair<std::string, std::string>{"zh", "ang"}));
  EXPECT_EQ(f.convert("Shi"), (std::pair<std::string, std::string>{"sh", "i"}));
  EXPECT_EQ(f.convert("zh"), (std::pair<std::string, std::string>{"zh", ""}));
  EXPECT_EQ(f.convert("s"), (std::pair<std::string, std::string>{"s", ""}));
  EXPECT_EQ(f.convert("wang"), (std::pair<std::string, std::string>{"w", "ang"}));
  EXPECT_EQ(f.convert("ou"), (std::pair<std::string, std::string>{"", "ou"}));
  EXPECT_EQ(f.convert(""), (std::pair<std::string, std::string>{"", ""}));
  EXPECT_EQ(f.convert("ÉR"), (std::pair<std::string, std::string>{"", "ér"}));
}

TEST(F2D, TablesOfAnotherKindAreEmpty) {
  const F2D f(PlistDict{{"Version", "2.0"}, {"Sheng", "not a table"}, {"Yun", table({{"h", PlistValue(true)}})},
                        {"Special", table({{"ea", "a"}})}});
  EXPECT_TRUE(f.sheng().empty());
  EXPECT_TRUE(f.yun().empty());
  EXPECT_EQ(f.syllableCode("a"), "ea");
  EXPECT_EQ(f.syllableCode("zhang"), "zhang");
}

class F2DSettingsTest : public ::testing::Test {
 protected:
  F2DSettingsTest() {
    fs::create_directories(keyMaps());
    getPlistTool()->writePlist(keyMaps() / "小测.plist", PlistValue(smallScheme()));
    // A legacy file: its whole root is the Special table.
    getPlistTool()->writePlist(keyMaps() / "旧.plist", PlistValue(PlistDict{{"vk", "zhang"}}));
    config.setInputPlanName("小测");
  }
  fs::path keyMaps() const { return fs::path(paths.documentsDir) / "赞沃输入法" / "KeyMaps"; }

  testing::ScratchDir dir;
  PlatformPaths paths{dir.file("data"), dir.file("Documents")};
  InProcessCommandBus bus;
  setting::ConfigManager config{paths, bus};
};

TEST_F(F2DSettingsTest, TheSchemeTheSettingsChoose) {
  config.setQuanPin(false);
  EXPECT_EQ(F2D(config).syllableCode("zhang"), "vk");

  // Full pinyin, or the database switched off: fullSpell.plist, whatever the
  // plan's name; its tables are empty, so syllables keep their spelling.
  config.setQuanPin(true);
  EXPECT_EQ(F2D(config).syllableCode("zhang"), "zhang");
  config.setQuanPin(false);
  config.setDisableDatabase(true);
  EXPECT_EQ(F2D(config).syllableCode("zhang"), "zhang");
  config.setDisableDatabase(false);

  config.setInputPlanName("旧");
  const F2D legacy(config);
  EXPECT_EQ(legacy.syllableCode("zhang"), "vk");
  EXPECT_TRUE(legacy.sheng().empty());

  // A missing scheme, or a name that would leave KeyMaps: empty tables.
  for (const char* name : {"没有", "../../x"}) {
    config.setInputPlanName(name);
    EXPECT_EQ(F2D(config).syllableCode("zhang"), "zhang") << name;
  }
}

TEST_F(F2DSettingsTest, AnInstanceKeepsTheSchemeItWasMadeWith) {
  config.setQuanPin(false);
  const F2D f(config);
  config.setQuanPin(true);
  fs::remove(keyMaps() / "小测.plist");
  EXPECT_EQ(f.syllableCode("zhang"), "vk");
}

TEST(F2DResource, FullSpellShipsWithEmptyTables) {
  const PlistDict scheme = F2D::loadFullSpellScheme();
  EXPECT_EQ(scheme.at("Version"), PlistValue("2.0"));
  for (const char* key : {"Sheng", "Yun", "Special"}) {
    ASSERT_TRUE(scheme.at(key).dict()) << key;
    EXPECT_TRUE(scheme.at(key).dict()->empty()) << key;
  }
}

}  // namespace
}  // namespace zanvo::tables
