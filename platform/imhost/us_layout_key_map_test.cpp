/*
 * Checks the layout file against the key table, and the map's reading on demand. The first test
 * needs the file the build writes; the second points ResourceLocator at a scratch folder and puts
 * its own file there between two lookups. That folder setting is shared by the whole process, so
 * the second test sets it again before it ends.
 */
#include "platform/imhost/us_layout_key_map.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"
#include "engine/utils/resource_locator.h"
#include "platform/imhost/utf16_text.h"

namespace zanvo {
namespace {

TEST(UsLayoutKeyMapTest, TheBuiltFileGivesTwoCharactersForEachPrintableKey) {
  const auto path = ResourceLocator::pathForResource("vk_to_us", "plist");
  ASSERT_TRUE(path) << "the build writes vk_to_us.plist into " << ResourceLocator::resourceDir();
  const PlistDict file = getPlistTool()->readPlistDict(*path);
  EXPECT_EQ(file, UsLayoutKeyMap::fromKeyTable());
  EXPECT_EQ(file.size(), 48u);
  for (const auto& [code, value] : file) {
    ASSERT_TRUE(value.string()) << code;
    EXPECT_EQ(utf8ToUtf16(*value.string()).size(), 2u) << code;
  }

  UsLayoutKeyMap map;
  EXPECT_EQ(map.lookup(0), "aA");
  EXPECT_EQ(map.lookup(12), "qQ");
  EXPECT_EQ(map.lookup(18), "1!");
  EXPECT_EQ(map.lookup(39), "'\"");
  EXPECT_EQ(map.lookup(50), "`~");
  // The space key has the same character twice, which still counts as two.
  EXPECT_EQ(map.lookup(49), "  ");
  EXPECT_EQ(map.lookup(36), std::nullopt);  // Return
  EXPECT_EQ(map.lookup(83), std::nullopt);  // keypad 1
}

TEST(UsLayoutKeyMapTest, AMissingFileGivesAnEmptyMapAndIsReadAgainLater) {
  testing::ScratchDir dir;
  ResourceLocator::setResourceDir(dir.path().string());
  UsLayoutKeyMap map("test_layout.plist");
  EXPECT_EQ(map.lookup(0), std::nullopt);
  EXPECT_TRUE(map.entries().empty());

  // Entries that are not two characters are left out.
  PlistDict dict = UsLayoutKeyMap::fromKeyTable();
  dict["1"] = PlistValue("sSx");
  dict["2"] = PlistValue(int32_t{4});
  ASSERT_TRUE(getPlistTool()->writePlist(dir.file("test_layout.plist"), PlistValue(dict)));
  // The map is still empty here, so this lookup reads the file written just above.
  EXPECT_EQ(map.lookup(0), "aA");
  EXPECT_EQ(map.lookup(1), std::nullopt);
  EXPECT_EQ(map.lookup(2), std::nullopt);
  // 48 entries, less the three-character text at "1" and the integer at "2".
  EXPECT_EQ(map.entries().size(), 46u);
  ResourceLocator::setResourceDir("");
}

}  // namespace
}  // namespace zanvo
