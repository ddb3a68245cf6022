// The factory reset as the program does it, across a real session bus (CTest
// runs this under dbus-run-session): a child settings program resets and
// ends; this process plays the input method and hears its commands.
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/testing/event_loop.h"
#include "config/setting_config_manager.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"
#include "platform/dbus_command_bus.h"
#include "platform/in_process_command_bus.h"
#include "platform/testing/ends_with_test.h"
#include "tables/sqlite_db.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

TEST(FactoryResetDBusTest, TheDefaultsReadBackTheTablesStayAndTheProgramEndsWithZero) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  zanvo::testing::ScratchDir scratch;
  const PlatformPaths paths{scratch.file("data"), scratch.file("Documents")};
  const fs::path data = paths.dataFolder();
  const fs::path documents = fs::path(paths.documentsDir) / "赞沃输入法";
  fs::create_directories(data);
  fs::create_directories(documents / "data");

  // A configuration far from the defaults, with an entry of no key.
  {
    InProcessCommandBus quiet;
    ConfigManager config(paths, quiet);
    config.setQuanPin(false);
    config.setCodeTableVersion(3);
    config.setCodeTableName("五笔86");
    config.setFontSize(24);
    config.setSilenceDict({{"org.gnome.Terminal", "终端"}});
    config.setPuncMapDict({{",", ","}});
    config.saveConfig();
    PlistDict raw = getPlistTool()->readPlistDict((data / "config.plist").string());
    raw["Foo"] = PlistValue("bar");
    getPlistTool()->writePlist((data / "config.plist").string(), PlistValue(raw));
  }
  for (const char* name : {"spScheme.plist", "ClickSound.m4a", "main.database", "main.database-wal",
                           "assist.database", "assist.database-journal", "mainCodeTable.database",
                           "mainCodeTable.database-wal", "mainCodeTable.database-shm", "keys.db"}) {
    zanvo::testing::writeFile(data / name, "x");
  }
  {
    tables::SqliteDb user((data / "user.db").string(), tables::SqliteDb::Mode::readWriteCreate);
    ASSERT_TRUE(user.exec("CREATE TABLE Quanpin (Py TEXT, Word TEXT, Weight double, New BOOL);"
                          "INSERT INTO Quanpin VALUES ('nihao', '你好', 3, 0)"));
  }
  zanvo::testing::writeFile(data / "custom.db", "custom");
  zanvo::testing::writeFile(documents / "data" / "五笔86.txt", "工\ta\n");

  // The input method's ear.
  DBusCommandBus bus(QDBusConnection::sessionBus());
  ASSERT_TRUE(bus.isConnected());
  std::vector<std::string> heard;
  bus.subscribe(std::string(kInputMethodChannel), [&heard](const BusMessage& m) {
    std::string word = m.object;
    if (word == "okToUse") word += m.userInfo.at("okToUse").boolean().value() ? "(true)" : "(false)";
    heard.push_back(word);
  });

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", QString::fromStdString(paths.dataHome));
  env.insert("XDG_DOCUMENTS_DIR", QString::fromStdString(paths.documentsDir));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(scratch.file("config")));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  zanvo::testing::endWithTest(child);
  child.start(ZANVO_FACTORY_RESET_HELPER, {});
  ASSERT_TRUE(child.waitForStarted());
  ASSERT_TRUE(zanvo::testing::runLoopUntil([&] {
    return child.state() == QProcess::NotRunning && heard.size() >= 4 && heard.back() == "okToUse(true)";
  }));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);

  // The reset's words, after the load's save.
  ASSERT_GE(heard.size(), 7u);
  EXPECT_THAT(std::vector<std::string>(heard.end() - 7, heard.end()),
              ElementsAre("okToUse(false)", "closeDatabase", "configNeedsReload", "configNeedsReload",
                          "needsReloadDBLink", "reloadCandidatesPanel", "okToUse(true)"));

  InProcessCommandBus quiet;
  ConfigManager reloaded(paths, quiet);
  reloaded.loadConfig();
  InProcessCommandBus none;
  ConfigManager pristine(paths, none);
  // Every setting is back to its default but the name of the imported table,
  // which stays with its database.
  for (const auto& binding : persistedConfigKeys()) {
    if (binding.key == ConfigKeys::CodeTableName) continue;
    EXPECT_EQ(reloaded.value(binding.key), pristine.value(binding.key)) << rawValue(binding.key);
  }
  EXPECT_EQ(reloaded.codeTableName(), "五笔86");
  EXPECT_TRUE(reloaded.quanPin());
  EXPECT_FALSE(reloaded.isCodeTableModeOn());
  EXPECT_EQ(reloaded.silenceDict(), BaseConfigManager::defaultSilenceApps());
  EXPECT_EQ(reloaded.puncMapDict(), BaseConfigManager::defaultPunctuationMapping());
  EXPECT_EQ(getPlistTool()->readPlistDict((data / "config.plist").string()).count("Foo"), 0u);

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(data)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_THAT(left, ElementsAre("PunctuationMapping.plist", "assist.database", "assist.database-journal",
                                "config.plist", "custom.db", "keys.db", "mainCodeTable.database",
                                "mainCodeTable.database-shm", "mainCodeTable.database-wal", "silence.plist",
                                "user.db"));
  tables::SqliteDb user((data / "user.db").string(), tables::SqliteDb::Mode::readOnly);
  tables::SqliteStatement word = user.prepare("SELECT Word FROM Quanpin");
  ASSERT_EQ(word.step(), tables::SqliteStatement::Step::row);
  EXPECT_EQ(word.text(0), "你好");
  EXPECT_TRUE(fs::exists(documents / "data" / "五笔86.txt"));
}

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
