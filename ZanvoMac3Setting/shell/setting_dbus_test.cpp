// The settings program against a real session bus (CTest runs this program
// under dbus-run-session): the probe answered by an input method in another
// process through config's SettingsCommandReceiver, the probe unanswered
// (with no IBus daemon, and with a daemon of the test's own that lists the
// engine or not), and a second start of the program handing its URL to the
// first.
//
// Started with --input-method, this program plays the input method instead.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDBusConnection>
#include <QProcess>

#include "ZanvoMac3Setting/panes/pages.h"
#include "ZanvoMac3Setting/shell/setting_window.h"
#include "ZanvoMac3Setting/shell/single_instance.h"
#include "ZanvoMac3Setting/testing/event_loop.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "config/testing/reporting_input_method.h"
#include "engine/testing/scoped_env.h"
#include "platform/dbus_command_bus.h"
#include "platform/ibus/testing/private_ibus_daemon.h"
#include "platform/testing/ends_with_test.h"

namespace zanvo::setting {
namespace {

using std::chrono::milliseconds;

// The fixture's services, on the session bus instead of the in-process one.
class SettingDBusTest : public ::testing::Test {
 protected:
  SettingDBusTest() : bus(QDBusConnection::sessionBus()), config(fixture.paths, bus) {}

  std::unique_ptr<SettingWindow> openWindow() {
    auto window = std::make_unique<SettingWindow>(context, bus, defaultPages(), [this] { ++quits; });
    // As installed: this test runs from the build.
    window->setBuiltInputMethod("");
    window->show();
    window->windowDidLoad();
    return window;
  }

  testing::SettingFixture fixture;
  testing::TemplatesOnly resources;
  DBusCommandBus bus;
  ConfigManager config;
  SettingContext context{config,          fixture.dialogs, fixture.workspace,    fixture.queue,
                         fixture.editors, fixture.tables,  fixture.userDefaults, fixture.appearance,
                         &fixture.cloud};
  int quits = 0;
};

TEST_F(SettingDBusTest, AnInputMethodInAnotherProcessAnswers) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  ASSERT_TRUE(bus.isConnected());
  QProcess inputMethod;
  inputMethod.setProcessChannelMode(QProcess::ForwardedChannels);
  zanvo::testing::endWithTest(inputMethod);
  inputMethod.start(QCoreApplication::applicationFilePath(), {"--input-method"});
  ASSERT_TRUE(inputMethod.waitForStarted());
  // Commands sent before the other side listens are lost: wait until it does.
  bool listening = false;
  bus.subscribe(std::string(kSettingsReplyChannel), [&](const BusMessage& m) { listening |= m.object == "pong"; });
  ASSERT_TRUE(testing::runLoopUntil([&] {
    if (!listening) config.sender().post(SettingsCommand::ping);
    return listening;
  }));

  auto window = openWindow();
  ASSERT_TRUE(testing::runLoopUntil([&] { return window->probe().answered(); }));
  fixture.queue.advance(milliseconds(5000));
  EXPECT_TRUE(fixture.dialogs.shown().empty());
  EXPECT_EQ(quits, 0);

  bus.post({std::string(kInputMethodChannel), "quit-test", {}});
  ASSERT_TRUE(testing::runLoopUntil([&] { return inputMethod.state() == QProcess::NotRunning; }));
  EXPECT_EQ(inputMethod.exitCode(), 0);
}

// On GNOME the alert sends the user to the input sources and ibus-setup
// starts; under sway, with neither, it names the line that does the work.
TEST_F(SettingDBusTest, WithoutAnInputMethodTheAlertShowsAndTheProgramEnds) {
  for (const char* desktop : {"GNOME", "sway"}) {
    SCOPED_TRACE(desktop);
    const bool gnome = std::string(desktop) == "GNOME";
    zanvo::testing::ScopedEnv current("XDG_CURRENT_DESKTOP", desktop);
    fixture.dialogs.clear();
    fixture.workspace.launched.clear();
    quits = 0;
    auto window = openWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->probe().isWaiting());
    fixture.queue.advance(milliseconds(3000));
    // No IBus daemon answers either.
    ASSERT_TRUE(testing::runLoopUntil([&] { return !fixture.dialogs.shown().empty(); }));
    ASSERT_EQ(fixture.dialogs.shown().size(), 1u);
    EXPECT_EQ(fixture.dialogs.shown()[0].alert.message, "输入法尚未启动！");
    const QString advice = fixture.dialogs.shown()[0].alert.informative;
    EXPECT_EQ(advice.contains("系统“输入源”"), gnome) << advice.toStdString();
    EXPECT_EQ(advice.contains("exec ibus-daemon -drx --panel="), !gnome) << advice.toStdString();
    fixture.dialogs.answer(0);
    ASSERT_EQ(fixture.workspace.launched.size(), gnome ? 1u : 0u);
    if (gnome) {
      EXPECT_EQ(fixture.workspace.launched[0].program, "ibus-setup");
    }
    EXPECT_EQ(quits, 1);
  }
}

// IBus's daemon answers: it names the engine (from the build's component
// folder) or, with IBus's own folder only, as after a cache rebuilt without
// the folder of an install of the user's own, it does not.
TEST_F(SettingDBusTest, AnEngineTheDaemonDoesNotListIsSaidSo) {
  struct Case {
    std::vector<std::string> componentDirs;
    const char* message;
  };
  const Case cases[] = {
      {{ZANVO_IBUS_OWN_COMPONENTS}, "IBus 的输入法列表里没有赞沃输入法"},
      {{ZANVO_IBUS_OWN_COMPONENTS, ZANVO_BUILD_COMPONENTS}, "输入法尚未启动！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ibus::testing::PrivateIBusDaemon daemon(c.componentDirs);
    std::string error;
    ASSERT_TRUE(daemon.start(&error)) << error;
    fixture.dialogs.clear();
    auto window = openWindow();
    fixture.queue.advance(milliseconds(3000));
    ASSERT_TRUE(testing::runLoopUntil([&] { return !fixture.dialogs.shown().empty(); }));
    EXPECT_EQ(fixture.dialogs.shown()[0].alert.message, c.message);
  }
}

TEST(SingleInstanceTest, ASecondStartHandsItsUrlToTheFirst) {
  SingleInstance first(QDBusConnection::sessionBus());
  ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
  QStringList received;
  QObject::connect(&first, &SingleInstance::urlsReceived, [&](const QStringList& urls) { received << urls; });

  // Another connection of this process is another program to the bus.
  SingleInstance second(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second"));
  EXPECT_EQ(second.claim(), SingleInstance::Claim::another);

  // The real program, started with two URLs, hands them over and ends.
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(env);
  zanvo::testing::endWithTest(program);
  program.start(ZANVO_SETTING_PROGRAM, {"zanvomac3://tab/three", "zanvomac3://tab/eight"});
  ASSERT_TRUE(program.waitForStarted());
  ASSERT_TRUE(testing::runLoopUntil([&] { return program.state() == QProcess::NotRunning; }));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(received, (QStringList{"zanvomac3://tab/three", "zanvomac3://tab/eight"}))
      << "the first program routes only the first";
}

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--input-method") {
      QCoreApplication app(argc, argv);
      return zanvo::testing::runReportingInputMethod();
    }
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
