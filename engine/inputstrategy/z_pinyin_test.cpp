/*
 * Runs the z-key lookup on a fixture database and a small table of characters by pinyin, checking
 * which buffers trigger it, what a single syllable adds to the words, and that the database's
 * records stay unmarked.
 */
#include <gtest/gtest.h>

#include "engine/inputstrategy/base.h"
#include "engine/testing/strategy_fixture.h"

namespace zanvo {
namespace {

using testing::texts;
using testing::words;
using testing::writePy2hz;
using Chars = std::vector<std::string>;

class ZPinyinTest : public testing::StrategyTest {
 protected:
  // The second list given to words() is the split pinyin; its length decides whether single
  // characters are added.
  ZPinyinTest() {
    config->zFullSpell_ = true;
    writePy2hz(folders, {{"zhong", "中种"}, {"zong", "总宗纵"}, {"zhong-f", "中種"}, {"guo", "国"}});
    db->wordsByCode["hong"] = words({"红", "洪"}, {"hong"});
    db->wordsByCode["zhong"] = words({"中", "钟"}, {"zhong"});
    db->wordsByCode["zhongguo"] = words({"中国"}, {"zhong", "guo"});
    db->wordsByCode["xx"] = words({"某"}, {});
  }

  CodeTableList lookUp(const std::string& buffer) { return make()->processZPinyinResult(buffer, *config, *db); }
};

TEST_F(ZPinyinTest, OnlyForALowerCaseZAndMore) {
  EXPECT_TRUE(lookUp("z").empty());
  EXPECT_TRUE(lookUp("Zzhong").empty());
  EXPECT_TRUE(lookUp("azhong").empty());
  config->zFullSpell_ = false;
  EXPECT_TRUE(lookUp("zzhong").empty());
  // The switch and buffer tests come before the query, so none of these four lookups reaches the
  // database.
  EXPECT_EQ(db->count("getWordsFromDB"), 0);
}

TEST_F(ZPinyinTest, OneSyllableAddsItsCharactersAndFuzzyVariants) {
  // This makes zong a variant of zhong: 中种 and 总宗纵 are taken in turn, and 纵 comes last once zhong
  // has run out.
  config->z2zh_ = true;
  const CodeTableList result = lookUp("zzhong");
  EXPECT_TRUE(db->called("getWordsFromDB(zhong,true,false,0)"));
  // Words, then zhong and zong interleaved.
  EXPECT_EQ(texts(result), (Chars{"中", "钟", "中", "总", "种", "宗", "纵"}));
  for (const auto& ct : result) EXPECT_TRUE(ct->from.contains(FromType::ZPINYIN)) << ct->table;
  // Two words plus five characters; 中 is in both groups and is kept twice.
  EXPECT_TRUE(db->called("getCodeFromTable(7)"));
}

TEST_F(ZPinyinTest, TraditionalCharacters) {
  config->s2t_ = true;
  EXPECT_EQ(texts(lookUp("zzhong")), (Chars{"中", "钟", "中", "種"}));
}

TEST_F(ZPinyinTest, SeveralSyllablesGiveWordsOnly) {
  // zhong and guo both have characters on file, yet two syllables add none.
  EXPECT_EQ(texts(lookUp("zzhongguo")), (Chars{"中国"}));
}

TEST_F(ZPinyinTest, NoSplitGivesNothingEvenWithWords) { EXPECT_TRUE(lookUp("zxx").empty()); }

TEST_F(ZPinyinTest, CodesFromTheMainTableAndNoMarkOnTheDatabaseRecords) {
  db->codeOfText = {{"红", "xa"}};
  // The leading z is cut off, so this buffer looks up hong.
  const CodeTableList result = lookUp("zhong");
  ASSERT_FALSE(result.empty());
  EXPECT_EQ(result[0]->code, "xa");
  // The database's own records were copied before marking.
  const CodeTablePtr& stored = db->wordsByCode["hong"].candidates[0];
  EXPECT_TRUE(stored->from.empty());
  EXPECT_EQ(stored->code, "");
}

}  // namespace
}  // namespace zanvo
