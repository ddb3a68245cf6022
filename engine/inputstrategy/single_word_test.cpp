/*
 * Checks how single characters are picked for the first pinyin position and how several candidate
 * lists are merged. The fixture writes a small pinyin-to-character map, and its helper builds a
 * strategy, runs one lookup and reduces the records to their texts. Tests that look at a record's
 * code call the strategy directly instead. Config changes have to come before the strategy call
 * they are meant to affect.
 */
#include <gtest/gtest.h>

#include "engine/inputstrategy/base.h"
#include "engine/testing/strategy_fixture.h"

namespace zanvo {
namespace {

using testing::records;
using testing::texts;
using testing::writePy2hz;
using Chars = std::vector<std::string>;

class SingleWordTest : public testing::StrategyTest {
 protected:
  SingleWordTest() {
    writePy2hz(folders, {{"zhong", "中重种"},
                         {"zong", "总宗纵钟踪"},
                         {"guo", "国过"},
                         {"z", "在之"},
                         {"z-f", "在之"},
                         {"ni-f", "妳你"},
                         {"ni", "你尼"},
                         {"bmp", "𠀀𠀁"}});
  }

  // The list is taken by value and stands for candidates found earlier; the result holds those as
  // well as the new ones.
  Chars singles(const PyStringList& fuzzed, bool smallSized = false, bool override = false,
                const std::string& buffer = "zhong", CodeTableList list = {}) {
    auto s = make();
    s->processingSingleWord(fuzzed, list, smallSized, override, buffer);
    return texts(list);
  }
};

// The second position, guo, adds nothing. Once the three characters of zhong are used up, zong
// supplies the rest alone.
TEST_F(SingleWordTest, VariantsOfTheFirstPositionInterleave) {
  EXPECT_EQ(singles({{"zhong", "zong"}, {"guo"}}), (Chars{"中", "总", "重", "宗", "种", "纵", "钟", "踪"}));
}

TEST_F(SingleWordTest, RecordsCarryTheVariantAsCode) {
  auto s = make();
  CodeTableList list;
  s->processingSingleWord({{"zong", "zhong"}}, list, false, false, "zong");
  // Three characters from zhong and five from zong; the assertion stops the test before the
  // indexing below could run past the end.
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0]->code, "zong");
  EXPECT_EQ(list[1]->code, "zhong");
  EXPECT_TRUE(list[0]->from.empty());
}

TEST_F(SingleWordTest, TraditionalEntriesAndTheFallback) {
  config->s2t_ = true;
  // The two ni entries differ in content, so the result shows which one was read.
  EXPECT_EQ(singles({{"ni"}}, false, false, "ni"), (Chars{"妳", "你"}));
  // No "zhong-f": no retry with the plain entry; the fallback takes the
  // first letter's traditional entry.
  EXPECT_EQ(singles({{"zhong"}}), (Chars{"在", "之"}));
}

TEST_F(SingleWordTest, FallbackUsesTheFirstLetter) {
  auto s = make();
  CodeTableList list;
  // The map has no zh entry, so the variant loop yields nothing and the first letter decides.
  s->processingSingleWord({{"zh"}}, list, false, false, "zh");
  ASSERT_EQ(texts(list), (Chars{"在", "之"}));
  EXPECT_EQ(list[0]->code, "z");
  // Not when the list already held candidates.
  EXPECT_EQ(singles({{"zh"}}, false, false, "zh", records({"x"})), (Chars{"x"}));
  // Not when the first letter has no entry.
  EXPECT_TRUE(singles({{"qq"}}, false, false, "qq").empty());
}

TEST_F(SingleWordTest, SmallSizedKeepsFifteenPerVariant) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "字";
  writePy2hz(folders, {{"zi", forty}});
  EXPECT_EQ(singles({{"zi"}}, true).size(), 15u);
  EXPECT_EQ(singles({{"zi"}}, false).size(), 40u);
}

// The default buffer starts with z, which has an entry, so an empty result shows that the fallback
// was not reached either.
TEST_F(SingleWordTest, NothingWhenSwitchedOffOrEmpty) {
  EXPECT_TRUE(singles({{"zhong"}}, false, /*override=*/true).empty());
  EXPECT_TRUE(singles({}).empty());
  config->disableDatabase_ = true;
  EXPECT_TRUE(singles({{"zhong"}}).empty());
}

TEST_F(SingleWordTest, CharactersOutsideTheBasicPlaneStayWhole) {
  EXPECT_EQ(singles({{"bmp"}}), (Chars{"𠀀", "𠀁"}));
}

TEST(MashUpResultsTest, RoundRobin) {
  const CodeTableList one = records({"a", "b"});
  EXPECT_TRUE(Base::mashUpResults({}).empty());
  EXPECT_EQ(Base::mashUpResults({one}), one);
  EXPECT_EQ(texts(Base::mashUpResults({one, records({}), records({"1", "2", "3"})})),
            (Chars{"a", "1", "b", "2", "3"}));
}

}  // namespace
}  // namespace zanvo
