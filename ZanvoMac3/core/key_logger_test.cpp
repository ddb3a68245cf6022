/*
 * Drives the logger with a settable clock against the real database class, in a data folder made
 * for the test. Each case adds counts, moves the clock and flushes, then compares what the
 * database holds for a day with what is still pending. The last case runs additions and flushes on
 * two threads at once.
 */
#include "ZanvoMac3/core/key_logger.h"

#include <ctime>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "ZanvoMac3/core/core_test_support.h"

namespace zanvo {
namespace {

using Time = std::chrono::system_clock::time_point;

// A moment of the local calendar.
Time localTime(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // -1 lets mktime decide whether daylight saving applies, so the hour stays the local one asked
  // for.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

class KeyLoggerTest : public ::testing::Test {
 protected:
  // The engine's reconnection links the data folder's keys.db.
  KeyLoggerTest() {
    config->setKeyLogger(true);
    database.needsReloadDBLink(config);
  }
  // Returned as a prvalue, so the uncopyable logger is built in place. Its clock reads now at each
  // call, which lets a test move time by assignment.
  KeyLogger makeLogger() {
    return KeyLogger(config, database, [this] { return now.load(); });
  }
  int64_t recorded(int year, int month, int day, KeyLoggerType type) {
    // allCount takes day, month, year, the reverse of this helper.
    return database.allCount(day, month, year, type);
  }

  testing::CoreHome home;
  std::shared_ptr<ConfigManager> config = home.makeConfig();
  ZEDatabase& database = ZEDatabase::shared();
  // Atomic because a background flush reads the clock on a pool thread.
  std::atomic<Time> now{localTime(2024, 3, 5, 10, 0)};
};

TEST_F(KeyLoggerTest, CountsLandUnderTheDayThePeriodBegan) {
  KeyLogger logger = makeLogger();
  for (int i = 0; i < 10; ++i) logger.add(1, KeyLoggerType::KEY);
  logger.add(3, KeyLoggerType::CHAR);
  now = localTime(2024, 3, 6, 0, 30);  // typing went on past midnight
  logger.flush();
  EXPECT_TRUE(std::filesystem::exists(home.dataFile("keys.db")));
  EXPECT_EQ(recorded(2024, 3, 5, KeyLoggerType::KEY), 10);
  EXPECT_EQ(recorded(2024, 3, 5, KeyLoggerType::CHAR), 3);
  EXPECT_EQ(recorded(2024, 3, 6, KeyLoggerType::KEY), 0);
  EXPECT_EQ(logger.pendingKeys(), 0);
  EXPECT_EQ(logger.pendingCharacters(), 0);
  EXPECT_EQ(logger.currentDate(), now.load());

  // The next period began at that flush.
  logger.add(2, KeyLoggerType::KEY);
  // get() waits for the pool, so the record is there to read; the 10 earlier keys and these 2 make
  // the 12 below.
  logger.flushInBackground().get();
  EXPECT_EQ(recorded(2024, 3, 6, KeyLoggerType::KEY), 2);
  EXPECT_EQ(database.allCount(KeyLoggerType::KEY), 12);
}

TEST_F(KeyLoggerTest, AFlushWithoutCountsOnlyStartsANewPeriod) {
  KeyLogger logger = makeLogger();
  now = localTime(2024, 3, 7, 9, 0);
  logger.flush();
  EXPECT_EQ(database.allCount(KeyLoggerType::KEY) + database.allCount(KeyLoggerType::CHAR), 0);
  EXPECT_EQ(logger.currentDate(), now.load());
}

TEST_F(KeyLoggerTest, OffCountsAndRecordsNothing) {
  config->setKeyLogger(false);
  KeyLogger logger = makeLogger();
  const Time began = logger.currentDate();
  logger.add(5, KeyLoggerType::KEY);
  EXPECT_EQ(logger.pendingKeys(), 0);

  config->setKeyLogger(true);
  logger.add(5, KeyLoggerType::KEY);
  // Switched off with 5 keys pending: flush returns before it takes the counts or reads the clock.
  config->setKeyLogger(false);
  now = localTime(2024, 3, 8, 9, 0);
  logger.flush();
  EXPECT_EQ(logger.pendingKeys(), 5) << "off, a flush leaves the counts";
  EXPECT_EQ(logger.currentDate(), began) << "and the period";
  EXPECT_EQ(database.allCount(KeyLoggerType::KEY), 0);
}

TEST_F(KeyLoggerTest, ACountBeyond32BitsGoesInSeveralAdditions) {
  KeyLogger logger = makeLogger();
  const int64_t count = int64_t{5'000'000'000};
  logger.add(count, KeyLoggerType::CHAR);
  logger.flush();
  // The parts must add up again to a total that itself needs 64 bits.
  EXPECT_EQ(recorded(2024, 3, 5, KeyLoggerType::CHAR), count);
}

TEST_F(KeyLoggerTest, AdditionsRacingFlushesAreRecordedOnce) {
  KeyLogger logger = makeLogger();
  constexpr int kKeys = 20000;
  std::atomic<bool> typing{true};
  std::thread typist([&] {
    for (int i = 0; i < kKeys; ++i) logger.add(1, KeyLoggerType::KEY);
    typing = false;
  });
  int flushes = 0;
  while (typing) {
    logger.flush();
    ++flushes;
  }
  typist.join();
  // The loop can end with additions made after its last flush; with the typist joined, this one
  // takes the remainder.
  logger.flush();
  EXPECT_EQ(database.allCount(KeyLoggerType::KEY), kKeys) << "after " << flushes << " flushes";
}

}  // namespace
}  // namespace zanvo
