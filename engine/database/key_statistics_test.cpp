#include <gtest/gtest.h>

#include <thread>

#include "engine/database/ze_database.h"
#include "engine/testing/database_test_base.h"

namespace zanvo {
namespace {

using testing::queryRows;
using testing::Rows;
using testing::runSql;

class KeyStatisticsTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    db.setKeyLoggerDBQueue(ZEDatabase::getDatabase("keys.db", false, false));
  }

  Rows rows(const char* table) {
    return queryRows(
        folders.dataFile("keys.db"),
        std::string("SELECT year, month, day, count FROM \"") + table + "\" ORDER BY rowid");
  }
};

TEST_F(KeyStatisticsTest, DaysAddUpPerTable) {
  EXPECT_EQ(db.allCount(KeyLoggerType::KEY), 0);
  ASSERT_TRUE(db.addCount(3, KeyLoggerType::KEY, 2024, 3, 9));
  ASSERT_TRUE(db.addCount(4, KeyLoggerType::KEY, 2024, 3, 10));
  EXPECT_EQ(db.allCount(KeyLoggerType::KEY), 7);
  EXPECT_EQ(db.allCount(2024, KeyLoggerType::KEY), 7);
  EXPECT_EQ(db.allCount(3, 2024, KeyLoggerType::KEY), 7);
  EXPECT_EQ(db.allCount(10, 3, 2024, KeyLoggerType::KEY), 4);
  EXPECT_EQ(db.allCount(4, 2024, KeyLoggerType::KEY), 0);
  for (int64_t sum :
       {db.allCount(KeyLoggerType::CHAR), db.allCount(2024, KeyLoggerType::CHAR),
        db.allCount(3, 2024, KeyLoggerType::CHAR), db.allCount(10, 3, 2024, KeyLoggerType::CHAR)}) {
    EXPECT_EQ(sum, 0);
  }
}

TEST_F(KeyStatisticsTest, OneRowPerDay) {
  ASSERT_TRUE(db.addCount(0, KeyLoggerType::CHAR, 2024, 1, 1));  // a first 0 still makes the row
  ASSERT_TRUE(db.addCount(5, KeyLoggerType::CHAR, 2024, 1, 1));
  ASSERT_TRUE(db.addCount(0, KeyLoggerType::CHAR, 2024, 1, 1));
  ASSERT_TRUE(db.addCount(-2, KeyLoggerType::CHAR, 2024, 1, 1));
  EXPECT_EQ(rows("Char"), (Rows{{"2024", "1", "1", "3"}}));

  // Two rows of one day (another writer's) both grow.
  runSql(folders.dataFile("keys.db"), {"INSERT INTO \"Char\" VALUES (2024, 1, 1, 1)"});
  ASSERT_TRUE(db.addCount(2, KeyLoggerType::CHAR, 2024, 1, 1));
  EXPECT_EQ(db.allCount(1, 1, 2024, KeyLoggerType::CHAR), 8);
}

TEST_F(KeyStatisticsTest, CountsFromSeveralThreadsAreAllKept) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 25; ++i) EXPECT_TRUE(db.addCount(1, KeyLoggerType::KEY, 2024, 5, 1));
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(rows("Key"), (Rows{{"2024", "5", "1", "100"}}));
}

TEST_F(KeyStatisticsTest, WithoutALinkNothingIsCounted) {
  db.setKeyLoggerDBQueue(nullptr);
  EXPECT_FALSE(db.addCount(3, KeyLoggerType::KEY, 2024, 3, 9));
  EXPECT_EQ(db.allCount(KeyLoggerType::KEY), 0);
  EXPECT_EQ(db.allCount(9, 3, 2024, KeyLoggerType::KEY), 0);
}

}  // namespace
}  // namespace zanvo
