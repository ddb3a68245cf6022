/*
 * Checks BootButtonMap in memory and on disk, each disk test in a ScratchDir of its own. Maps are
 * mostly built straight from a PlistDict, which allows types that the setters never store, such as
 * numbers and arrays. Whole entries are compared as well as line() and prefixes(), because those
 * two show a mistyped value as empty and would hide its loss.
 */
#include "tables/boot_button_map.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"

namespace zanvo::tables {
namespace {

using zanvo::testing::readFile;
using zanvo::testing::ScratchDir;
using zanvo::testing::writeFile;

TEST(BootButtonMapTest, RowKeysAndTheDefaultMap) {
  const auto& keys = BootButtonMap::rowKeys();
  ASSERT_EQ(keys.size(), 52u);
  EXPECT_EQ(keys[0], "a");
  EXPECT_EQ(keys[1], "a⇣");
  EXPECT_EQ(keys[2], "b");
  EXPECT_EQ(keys[51], "z⇣");
  // The same key with the mark spelled out as the UTF-8 bytes of U+21E3, which pins the bytes that
  // end up in files.
  EXPECT_EQ(keys[1], "a\xE2\x87\xA3");
  EXPECT_EQ(BootButtonMap::prefixKey("c⇣"), "prefix-c⇣");

  const BootButtonMap& map = BootButtonMap::defaults();
  // The loop below accounts for 104 entries, and ";" and "'⇣" for the other two, so the count
  // leaves no room for an unexpected one.
  EXPECT_EQ(map.entries().size(), 106u);
  EXPECT_EQ(map.line("h"), "《》#光标左移");
  EXPECT_EQ(map.line("s"), "……");
  EXPECT_EQ(map.line(";"), "；");
  EXPECT_EQ(map.line("'⇣"), "‘");
  for (const std::string& key : keys) {
    // Presence needs its own check, since line() returns "" for an absent key as well.
    ASSERT_TRUE(map.entries().contains(key)) << key;
    if (key.size() > 1) {
      EXPECT_EQ(map.line(key), "") << key;
    }
    EXPECT_EQ(map.entries().at(BootButtonMap::prefixKey(key)), PlistValue(PlistDict{})) << key;
  }
}

TEST(BootButtonMapTest, EveryKeyAndValueSurvivesAWriteAndARead) {
  ScratchDir dir;
  const std::string path = dir.file("mine.plist");
  BootButtonMap map(PlistDict{{"a", "甲"},
                              {";", "；"},
                              {"'⇣", "‘"},
                              {"b", PlistValue(int64_t{7})},  // no text: kept, shown as ""
                              {"prefix-a", PlistDict{{"你", "好"}, {"n", PlistValue(true)}}},
                              {"prefix-b", "not a dictionary"},
                              {"Version", PlistArray{"x", PlistValue(2.5)}}});
  map.setLine("c⇣", "");
  ASSERT_TRUE(map.write(path));
  EXPECT_TRUE(readFile(path).starts_with("<?xml")) << "written as XML";
  std::optional<BootButtonMap> back = BootButtonMap::read(path);
  ASSERT_TRUE(back);
  // Equality covers the entries the getters cannot show: the number under "b", the boolean inside
  // "prefix-a" and the array under "Version" must come back with their types.
  EXPECT_EQ(*back, map);
  EXPECT_EQ(back->line("b"), "");
  EXPECT_EQ(back->line("c⇣"), "");
  EXPECT_EQ(back->line("missing"), "");
  EXPECT_EQ(back->prefixes("prefix-a"), (BootButtonMap::Prefixes{{"你", "好"}})) << "values that are no text left out";
  EXPECT_TRUE(back->prefixes("prefix-b").empty());
  EXPECT_TRUE(back->prefixes("prefix-z").empty());
}

TEST(BootButtonMapTest, PrefixesReplaceTheWholeDictionaryAndTheLastPairWins) {
  BootButtonMap map(PlistDict{{"prefix-c⇣", PlistDict{{"old", "x"}}}});
  // "k" comes twice and keeps "B", the later line; "old" must be gone, as the pairs are not merged
  // into the former dictionary.
  map.setPrefixes("prefix-c⇣", {{"k", "A"}, {"j", ""}, {"k", "B"}});
  EXPECT_EQ(map.entries().at("prefix-c⇣"), PlistValue(PlistDict{{"k", "B"}, {"j", ""}}));
  // No pairs means an empty dictionary, not a removed key: at() would throw if the key were
  // missing.
  map.setPrefixes("prefix-c⇣", {});
  EXPECT_EQ(map.entries().at("prefix-c⇣"), PlistValue(PlistDict{}));
}

TEST(BootButtonMapTest, WhatDoesNotReadAsAMap) {
  ScratchDir dir;
  EXPECT_FALSE(BootButtonMap::read(dir.file("missing.plist")));
  writeFile(dir.file("text.plist"), "a = b");
  EXPECT_FALSE(BootButtonMap::read(dir.file("text.plist")));
  // A valid property list, refused only because its root is an array.
  ASSERT_TRUE(getPlistTool()->writePlist(dir.file("array.plist"), PlistArray{"a"}));
  EXPECT_FALSE(BootButtonMap::read(dir.file("array.plist")));
  ASSERT_TRUE(getPlistTool()->writePlist(dir.file("empty.plist"), PlistDict{}));
  // An empty dictionary is a map without entries, which differs from no map at all.
  ASSERT_TRUE(BootButtonMap::read(dir.file("empty.plist")));
  EXPECT_TRUE(BootButtonMap::read(dir.file("empty.plist"))->entries().empty());
  // The parent folders do not exist; write must answer false and let no exception out.
  EXPECT_FALSE(BootButtonMap::defaults().write(dir.file("no/such/folder/x.plist")));
}

TEST(BootButtonMapTest, TheMapsOfAFolderAndItsSubfolders) {
  ScratchDir dir;
  const std::string folder = dir.file("BootButtons");
  EXPECT_TRUE(listBootButtonMaps(folder).empty()) << "no folder";
  // The files are created out of order, to show the sorting, and hold nothing, since the listing
  // goes by name. The last name contains ".plist" but does not end in it, so it must be left out.
  for (const char* name : {"mine.plist", "sub/deep/x.plist", "sub/a.plist", "notes.txt", "BootButtons.plist",
                           "mine.plist.bad-20240101T000000Z"}) {
    std::filesystem::create_directories((std::filesystem::path(folder) / name).parent_path());
    writeFile(std::filesystem::path(folder) / name, "");
  }
  EXPECT_EQ(listBootButtonMaps(folder),
            (std::vector<std::string>{"BootButtons.plist", "mine.plist", "sub/a.plist", "sub/deep/x.plist"}));
}

TEST(BootButtonMapTest, NamesStayInsideTheFolder) {
  ScratchDir dir;
  const std::string folder = dir.file("BootButtons");
  std::filesystem::create_directories(folder + "/sub");
  // The link leads to the scratch folder, the parent of BootButtons. "out/x.plist" therefore looks
  // like a path inside the folder but lies outside once the link is followed.
  std::filesystem::create_symlink(dir.path(), folder + "/out");
  EXPECT_EQ(bootButtonMapPath(folder, "mine.plist").path, folder + "/mine.plist");
  EXPECT_EQ(bootButtonMapPath(folder, "sub/mine.plist").path, folder + "/sub/mine.plist");
  // Refused are names that climb out, also by way of "sub", an absolute path, the empty name, the
  // path through the link and a name with a line break.
  for (const char* name : {"../../x", "/x", "", "sub/../../x", "out/x.plist", "a\nb.plist"}) {
    EXPECT_FALSE(bootButtonMapPath(folder, name)) << name;
  }
}

}  // namespace
}  // namespace zanvo::tables
