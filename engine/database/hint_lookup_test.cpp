#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/database/ze_database.h"
#include "engine/testing/database_test_base.h"

namespace zanvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::runSql;

class HintLookupTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    runSql(folders.resourceFile("smartHint.db"),
           {"CREATE TABLE Hint (key TEXT, value TEXT)",
            "INSERT INTO Hint VALUES ('ok', '好的|没问题|行'), ('gap', 'a||b'), ('blank', ''), "
            "('null', NULL)"});
    runSql(folders.resourceFile("english.db"),
           {"CREATE TABLE Transition (key TEXT, value TEXT)",
            "INSERT INTO Transition VALUES ('good', 'morning|night|luck')"});
    runSql(folders.dataFile("t9.db"),
           {"CREATE TABLE CodeTable (\"Code\" TEXT, \"Table\" TEXT)",
            "INSERT INTO CodeTable VALUES ('64', '你_我'), ('64', '别的'), ('9', NULL)"});
    ASSERT_TRUE(db.needsReloadDBLink(config));
  }
};

TEST_F(HintLookupTest, HintsSplitAtBarsKeepingEmptyPieces) {
  EXPECT_THAT(db.getSmartHint("OK"), ElementsAre("好的", "没问题", "行"));
  EXPECT_THAT(db.getSmartHint("gap"), ElementsAre("a", "", "b"));
  EXPECT_THAT(db.getSmartHint("blank"), ElementsAre(""));
  EXPECT_THAT(db.getSmartHint("null"), IsEmpty());
  EXPECT_THAT(db.getSmartHint("nothing"), IsEmpty());
}

TEST_F(HintLookupTest, EnglishTransitions) {
  auto words = db.getTransitionEn("Good");
  EXPECT_THAT(texts(words), ElementsAre("morning", "night", "luck"));
  EXPECT_EQ(words[0]->code, "");
  EXPECT_EQ(words[0]->weight, 1);
  EXPECT_EQ(words[0]->from, (FromSet{FromType::ENGLISH_THINK}));
  EXPECT_THAT(db.getTransitionEn("bad"), IsEmpty());
}

TEST_F(HintLookupTest, NineKeyWordsFromTheFirstRow) {
  EXPECT_THAT(db.getWordsFromT9Dict("64"), IsEmpty());  // no link until the host sets one
  db.setT9dictQueue(ZEDatabase::getDatabase("t9.db", true, false));
  auto words = db.getWordsFromT9Dict("64");
  EXPECT_THAT(texts(words), ElementsAre("你", "我"));
  EXPECT_EQ(words[1]->code, "64");
  EXPECT_EQ(words[1]->weight, 0);
  EXPECT_EQ(words[1]->from, (FromSet{FromType::MAIN}));
  EXPECT_THAT(db.getWordsFromT9Dict("9"), IsEmpty());
  EXPECT_THAT(db.getWordsFromT9Dict("2"), IsEmpty());
  ASSERT_TRUE(db.needsReloadDBLink(config));
  EXPECT_THAT(db.getWordsFromT9Dict("64"), IsEmpty());
}

}  // namespace
}  // namespace zanvo
