/*
 * Tests the two result types, then the keyboard layout lookups and the global constants. The
 * result tests cover conversion, equality, hash and text form. The layout test pins each value to
 * its position, and the last test fixes literal file names and mode numbers so that an accidental
 * change is noticed.
 */
#include "engine/constant/engine_result.h"

#include <gtest/gtest.h>

#include "engine/constant/global.h"
#include "engine/constant/keyboard_layout.h"

namespace zanvo {
namespace {

TEST(EngineResultTest, ToEngineResultCTMakesOneBareRecordPerText) {
  EngineResult r{{"a", "a", "b"}, {"ni", "hao"}, {"你好"}};
  EngineResultCT ct = r.toEngineResultCT();
  ASSERT_EQ(ct.candidates.size(), 3u);
  // The dereferenced records are equal by their text, while the pointers on the next line differ:
  // the duplicate "a" gets a record of its own.
  EXPECT_EQ(*ct.candidates[0], *ct.candidates[1]);
  EXPECT_NE(ct.candidates[0], ct.candidates[1]) << "distinct records";
  for (const auto& c : ct.candidates) {
    EXPECT_EQ(c->code, "");
    EXPECT_EQ(c->weight, 0);
    EXPECT_TRUE(c->from.empty());
    EXPECT_FALSE(c->panelTable.has_value());
  }
  EXPECT_EQ(ct.splitPinyin, r.splitPinyin);
  EXPECT_EQ(ct.wordPath, r.wordPath);

  // The other two lists must be carried over even when there are no candidates.
  EngineResultCT empty = EngineResult{{}, {"x"}, {"y"}}.toEngineResultCT();
  EXPECT_TRUE(empty.candidates.empty());
  EXPECT_EQ(empty.splitPinyin, std::vector<std::string>{"x"});
}

TEST(EngineResultTest, EqualityHashAndText) {
  EngineResult a{{"你好", "拟好"}, {"ni", "hao"}, {"你好"}};
  EngineResult b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  // The same candidates in another order make a different result, since lists compare position by
  // position.
  EngineResult swapped{{"拟好", "你好"}, {"ni", "hao"}, {"你好"}};
  EXPECT_NE(a, swapped);
  EXPECT_EQ(a.toString(), "EngineResult(candidates=[你好, 拟好], splitPinyin=[ni, hao], wordPath=[你好])");

  // Code, weight and sources differ between these two, but the shared table text makes the results
  // equal, and their hashes must follow.
  EngineResultCT x{{makeCodeTable("ni", "你", 1, false, {FromType::USER})}, {"ni"}, {}};
  EngineResultCT y{{makeCodeTable("nii", "你", 7, false, {})}, {"ni"}, {}};
  EXPECT_EQ(x, y);
  EXPECT_EQ(x.hashCode(), y.hashCode());
  EXPECT_EQ(EngineResultCT{}.toString(), "EngineResultCT(candidates=[], splitPinyin=[], wordPath=[])");
}

TEST(KeyboardLayoutTest, ValuesArePositions) {
  ASSERT_EQ(allKeyboardLayouts().size(), 14u);
  for (size_t i = 0; i < allKeyboardLayouts().size(); ++i) {
    EXPECT_EQ(value(allKeyboardLayouts()[i]), static_cast<int32_t>(i));
  }
  EXPECT_EQ(keyboardLayoutFromValue(0), KeyboardLayout::Qwerty);
  EXPECT_EQ(keyboardLayoutFromValue(12), KeyboardLayout::Key17_2);
  EXPECT_EQ(keyboardLayoutFromValue(13), KeyboardLayout::Qwerty31);
  // 13 is the last valid value, so 14 and -1 check both ends of the range.
  EXPECT_EQ(keyboardLayoutFromValue(14), std::nullopt);
  EXPECT_EQ(keyboardLayoutFromValue(-1), std::nullopt);
  EXPECT_EQ(keyboardLayoutName(KeyboardLayout::Key17_2), "Key17_2");
}

TEST(GlobalTest, FileNamesAndAssistModes) {
  EXPECT_EQ(Global::kUserDBName, "user.db");
  EXPECT_EQ(Global::kCodeTableDBName, "mainCodeTable.database");
  EXPECT_EQ(Global::kCustomCodeTableDBName, "custom.db");
  EXPECT_EQ(Global::kAssistModeAny, 0);
  EXPECT_EQ(Global::kAssistModeFist, 1);
  EXPECT_EQ(Global::kAssistModeLast, 2);
}

}  // namespace
}  // namespace zanvo
