// The shell on real buses: the settings program's commands under
// dbus-run-session (a stand-in sender in a child process, the engine on
// real files in a scratch data folder), and sleep and wake on a private
// system bus with a fake logind. CTest runs this program under
// dbus-run-session; it starts the system bus itself.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "ZanvoMac3/shell/engine_control.h"
#include "ZanvoMac3/shell/testing/shell_fixture.h"
#include "engine/database/ze_database.h"
#include "engine/testing/child_process.h"
#include "platform/dbus_command_bus.h"
#include "platform/dbus_sender_watch.h"
#include "platform/desk/testing/private_system_bus.h"
#include "platform/testing/event_loop.h"

namespace zanvo::shell {
namespace {

using zanvo::testing::runLoopUntil;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

desk::testing::PrivateSystemBus* systemBus = nullptr;

// ---- The settings program's commands ----

class CommandChannelTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    config = home.makeConfig();
    ZanvoIMEngine::StartSteps steps;
    steps.startEngine = [](const ZanvoIMEngine::ConfigPtr&) { return std::string(); };
    wrapper = std::make_unique<ZanvoIMEngine>(config, std::move(steps));
    wrapper->waitForDatabases();
    control = std::make_unique<WrapperEngineControl>(*wrapper, ZEDatabase::shared(), config);
    commands = std::make_unique<DBusCommandBus>(QDBusConnection::sessionBus());
    watch = std::make_unique<DBusSenderWatch>(QDBusConnection::sessionBus());
    listenerConnection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "settings-listener"));
    listener = std::make_unique<DBusCommandBus>(*listenerConnection);
    listener->subscribe(std::string(kSettingsReplyChannel), [this](const BusMessage& m) { replies.push_back(m.object); });
    start([this](ShellServices& s) {
      s.engine = control.get();
      s.commandBus = commands.get();
      s.senderWatch = watch.get();
    });
    sender = std::make_unique<zanvo::testing::ChildProcess>(ZANVO_BUS_SENDER, std::vector<std::string>{});
    senderName = sender->readLine().value_or("");
    ASSERT_TRUE(senderName.starts_with(":")) << senderName;
  }
  void TearDown() override {
    sender.reset();
    delegate.reset();
    listener.reset();
    listenerConnection.reset();
    QDBusConnection::disconnectFromBus("settings-listener");
    wrapper.reset();
  }

  void post(const std::string& line) {
    ASSERT_TRUE(sender->writeLine(line));
    ASSERT_EQ(sender->readLine(), "sent") << line;
  }
  // Everything posted before has been handled once the answer to a
  // "checkAccess" posted after it arrives: one sender's commands are
  // handled in order. (Answers to earlier commands are not waited for.)
  void settle() {
    const size_t before = replies.size();
    post("checkAccess");
    auto answer = [&] { return std::find(replies.begin() + before, replies.end(), "checkAccess"); };
    ASSERT_TRUE(runLoopUntil([&] { return replies.size() > before && answer() != replies.end(); }));
    replies.erase(answer());
  }
  std::vector<std::string> dataFolder() { return home.dataFolderEntries(); }

  std::unique_ptr<ZanvoIMEngine> wrapper;
  std::unique_ptr<WrapperEngineControl> control;
  std::unique_ptr<DBusCommandBus> commands;
  std::unique_ptr<DBusSenderWatch> watch;
  std::unique_ptr<QDBusConnection> listenerConnection;
  std::unique_ptr<DBusCommandBus> listener;
  std::vector<std::string> replies;
  std::unique_ptr<zanvo::testing::ChildProcess> sender;
  std::string senderName;
};

TEST_F(CommandChannelTest, PingIsAnsweredWithExactlyOnePong) {
  post("ping");
  ASSERT_TRUE(runLoopUntil([&] { return !replies.empty(); }));
  settle();
  EXPECT_THAT(replies, ElementsAre("pong"));
}

