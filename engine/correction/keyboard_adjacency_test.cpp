/*
 * Checks the neighbour tables against lists written by hand, then the rules that hold across them.
 * The adjacent helper turns a lookup into a string, so order is compared as well as content.
 * Further tests cover symmetry, the choice of table for each layout, characters that are not
 * letters, and keys at the ends of rows. All of them read the shared instance, which does not
 * change, so they can run in any order.
 */
#include "engine/correction/keyboard_adjacency.h"

#include <gtest/gtest.h>

#include <string>

namespace zanvo {
namespace {

// Keeps the order of the lookup, so "vn" for b means v on its left and n on its right.
std::u16string adjacent(char16_t c, KeyboardLayout layout) {
  const auto& n = KeyboardAdjacency::shared().getAdjacent(c, layout);
  return std::u16string(n.begin(), n.end());
}

// The full tables, written out by hand from the keyboards: key, QWERTY,
// Dvorak, Colemak.
struct Row {
  char16_t key;
  const char16_t* qwerty;
  const char16_t* dvorak;
  const char16_t* colemak;
};
// Holds one entry for each letter a to z. A single character marks a row end: a has only s on
// QWERTY because it starts the home row, whereas on Colemak it has only r.
constexpr Row kTables[] = {
    {u'a', u"s", u"o", u"r"},   {u'b', u"vn", u"xm", u"vk"}, {u'c', u"xv", u"gr", u"xv"},
    {u'd', u"sf", u"ih", u"th"}, {u'e', u"wr", u"ou", u"ni"}, {u'f', u"dg", u"yg", u"wp"},
    {u'g', u"fh", u"fc", u"pj"}, {u'h', u"gj", u"dt", u"dn"}, {u'i', u"uo", u"ud", u"eo"},
    {u'j', u"hk", u"qk", u"gl"}, {u'k', u"jl", u"jx", u"bm"}, {u'l', u"k", u"r", u"ju"},
    {u'm', u"n", u"bw", u"k"},   {u'n', u"bm", u"ts", u"he"}, {u'o', u"ip", u"ae", u"i"},
    {u'p', u"o", u"y", u"fg"},   {u'q', u"w", u"j", u"w"},    {u'r', u"et", u"cl", u"as"},
    {u's', u"ad", u"n", u"rt"},  {u't', u"ry", u"hn", u"sd"}, {u'u', u"yi", u"ei", u"ly"},
    {u'v', u"cb", u"wz", u"cb"}, {u'w', u"qe", u"mv", u"qf"}, {u'x', u"zc", u"kb", u"zc"},
    {u'y', u"tu", u"pf", u"u"},  {u'z', u"x", u"v", u"x"},
};

TEST(KeyboardAdjacencyTest, TablesBuiltFromRowsMatchTheKeyboards) {
  for (const Row& row : kTables) {
    // The key is an ASCII letter, so narrowing it to char for the failure message loses nothing.
    SCOPED_TRACE(static_cast<char>(row.key));
    EXPECT_EQ(adjacent(row.key, KeyboardLayout::Qwerty), row.qwerty);
    EXPECT_EQ(adjacent(row.key, KeyboardLayout::Dvorak), row.dvorak);
    EXPECT_EQ(adjacent(row.key, KeyboardLayout::Colemak), row.colemak);
  }
}

TEST(KeyboardAdjacencyTest, RelationIsSymmetricAndIrreflexive) {
  const auto& adj = KeyboardAdjacency::shared();
  for (KeyboardLayout layout : {KeyboardLayout::Qwerty, KeyboardLayout::Dvorak, KeyboardLayout::Colemak}) {
    for (char16_t a = u'a'; a <= u'z'; ++a) {
      EXPECT_FALSE(adj.areAdjacent(a, a, layout));
      // The arguments are reversed on purpose: b came from the list of a, so looking for a in the
      // list of b tests the other direction.
      for (char16_t b : adj.getAdjacent(a, layout)) EXPECT_TRUE(adj.areAdjacent(b, a, layout));
    }
  }
}

TEST(KeyboardAdjacencyTest, LayoutChoosesTheTable) {
  struct Case {
    KeyboardLayout layout;
    char16_t key;
    std::u16string expected;
  };
  // Upper-case keys appear beside lower-case ones, because a lookup must fold the key before it
  // indexes the table.
  const Case cases[] = {
      {KeyboardLayout::Qwerty, u'q', u"w"},     {KeyboardLayout::Qwerty, u'Q', u"w"},
      {KeyboardLayout::Dvorak, u'g', u"fc"},    {KeyboardLayout::Colemak27, u'k', u"bm"},
      {KeyboardLayout::Workman, u'a', u"s"},    {KeyboardLayout::Key17_2, u'g', u"fh"},
      {KeyboardLayout::Qwerty31, u'k', u"jl"},  {KeyboardLayout::QwertyMac, u'P', u"o"},
      {KeyboardLayout::Qwerty, u'\u212A', u"jl"},  // Kelvin sign lower-cases to k
  };
  for (const Case& c : cases) {
    // The key is printed as a number, since the Kelvin sign does not fit in a char.
    EXPECT_EQ(adjacent(c.key, c.layout), c.expected)
        << keyboardLayoutName(c.layout) << " " << static_cast<int>(c.key);
  }
  // Workman and the other QWERTY-family layouts share the QWERTY table.
  for (KeyboardLayout layout : allKeyboardLayouts()) {
    if (layout == KeyboardLayout::Dvorak || layout == KeyboardLayout::Colemak ||
        layout == KeyboardLayout::Colemak27) {
      continue;
    }
    // Compares addresses rather than contents, so an equal list held in another table would fail.
    // Slot 0 belongs to the letter a.
    EXPECT_EQ(&KeyboardAdjacency::shared().getAdjacent(u'a', layout),
              &KeyboardAdjacency::shared().qwertyAdjacency()[0]);
  }
}

TEST(KeyboardAdjacencyTest, NonLettersHaveNoNeighbours) {
  for (KeyboardLayout layout : allKeyboardLayouts()) {
    // Has units below a, such as the digit and zero, and units above z, such as é, so both bounds
    // of the range check are tried.
    for (char16_t c : {u'\'', u'5', u' ', u';', u'中', u'\u00e9', char16_t{0}}) {
      EXPECT_TRUE(adjacent(c, layout).empty()) << static_cast<int>(c);
    }
  }
}

TEST(KeyboardAdjacencyTest, AreAdjacent) {
  const auto& adj = KeyboardAdjacency::shared();
  EXPECT_FALSE(adj.areAdjacent(u'q', u'a', KeyboardLayout::Qwerty));  // different rows
  EXPECT_TRUE(adj.areAdjacent(u'p', u'o', KeyboardLayout::Qwerty));
  // On Dvorak p starts the top row beside y, while o is in the home row.
  EXPECT_FALSE(adj.areAdjacent(u'p', u'o', KeyboardLayout::Dvorak));
  EXPECT_FALSE(adj.areAdjacent(u'a', u'a', KeyboardLayout::Qwerty));
  // Both arguments are upper case, so this fails unless each of them is folded.
  EXPECT_TRUE(adj.areAdjacent(u'W', u'Q', KeyboardLayout::Qwerty));
}

TEST(KeyboardAdjacencyTest, RowEndsHaveOneNeighbour) {
  struct Case {
    KeyboardLayout layout;
    // The first and last letter of each row, top row first.
    std::u16string ends;
  };
  for (const Case& c : {Case{KeyboardLayout::Qwerty, u"qpalzm"}, Case{KeyboardLayout::Dvorak, u"plasqz"},
                        Case{KeyboardLayout::Colemak, u"qyaozm"}}) {
    for (char16_t key : c.ends) EXPECT_EQ(adjacent(key, c.layout).size(), 1u) << static_cast<char>(key);
  }
}

}  // namespace
}  // namespace zanvo
