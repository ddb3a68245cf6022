// The fixture of the shell's tests: a scratch home with the program's
// settings, a manual main queue, an in-process command bus and a recording
// stand-in for every service, all writing to one log.
#ifndef ZANVO_ZANVOMAC3_SHELL_TESTING_SHELL_FIXTURE_H_
#define ZANVO_ZANVOMAC3_SHELL_TESTING_SHELL_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ZanvoMac3/core/core_test_support.h"
#include "ZanvoMac3/shell/app_delegate.h"
#include "ZanvoMac3/shell/testing/recording_shell.h"
#include "platform/desk/appearance.h"
#include "platform/desk/notifications.h"
#include "platform/desk/sleep_monitor.h"
#include "platform/imhost/manual_main_queue.h"
#include "platform/imhost/testing/echo_controller.h"
#include "config/settings_command.h"
#include "platform/in_process_command_bus.h"

namespace zanvo::shell::testing {

// Owns the fakes and builds the delegate on them. Member order matters here: the log is
// constructed before the recorders that refer to it, and destruction runs the other way round.
class ShellTest : public ::testing::Test {
 protected:
  using Adjust = std::function<void(ShellServices&)>;

  // The delegate on the fixture's services, started.
  AppDelegate& start(Adjust adjust = {}) {
    // A configuration set before start is kept, so a derived fixture can prepare its own and share
    // it with other objects.
    if (!config) config = home.makeConfig();
    ShellServices s;
    s.config = config;
    s.engine = &engine;
    s.indicators = &indicators;
    s.eventTap = &tap;
    s.appearance = &appearance;
    s.commandBus = &bus;
    s.senderWatch = &senders;
    s.notifications = &notifications;
    s.sleepMonitor = &sleepMonitor;
    s.updater = &updater;
    s.accessTrusted = [this] { return trusted; };
    s.accessGrantable = [this] { return grantable; };
    s.backgroundChecks = &checks;
    s.infoFile = home.dir.file("Info.plist");
    s.console = [this](const std::string& line) { log.push_back("console " + line); };
    s.handOverToInstalledVersion = [this] { log.push_back("hand over"); };
    // Only records the call and the manual queue's time; the test process goes on, so later log
    // lines are still possible.
    s.terminate = [this](const std::string&) {
      log.push_back("terminate");
      terminatedAt = queue.now();
    };
    s.reloadCandidatePanel = [this] { log.push_back("candidate window rebuilt"); };
    // Runs after the defaults are in place and before the services move into the delegate, so a
    // test can replace a service or set it to null.
    if (adjust) adjust(s);
    // On a second start the new delegate is built before the assignment destroys the old one.
    delegate = std::make_unique<AppDelegate>(std::move(s), [](const std::string& connection, const std::string& program) {
      return std::make_unique<ImServer>(connection, program, &zanvo::testing::EchoController::make);
    });
    delegate->start();
    return *delegate;
  }

  // A command word from the settings program, with its sender.
  void send(const std::string& word, PlistDict info = {}, std::string sender = {}) {
    // With the defaults, the message carries neither user information nor a sender's name.
    BusMessage message{std::string(kInputMethodChannel), word, std::move(info)};
    message.sender = std::move(sender);
    bus.post(message);
  }

  // Writes the file that start names as infoFile, so a test can set the version before the start
  // or change it afterwards.
  void writeInfo(const std::string& version) {
    getPlistTool()->writePlist(home.dir.file("Info.plist"),
                               PlistValue(PlistDict{{"CFBundleVersion", PlistValue(version)}}));
  }

  zanvo::testing::CoreHome home;
  std::shared_ptr<ConfigManager> config;
  ManualMainQueue queue;
  // Takes the queue above it, which must therefore be declared first.
  ScopedMainQueue installed{queue};
  CallLog log;
  RecordingEngineControl engine{log};
  RecordingIndicators indicators{log};
  FakeEventTap tap{log};
  RecordingUpdater updater{log};
  desk::FixedAppearance appearance;
  desk::FakeNotifications notifications;
  desk::FakeSleepMonitor sleepMonitor;
  FakeSenderWatch senders;
  ManualExecutor checks;
  InProcessCommandBus bus;
  // The lambdas given to the delegate read this flag and the next at each call, so a change made
  // after start shows in the next answer.
  bool trusted = true;
  bool grantable = true;
  // Empty until terminate is called; a repeated call overwrites it with the later time.
  std::optional<MainQueue::TimePoint> terminatedAt;
  // Declared last and so destroyed first, while the fixture's services still exist. Members of a
  // derived fixture are destroyed even earlier: one that lends its own services to the delegate
  // must reset it in TearDown before they go.
  std::unique_ptr<AppDelegate> delegate;
};

}  // namespace zanvo::shell::testing

#endif  // ZANVO_ZANVOMAC3_SHELL_TESTING_SHELL_FIXTURE_H_
