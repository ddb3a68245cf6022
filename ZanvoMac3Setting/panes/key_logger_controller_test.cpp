#include "ZanvoMac3Setting/panes/key_logger_controller.h"

#include <ctime>

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "tables/sqlite_db.h"

namespace zanvo::setting {
namespace {

using testing::SettingFixture;
using Fields = std::array<QString, 6>;

// Noon of a local calendar day.
std::chrono::system_clock::time_point localNoon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

class KeyLoggerControllerTest : public ::testing::Test, protected SettingFixture {
 protected:
  KeyLoggerControllerTest() {
    manager.open();
    manager.keyCountTotal(false);  // makes keys.db with both tables
    tables::SqliteDb keys(dataFile("keys.db").string(), tables::SqliteDb::Mode::readWrite);
    // year, month, day, count
    for (const char* row : {"(2025, 2, 28, 1)", "(2025, 3, 1, 10)", "(2025, 3, 30, 100)", "(2025, 3, 31, 1000)",
                            "(2025, 4, 1, 10000)", "(2024, 12, 31, 100000)"}) {
      EXPECT_TRUE(keys.exec(std::string("INSERT INTO Key VALUES ") + row)) << keys.error();
    }
    EXPECT_TRUE(keys.exec("INSERT INTO Char VALUES (2025, 3, 31, 7)")) << keys.error();
  }

  Fields shown(const KeyLoggerController& sheet) const {
    Fields fields;
    for (int i = 0; i < 6; ++i) fields[i] = sheet.field(i)->text();
    return fields;
  }

  tables::ModelManager manager{paths.dataFolder(), config.sender()};
};

TEST_F(KeyLoggerControllerTest, CountsOfTheDayMonthAndYearAroundTheClock) {
  struct Case {
    const char* what;
    std::chrono::system_clock::time_point now;
    Fields keys;
  };
  const Case cases[] = {
      // 30 days before 31 March is 1 March: l3 and l4 are one month.
      {"31 March", localNoon(2025, 3, 31), {"1000", "100", "1110", "1110", "11111", "111111"}},
      // On the first of a month yesterday and thirty days ago are in the month before.
      {"1 April", localNoon(2025, 4, 1), {"10000", "1000", "10000", "1110", "11111", "111111"}},
      {"1 January", localNoon(2025, 1, 1), {"0", "100000", "0", "100000", "11111", "111111"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyLoggerController sheet(manager, [&] { return c.now; });
    EXPECT_EQ(sheet.kind(), KeyLoggerController::Kind::keys) << "keys show first";
    EXPECT_EQ(shown(sheet), c.keys);
  }

  KeyLoggerController sheet(manager, [] { return localNoon(2025, 3, 31); });
  bus.clearPosted();
  sheet.changeType(1);
  EXPECT_EQ(shown(sheet), (Fields{"7", "0", "7", "7", "7", "7"}));
  EXPECT_EQ(count("closeDatabase"), 6u) << "every count is one handshake";
  sheet.changeType(0);
  EXPECT_EQ(sheet.kind(), KeyLoggerController::Kind::keys);

  sheet.changeType(1);
  sheet.reset();
  EXPECT_EQ(sheet.kind(), KeyLoggerController::Kind::keys) << "a reset shows keys";
  EXPECT_EQ(shown(sheet), (Fields{"0", "0", "0", "0", "0", "0"}));
  sheet.changeType(1);
  EXPECT_EQ(shown(sheet), (Fields{"0", "0", "0", "0", "0", "0"}));
}

// The segments as a screen reader's Toggle checks them, without a click.
TEST_F(KeyLoggerControllerTest, AToggledSegmentShowsItsKind) {
  KeyLoggerController sheet(manager, [] { return localNoon(2025, 3, 31); });
  auto segment = [&](const char* title) -> QAbstractButton* {
    for (QAbstractButton* b : sheet.findChildren<QAbstractButton*>()) {
      if (b->text() == QString::fromUtf8(title)) return b;
    }
    return nullptr;
  };
  ASSERT_NE(segment("上屏字数"), nullptr);
  segment("上屏字数")->toggle();
  EXPECT_EQ(sheet.kind(), KeyLoggerController::Kind::characters);
  EXPECT_EQ(shown(sheet), (Fields{"7", "0", "7", "7", "7", "7"}));
  segment("按键数")->toggle();
  EXPECT_EQ(sheet.kind(), KeyLoggerController::Kind::keys);
}

}  // namespace
}  // namespace zanvo::setting
