#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/database/ze_database.h"
#include "engine/extension/shash.h"
#include "engine/testing/database_test_base.h"

namespace zanvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::queryRows;
using testing::Rows;
using testing::runSql;

class ThinkTableTest : public testing::DatabaseTest {
 protected:
  void SetUp() override { ASSERT_TRUE(db.needsReloadDBLink(config)); }

  Rows rows() {
    return queryRows(folders.dataFile("think.db"),
                     "SELECT \"from\", \"to\", \"count\" FROM \"Think\" ORDER BY rowid");
  }
};

TEST_F(ThinkTableTest, PairsAreCountedAndRankedByCount) {
  const std::string hash = std::to_string(SHash::hash64("你"));
  ASSERT_TRUE(db.updateThinkDB("你", "好"));
  EXPECT_EQ(rows(), (Rows{{hash, "好", "0"}}));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(db.updateThinkDB("你", "们"));
  ASSERT_TRUE(db.updateThinkDB("你", "好"));
  EXPECT_EQ(rows(), (Rows{{hash, "好", "1"}, {hash, "们", "2"}}));

  auto following = db.think("你");
  EXPECT_THAT(texts(following), ElementsAre("们", "好"));
  EXPECT_EQ(following[0]->code, "");
  EXPECT_EQ(following[0]->weight, 0);
  EXPECT_TRUE(following[0]->from.empty());
  EXPECT_THAT(db.think("他"), IsEmpty());
  EXPECT_TRUE(db.isTransitionInThinkDB(SHash::hash64("你"), "好"));
  EXPECT_FALSE(db.isTransitionInThinkDB(SHash::hash64("他"), "好"));
}

TEST_F(ThinkTableTest, AtMost50FollowingTexts) {
  for (int i = 0; i < 60; ++i) {
    for (int k = 0; k <= i % 3; ++k) ASSERT_TRUE(db.updateThinkDB("前", "后" + std::to_string(i)));
  }
  auto following = db.think("前");
  ASSERT_EQ(following.size(), 50u);
  // All 40 pairs of count 1 or 2 come before those of count 0.
  for (size_t k = 0; k < 40; ++k) EXPECT_NE(std::stoi(following[k]->table.substr(3)) % 3, 0);
}

TEST_F(ThinkTableTest, BlankFollowingTextsAreNeverLearned) {
  for (const char* blank : {"", " ", "\r", "\n", "\u2028"}) {
    ASSERT_TRUE(db.updateThinkDB("你", blank));
  }
  ASSERT_TRUE(db.updateThinkDB("\n", "好"));  // as a preceding text it is fine
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ThinkTableTest, UndoActsOnceOnTheLearnedPair) {
  ASSERT_TRUE(db.updateThinkDB("你", "好"));
  EXPECT_TRUE(db.thinkDBCanRemoveLast());
  ASSERT_TRUE(db.tryRemoveNewThink());
  EXPECT_FALSE(db.thinkDBCanRemoveLast());
  EXPECT_THAT(rows(), IsEmpty());

  // New, then learned again: the undo lowers the count and keeps the row.
  ASSERT_TRUE(db.updateThinkDB("你", "好"));
  ASSERT_TRUE(db.updateThinkDB("你", "好"));
  ASSERT_TRUE(db.tryRemoveNewThink());
  EXPECT_EQ(rows()[0][2], "0");
  // Only updates since the last undo: nothing to undo.
  ASSERT_TRUE(db.updateThinkDB("你", "好"));
  EXPECT_FALSE(db.thinkDBCanRemoveLast());
  ASSERT_TRUE(db.tryRemoveNewThink());
  EXPECT_EQ(rows()[0][2], "1");
}

TEST_F(ThinkTableTest, UndoNeverTouchesAPairItDidNotInsert) {
  ASSERT_TRUE(db.updateThinkDB("你", "好"));
  // Another writer adds a newer pair; the undo still takes only its own.
  runSql(folders.dataFile("think.db"), {"INSERT INTO \"Think\" VALUES (7, '别人', 0)"});
  ASSERT_TRUE(db.tryRemoveNewThink());
  EXPECT_EQ(rows(), (Rows{{"7", "别人", "0"}}));

  // Learning while closed arms nothing, so a later undo deletes nothing.
  db.closeDatabase();
  EXPECT_FALSE(db.updateThinkDB("你", "们"));
  EXPECT_FALSE(db.thinkDBCanRemoveLast());
  ASSERT_TRUE(db.needsReloadDBLink(config));
  ASSERT_TRUE(db.tryRemoveNewThink());
  EXPECT_EQ(rows().size(), 1u);

  // The undo's row, removed and its rowid taken by another pair, is left.
  ASSERT_TRUE(db.updateThinkDB("你", "们"));
  ASSERT_TRUE(db.removeFromThinkDB("们"));
  runSql(folders.dataFile("think.db"), {"INSERT INTO \"Think\" VALUES (8, '又一个', 0)"});
  ASSERT_TRUE(db.tryRemoveNewThink());
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(ThinkTableTest, RemovalTakesTheTextAfterEveryPrecedingText) {
  ASSERT_TRUE(db.updateThinkDB("你", "好"));
  ASSERT_TRUE(db.updateThinkDB("很", "好"));
  ASSERT_TRUE(db.updateThinkDB("你", "们"));
  EXPECT_TRUE(db.isStringInThinkDB("好"));
  ASSERT_TRUE(db.removeFromThinkDB("好"));
  EXPECT_FALSE(db.isStringInThinkDB("好"));
  EXPECT_THAT(texts(db.think("你")), ElementsAre("们"));
  EXPECT_TRUE(db.thinkDBCanRemoveLast());  // removal leaves the undo alone
}

TEST_F(ThinkTableTest, LargeRowidsStayExact) {
  // Beyond 32 bits a narrowed rowid would name another row.
  db.checkThinkTable();
  runSql(folders.dataFile("think.db"), {"INSERT INTO \"Think\" (rowid, \"from\", \"to\", "
                                        "\"count\") VALUES (4294967297, 1, 'x', 0)"});
  EXPECT_EQ(db.getThinkDBRowId(1, "x"), 4294967297);
  ASSERT_TRUE(db.updateThinkDB("你", "好"));
  ASSERT_TRUE(db.tryRemoveNewThink());
  EXPECT_EQ(rows(), (Rows{{"1", "x", "0"}}));
}

}  // namespace
}  // namespace zanvo
