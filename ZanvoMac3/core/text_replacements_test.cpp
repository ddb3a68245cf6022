/*
 * Checks the parse on a list built in memory, then takes one TextReplacementFile through the life
 * of a real file in a scratch folder. The second test is a single sequence: each step changes the
 * file and relies on the stamp left by the call before it. What matters throughout is the
 * difference between no value (keep the replacements) and an empty map (drop them).
 */
#include "ZanvoMac3/core/text_replacements.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"

namespace zanvo {
namespace {

using testing::ScratchDir;
using testing::writeFile;

PlistDict item(const std::string& replace, const std::string& with) {
  return PlistDict{{"replace", replace}, {"with", with}};
}

// Joins the phrases in order, each followed by "|", so one comparison checks both content and
// order.
std::string tables(const CodeTableList& list) {
  std::string text;
  for (const auto& c : list) text += c->table + "|";
  return text;
}

TEST(TextReplacementsTest, ItemsInListOrderAndIncompleteOnesSkipped) {
  // Of the six items only the two for "omw" survive: the others lack a key, hold a number as the
  // phrase, or are no dictionary.
  PlistArray items{item("omw", "我在路上"), PlistDict{{"replace", "x"}}, PlistDict{{"with", "y"}},
                   PlistDict{{"replace", "n"}, {"with", int64_t{3}}}, item("omw", "马上到"), "not a map"};
  TextReplacementMap map = parseTextReplacements(items);
  ASSERT_EQ(map.size(), 1u);
  ASSERT_EQ(map["omw"].size(), 2u);
  EXPECT_EQ(tables(map["omw"]), "我在路上|马上到|");
  const CodeTable& first = *map["omw"][0];
  EXPECT_EQ(first.code, "omw");
  EXPECT_EQ(first.weight, 0);
  EXPECT_FALSE(first.isContact());
  EXPECT_EQ(first.from, (FromSet{FromType::TEXT_REPLACEMENT}));
}

TEST(TextReplacementsTest, TheFileIsReadWhenItChanged) {
  ScratchDir dir;
  const std::string path = dir.file("TextReplacements.plist");
  TextReplacementFile file(path);
  auto absent = file.readIfChanged();
  ASSERT_TRUE(absent.has_value());
  EXPECT_TRUE(absent->empty());
  EXPECT_FALSE(file.readIfChanged().has_value()) << "still absent: unchanged";

  ASSERT_TRUE(getPlistTool()->writePlist(path, PlistArray{item("omw", "我在路上")}));
  auto first = file.readIfChanged();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(tables((*first)["omw"]), "我在路上|");
  // The read above stored the stamp, so the untouched file now gives no value.
  EXPECT_FALSE(file.readIfChanged().has_value());

  writeFile(path, "no property list");
  EXPECT_FALSE(file.readIfChanged().has_value()) << "a broken file keeps the replacements in force";
  ASSERT_TRUE(getPlistTool()->writePlist(path, PlistDict{{"omw", "x"}}));
  EXPECT_FALSE(file.readIfChanged().has_value()) << "a dictionary is no list";

  ASSERT_TRUE(getPlistTool()->writePlist(path, PlistArray{}));
  auto emptied = file.readIfChanged();
  // An empty list is valid and gives a value, unlike the broken files above.
  ASSERT_TRUE(emptied.has_value());
  EXPECT_TRUE(emptied->empty());

  ASSERT_TRUE(getPlistTool()->writePlist(path, PlistArray{item("a", "b")}));
  // This call takes in the new file, so that the removal is the only change left for the next one.
  ASSERT_TRUE(file.readIfChanged().has_value());
  std::filesystem::remove(path);
  auto removed = file.readIfChanged();
  ASSERT_TRUE(removed.has_value());
  EXPECT_TRUE(removed->empty()) << "a removed file removes its replacements";
}

}  // namespace
}  // namespace zanvo
