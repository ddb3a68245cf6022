/*
 * Tests the candidate record and its source tags: which fields decide equality and hash, how
 * bracketed display text is split off, what a copy shares with its original, and the exact text
 * forms. The last test ties the enum to its names and raw values, so a misplaced row in the lookup
 * array shows up there.
 */
#include "engine/constant/code_table.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

TEST(CodeTableTest, EqualityLooksOnlyAtTableAndPanelTable) {
  CodeTable a("ni", "你", 3, false, {FromType::USER});
  CodeTable b("nii", "你", 9, false, {FromType::MAIN, FromType::CORRECTED});
  b.assistedCode = "x";
  b.rowid = 17;
  // Code, weight, sources, assistedCode and rowid all differ here, yet the records must be equal
  // and so must their hashes, or hashed containers would keep both.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_EQ(std::hash<CodeTable>{}(a), std::hash<CodeTable>{}(b));

  CodeTable c("ni", "你");
  c.panelTable = "";
  EXPECT_FALSE(a == c) << "absent panelTable differs from an empty one";
  CodeTable d("ni", "你");
  d.panelTable = "";
  EXPECT_EQ(c, d);
  EXPECT_FALSE(CodeTable("a", "x") == CodeTable("a", "X"));
}

// Each row gives the input table, the table expected afterwards and the expected panelTable, where
// nullopt means that no display text was split off.
TEST(CodeTableTest, CheckPanelWords) {
  struct Case {
    std::string table;
    std::string wantTable;
    std::optional<std::string> wantPanel;
  };
  const Case cases[] = {
      {"[abc]def", "def", "[abc]"},
      {"[]x", "x", "[]"},
      {"[a]", "", "[a]"},
      {"[a]b]c", "b]c", "[a]"},
      {"#[abc]def", "[abc]def", std::nullopt},
      {"#[", "[", std::nullopt},
      {"x[a]", "x[a]", std::nullopt},
      {"##[a]", "##[a]", std::nullopt},
      {"#abc", "#abc", std::nullopt},
      {"", "", std::nullopt},
      // No closing bracket: nothing to show instead, so nothing changes.
      {"[abc", "[abc", std::nullopt},
  };
  for (const Case& c : cases) {
    CodeTable ct("k", c.table);
    ct.checkPanelWords();
    EXPECT_EQ(ct.table, c.wantTable) << c.table;
    EXPECT_EQ(ct.panelTable, c.wantPanel) << c.table;
  }

  // Removing the "#" escape must leave a panelTable that was set earlier as it is.
  CodeTable keep("k", "#[x");
  keep.panelTable = "[p]";
  keep.checkPanelWords();
  EXPECT_EQ(keep.table, "[x");
  EXPECT_EQ(keep.panelTable, "[p]");

  // A second call splits again: the first gives "[a]" and "[b]c", the second replaces the panel
  // with "[b]" and leaves "c".
  CodeTable twice("k", "[a][b]c");
  twice.checkPanelWords();
  twice.checkPanelWords();
  EXPECT_EQ(twice.panelTable, "[b]");
  EXPECT_EQ(twice.table, "c");
}

TEST(CodeTableTest, ValidityAndContains) {
  EXPECT_FALSE(CodeTable("", "你").isValid());
  EXPECT_FALSE(CodeTable("ni", "").isValid());
  EXPECT_TRUE(CodeTable("n", "你").isValid());

  CodeTable ct("zg", "中国人");
  EXPECT_TRUE(ct.containsString("国"));
  // The empty text is found in every table, even an empty one, as std::string::find returns
  // position 0 for it.
  EXPECT_TRUE(ct.containsString(""));
  EXPECT_FALSE(ct.containsString("人民"));
  EXPECT_TRUE(CodeTable("", "").containsString(""));
  EXPECT_TRUE(ct.containsString(CodeTable("x", "中国")));
}

// Sources are held by value, so changing the set passed to the constructor, or the set of a copy,
// must not reach the first record.
TEST(CodeTableTest, CopyAndConstructorOwnTheirSources) {
  FromSet given{FromType::USER};
  CodeTable a("ni", "你", 1, false, given);
  given.insert(FromType::MAIN);
  EXPECT_EQ(a.from, (FromSet{FromType::USER}));

  a.pyList = {"ni"};
  a.panelTable = "[p]";
  auto b = a.copy();
  b->from.insert(FromType::EMOJI);
  EXPECT_EQ(a.from, (FromSet{FromType::USER}));
  EXPECT_EQ(b->from, (FromSet{FromType::USER, FromType::EMOJI}));
  EXPECT_EQ(b->pyList, a.pyList);
  EXPECT_EQ(b->panelTable, a.panelTable);
  EXPECT_EQ(b->weight, 1);
}

TEST(CodeTableTest, TextForm) {
  EXPECT_EQ(CodeTable().toString(),
            "CodeTable(code='', table='', weight=0, isContact=false, from=[], panelTable=null, "
            "assistedCode='', preAssistedCode='', pyList=[], rowid=0)");
  // A negative weight prints as a plain number, and the two sources sharing raw value 64 still
  // print under their own names in insertion order.
  CodeTable ct("ni", "你", -1234, true, {FromType::SJRQ, FromType::AUTO_COMP});
  ct.panelTable = "[x]";
  ct.pyList = {"ni", "hao"};
  ct.rowid = 5;
  EXPECT_EQ(ct.toString(),
            "CodeTable(code='ni', table='你', weight=-1234, isContact=true, "
            "from=[SJRQ, AUTO_COMP], panelTable=[x], assistedCode='', preAssistedCode='', "
            "pyList=[ni, hao], rowid=5)");
}

TEST(FromTypeTest, EntriesAndValues) {
  ASSERT_EQ(allFromTypes().size(), 16u);
  EXPECT_EQ(allFromTypes()[0], FromType::NONE);
  EXPECT_EQ(allFromTypes()[15], FromType::PASTEBOARD);
  const std::pair<FromType, int32_t> values[] = {
      {FromType::NONE, 0},          {FromType::USER, 1},          {FromType::MAIN, 2},
      {FromType::CUSTOM, 4},        {FromType::EMOJI, 8},         {FromType::ENGLISH, 16},
      {FromType::ASSISTED, 32},     {FromType::SJRQ, 64},         {FromType::AUTO_COMP, 64},
      {FromType::ENGLISH_THINK, 128}, {FromType::ZPINYIN, 256},   {FromType::FUTURE, 512},
      {FromType::ZANVO_ENGINE, 1024}, {FromType::TEXT_REPLACEMENT, 2048},
      {FromType::CORRECTED, 4096},  {FromType::PASTEBOARD, 32768},
  };
  // Looking up a name must lead back to the same entry. This holds for SJRQ and AUTO_COMP too,
  // because the search goes by name and not by number.
  for (auto [type, raw] : values) {
    EXPECT_EQ(rawValue(type), raw) << fromTypeName(type);
    EXPECT_EQ(fromTypeByName(fromTypeName(type)), type);
  }
  EXPECT_EQ(fromTypeByName("nope"), std::nullopt);

  // Same value, still two members of a set.
  FromSet s{FromType::SJRQ, FromType::AUTO_COMP, FromType::SJRQ};
  EXPECT_EQ(s.size(), 2u);
  EXPECT_TRUE(s.contains(FromType::AUTO_COMP));
}

}  // namespace
}  // namespace zanvo