TEST_F(CommandChannelTest, ResetsSucceedWithTheirFilesMissing) {
  // The files the resets remove are gone already.
  post("closeDatabase");
  settle();
  for (const char* name : {"custom.db", "user.db", "user.db-journal", "user.db-wal", "user.db-shm"}) {
    fs::remove(home.dataFile(name));
  }
  post("resetUserDict");
  settle();
  // Reopened: the user dictionary is made again, the flag untouched.
  EXPECT_TRUE(fs::exists(home.dataFile("user.db")));
  EXPECT_TRUE(wrapper->databaseReady());

  post("okToUse false");
  post("resetCustom");
  settle();
  EXPECT_TRUE(wrapper->databaseReady());  // true at its end
  EXPECT_FALSE(fs::exists(home.dataFile("custom.db")));

  post("resetBootButtons");
  settle();
  EXPECT_EQ(*home.readDict("config.plist").at("BootButtonName").string(), "BootButtons.plist");
  EXPECT_THAT(replies, IsEmpty());
}

TEST_F(CommandChannelTest, WordsThatAskNothingChangeNothing) {
  post("closeDatabase");  // no open file changes under the comparison
  settle();
  const std::vector<std::string> files = dataFolder();
  const std::string configFile = zanvo::testing::readFile(home.dataFile("config.plist"));
  for (const char* word : {"toCustom", "toBootButtons", "reEnableTap", "Ping"}) post(word);
  settle();
  EXPECT_EQ(dataFolder(), files);
  EXPECT_EQ(zanvo::testing::readFile(home.dataFile("config.plist")), configFile);
  EXPECT_TRUE(wrapper->databaseReady());
  EXPECT_THAT(replies, IsEmpty());
}

TEST_F(CommandChannelTest, ASenderKilledAfterOkToUseFalseLeavesTheFlagTrue) {
  // The settings program's handshake, cut short after its first words.
  post("okToUse false");
  post("closeDatabase");
  settle();
  ASSERT_FALSE(wrapper->databaseReady());
  sender->kill();
  ASSERT_TRUE(runLoopUntil([&] { return wrapper->databaseReady(); }));
  EXPECT_THAT(log, ::testing::Contains("console the settings program left with the databases locked; reopening them"));
  // The databases are open again: words are found.
  wrapper->queryCandidates("nihao");
  std::vector<std::string> texts;
  for (const auto& c : wrapper->candidates()) texts.push_back(c->table);
  EXPECT_THAT(texts, ::testing::Contains("你好"));
}

// ---- Sleep and wake ----

class SleepWakeTest : public testing::ShellTest {};

TEST_F(SleepWakeTest, LogindsSleepAndWakeCloseAndReopenInOrder) {
  desk::testing::FakeLogind logind(*systemBus);
  ASSERT_TRUE(logind.registered());
  desk::LogindSleepMonitor monitor(QDBusConnection::systemBus(), "赞沃输入法", "closing its databases");
  start([&](ShellServices& s) { s.sleepMonitor = &monitor; });
  ASSERT_TRUE(runLoopUntil([&] { return monitor.holdsLock(); }));
  log.clear();

  ASSERT_TRUE(logind.prepareForSleep(true));
  ASSERT_TRUE(runLoopUntil([&] { return logind.manager().heldLocks() == 0; }));
  EXPECT_THAT(log, ElementsAre("console system going to sleep, releasing database and CGEvent tap",
                               "close databases", "tap removed"));
  log.clear();

  ASSERT_TRUE(logind.prepareForSleep(false));
  ASSERT_TRUE(runLoopUntil([&] { return monitor.holdsLock(); }));
  EXPECT_THAT(log, ElementsAre("console system back from sleep, reconnecting database and CGEvent tap",
                               "reopen databases", "tap installed", "new strategy", "database caches emptied",
                               "click sound loaded"));
  log.clear();

  // Another connection's PrepareForSleep is ignored; logind's own wake,
  // sent after it, marks the end.
  ASSERT_TRUE(desk::testing::FakeLogind::prepareForSleepFromStranger(*systemBus, true));
  ASSERT_TRUE(logind.prepareForSleep(false));
  ASSERT_TRUE(runLoopUntil([&] { return !log.empty() && log.back() == "click sound loaded"; }));
  EXPECT_EQ(log.front(), "console system back from sleep, reconnecting database and CGEvent tap");
  EXPECT_EQ(std::count(log.begin(), log.end(), "close databases"), 0);
}

}  // namespace
}  // namespace zanvo::shell

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Before anything connects to the system bus.
  zanvo::desk::testing::PrivateSystemBus bus;
  zanvo::shell::systemBus = &bus;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
