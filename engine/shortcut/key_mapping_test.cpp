/*
 * Checks that the shared mapping is one object with 26 letters, and that lookups add the swipe
 * suffix or return nothing.
 */
#include "engine/shortcut/key_mapping.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

TEST(KeyMappingTest, LetterTags) {
  const KeyMapping& mapping = KeyMapping::shared();
  // Compares addresses, so an equal copy would not pass.
  EXPECT_EQ(&mapping, &KeyMapping::shared());
  EXPECT_EQ(mapping.getKeyMap().size(), 26u);
  EXPECT_EQ(&mapping.getKeyMap(), &mapping.KeyToLetter);
  EXPECT_EQ(mapping.getKeyMap().at(112), "m");
  EXPECT_EQ(KeyMapping::SWIPE_DOWN_SUFFIX, "\u21E3");

  struct Case {
    int32_t tag;
    bool isDown;
    std::optional<std::string> want;
  };
  // Tags 99 and 126 lie just outside the range, so an off-by-one at either end shows.
  const Case cases[] = {
      {100, false, "a"},          {100, true, "a\u21E3"},   {125, false, "z"},
      {125, true, "z⇣"},          {99, true, std::nullopt}, {99, false, std::nullopt},
      {126, false, std::nullopt}, {0, false, std::nullopt}, {-100, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapping.getShortcutKey(c.tag, c.isDown), c.want) << c.tag << " " << c.isDown;
  }
}

}  // namespace
}  // namespace zanvo
