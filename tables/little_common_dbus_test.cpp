// Table work heard by another process over a real session bus. CTest
// runs this program under dbus-run-session. The test process plays the
// settings program; a second copy of itself, started with --input-method,
// receives the commands through the real receiver and reports each back.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <gtest/gtest.h>

#include "config/setting_config_manager.h"
#include "config/testing/reporting_input_method.h"
#include "platform/dbus_command_bus.h"
#include "platform/testing/ends_with_test.h"
#include "platform/testing/event_loop.h"
#include "tables/extended_database_manager.h"
#include "tables/little_common.h"
#include "tables/qt_main_thread.h"
#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

using zanvo::testing::runLoopUntil;
const std::string kCommands(kInputMethodChannel);
const std::string kReplies(kSettingsReplyChannel);
const std::string kSeen = zanvo::testing::kTestSeenChannel;

TEST(LittleCommonDBusTest, TheInputMethodHearsAReloadInOrder) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  DBusCommandBus bus(QDBusConnection::sessionBus());
  ASSERT_TRUE(bus.isConnected());
  bool answered = false;
  std::vector<std::string> seen;
  bus.subscribe(kReplies, [&](const BusMessage& m) { answered = answered || m.object == "pong"; });
  bus.subscribe(kSeen, [&](const BusMessage& m) { seen.push_back(m.object); });

  QProcess inputMethod;
  inputMethod.setProcessChannelMode(QProcess::ForwardedChannels);
  zanvo::testing::endWithTest(inputMethod);
  inputMethod.start(QCoreApplication::applicationFilePath(), {"--input-method"});
  ASSERT_TRUE(inputMethod.waitForStarted());

  testing::ScratchDir dir;
  PlatformPaths paths{dir.file("data"), dir.file("Documents")};
  const std::filesystem::path documents = std::filesystem::path(paths.documentsDir) / "赞沃输入法";
  std::filesystem::create_directories(documents);
  testing::writeFile(documents / "mine.txt", "甲\ta\n乙\tb\n丙\tc\n");
  setting::ConfigManager config(paths, bus);

  // Commands sent before the other side listens are lost: ping until it answers.
  ASSERT_TRUE(runLoopUntil([&] {
    if (!answered) config.sender().post(SettingsCommand::ping);
    return answered;
  }));
  seen.clear();

  QtMainThread main;
  LittleCommon common(config, config.sender(), main);
  testing::FakeSheet sheet;
  std::optional<bool> result;
  common.reloadMainCodeTable("mine", sheet, true, [&](bool ok) { result = ok; });
  const std::vector<std::string> expected = {"okToUse:false",     "closeDatabase",     "configNeedsReload",
                                             "configNeedsReload", "needsReloadDBLink", "okToUse:true"};
  ASSERT_TRUE(runLoopUntil([&] { return result.has_value() && seen.size() >= expected.size(); }))
      << "seen " << seen.size();
  EXPECT_EQ(result, true);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(config.codeTableName(), "mine");
  EXPECT_EQ(testing::codeTableRows(paths.dataFolder() + "mainCodeTable.database").size(), 3u);

  bus.post({kCommands, "quit-test", {}});
  ASSERT_TRUE(inputMethod.waitForFinished(zanvo::testing::kWaitLimitMs));
  EXPECT_EQ(inputMethod.exitCode(), 0);
}

// An extended word list imported on a worker thread, as the pane runs it:
// the words still leave from the main thread, in complete brackets.
TEST(ExtendedDBusTest, TheInputMethodHearsAnImportInOrder) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  DBusCommandBus bus(QDBusConnection::sessionBus());
  ASSERT_TRUE(bus.isConnected());
  bool answered = false;
  std::vector<std::string> seen;
  bus.subscribe(kReplies, [&](const BusMessage& m) { answered = answered || m.object == "pong"; });
  bus.subscribe(kSeen, [&](const BusMessage& m) { seen.push_back(m.object); });

  QProcess inputMethod;
  inputMethod.setProcessChannelMode(QProcess::ForwardedChannels);
  zanvo::testing::endWithTest(inputMethod);
  inputMethod.start(QCoreApplication::applicationFilePath(), {"--input-method"});
  ASSERT_TRUE(inputMethod.waitForStarted());

  testing::ScratchDir dir;
  PlatformPaths paths{dir.file("data"), dir.file("Documents")};
  const std::filesystem::path lists = std::filesystem::path(paths.documentsDir) / "赞沃输入法" / "Extended";
  std::filesystem::create_directories(lists);
  testing::writeFile(lists / "mine.txt", "你好\tni'hao\n世界\tshi'jie\n");
  setting::ConfigManager config(paths, bus);
  ASSERT_TRUE(runLoopUntil([&] {
    if (!answered) config.sender().post(SettingsCommand::ping);
    return answered;
  }));
  seen.clear();

  QtMainThread main;
  ExtendedDatabaseManager manager(config, config.sender(), main);
  testing::FakeSheet sheet;
  std::optional<bool> result;
  std::thread worker([&] { importDownloadedExtendedTable(manager, "mine", sheet, [&](bool ok) { result = ok; }); });
  const std::vector<std::string> bracket = {"okToUse:false", "closeDatabase", "okToUse:true", "needsReloadDBLink"};
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), bracket.begin(), bracket.end());
  ASSERT_TRUE(runLoopUntil([&] { return result.has_value() && seen.size() >= expected.size(); })) << "seen " << seen.size();
  worker.join();
  EXPECT_EQ(result, true);
  EXPECT_EQ(seen, expected) << "construction, the list lookup, the import";
  EXPECT_EQ(sheet.dismissed, 1);
  EXPECT_EQ(manager.findList("mine")->rowCount, 2);

  bus.post({kCommands, "quit-test", {}});
  ASSERT_TRUE(inputMethod.waitForFinished(zanvo::testing::kWaitLimitMs));
  EXPECT_EQ(inputMethod.exitCode(), 0);
}

}  // namespace
}  // namespace zanvo::tables

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "--input-method") return zanvo::testing::runReportingInputMethod();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
