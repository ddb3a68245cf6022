// The command channel between two processes on a real session bus. CTest runs
// this program under dbus-run-session, which starts a private bus for it. The
// test process plays the settings program; it starts a second copy of itself
// with --input-method, which answers through the real command receiver.
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <gtest/gtest.h>

#include "config/notification_sender.h"
#include "config/settings_command_receiver.h"
#include "config/testing/reporting_input_method.h"
#include "engine/testing/test_env.h"
#include "platform/dbus_command_bus.h"
#include "platform/testing/event_loop.h"
#include "platform/testing/ends_with_test.h"

namespace zanvo {
namespace {

const std::string kCommands(kInputMethodChannel);
const std::string kReplies(kSettingsReplyChannel);
// What the input method's handler saw, reported back for the test.
const std::string kSeen = testing::kTestSeenChannel;

using zanvo::testing::kWaitLimitMs;
using zanvo::testing::runLoopUntil;

// A bus daemon of the test's own whose policy can refuse the lookup of a
// sender's user (GetConnectionUnixUser) until the test lifts the refusal.
class PolicyBus {
 public:
  PolicyBus() {
    // Its socket in the test's folder: the daemon is killed, and a killed
    // daemon leaves its socket behind.
    testing::writeFile(dir_.file("bus.conf"), R"(<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + dir_.path().string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <include ignore_missing="yes">refusal.conf</include>
</busconfig>
)");
    writeRefusal(true);
    zanvo::testing::endWithTest(daemon_);
    daemon_.start("dbus-daemon", {QString::fromStdString("--config-file=" + dir_.file("bus.conf")), "--nofork",
                                  "--print-address=1"});
    if (daemon_.waitForStarted() && daemon_.waitForReadyRead(kWaitLimitMs)) {
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
  }
  ~PolicyBus() {
    QDBusConnection::disconnectFromBus("policy-admin");
    daemon_.kill();
    daemon_.waitForFinished();
  }

  const QString& address() const { return address_; }

  // Lets lookups through from now on; false when the daemon did not reload.
  bool allowLookups() {
    writeRefusal(false);
    QDBusConnection admin = QDBusConnection::connectToBus(address_, "policy-admin");
    QDBusMessage reload = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "ReloadConfig");
    return admin.call(reload).type() == QDBusMessage::ReplyMessage;
  }

 private:
  void writeRefusal(bool refuse) {
    testing::writeFile(dir_.file("refusal.conf"),
                       refuse ? "<busconfig><policy context=\"default\"><deny send_destination=\"org.freedesktop.DBus\" "
                                "send_interface=\"org.freedesktop.DBus\" send_member=\"GetConnectionUnixUser\"/>"
                                "</policy></busconfig>\n"
                              : "<busconfig/>\n");
  }

  testing::ScratchDir dir_;
  QProcess daemon_;
  QString address_;
};

class DBusRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  }
};

TEST_F(DBusRoundTripTest, CommandsAndRepliesCrossBetweenProcessesInOrder) {
  DBusCommandBus bus(QDBusConnection::sessionBus());
  ASSERT_TRUE(bus.isConnected());
  std::vector<BusMessage> replies;
  std::vector<std::string> seen;
  bus.subscribe(kReplies, [&](const BusMessage& m) { replies.push_back(m); });
  bus.subscribe(kSeen, [&](const BusMessage& m) { seen.push_back(m.object); });

  QProcess inputMethod;
  inputMethod.setProcessChannelMode(QProcess::ForwardedChannels);
  zanvo::testing::endWithTest(inputMethod);
  inputMethod.start(QCoreApplication::applicationFilePath(), {"--input-method"});
  ASSERT_TRUE(inputMethod.waitForStarted());

  // Commands sent before the other side listens are lost: ping until it answers.
  NotificationSender sender(bus);
  ASSERT_TRUE(runLoopUntil([&] {
    if (replies.empty()) sender.post(SettingsCommand::ping);
    return !replies.empty();
  }));
  EXPECT_EQ(replies.front(), (BusMessage{kReplies, "pong", {}}));

  std::vector<std::string> expected;
  sender.runDatabaseWork([] {}, DatabaseClosing::okThenReload);
  expected = {"okToUse:false", "closeDatabase", "okToUse:true", "needsReloadDBLink"};
  bus.post({kCommands, "okToUse", {{"okToUse", PlistValue("yes")}}});  // malformed: ignored
  bus.post({kCommands, "okToUse", {}});
  bus.post({kCommands, "NeedsReloadDBLink", {}});  // no such word
  int plans = 0;
  for (int i = 0; i < 40; ++i) {
    auto command = i % 3 == 0 ? SettingsCommand::reloadCandidatesPanel
                   : i % 3 == 1 ? SettingsCommand::needReloadPlan
                                : SettingsCommand::configNeedsReload;
    if (command == SettingsCommand::needReloadPlan) {
      // Its answer returns the request number.
      sender.post(command, {{"request", PlistValue(int64_t{++plans})}});
    } else {
      sender.post(command);
    }
    expected.emplace_back(settingsCommandWord(command));
  }
  sender.postOkToUse(false);
  expected.push_back("okToUse:false");
  ASSERT_TRUE(runLoopUntil([&] { return seen.size() >= expected.size(); }));
  EXPECT_EQ(seen, expected);
  const auto answers = [&] {
    std::vector<int64_t> numbers;
    for (const auto& reply : replies) {
      if (reply.object == "planReloaded") numbers.push_back(reply.userInfo.at("request").integer().value_or(0));
    }
    return numbers;
  };
  ASSERT_TRUE(runLoopUntil([&] { return answers().size() >= static_cast<size_t>(plans); }));
  for (const auto& reply : replies) {
    if (reply.object == "planReloaded") {
      EXPECT_EQ(reply.userInfo.at("error"), PlistValue(std::string()));
    } else {
      EXPECT_EQ(reply.object, "pong");
    }
  }
  const std::vector<int64_t> answered = answers();
  std::vector<int64_t> numbers(static_cast<size_t>(plans));
  std::iota(numbers.begin(), numbers.end(), int64_t{1});
  EXPECT_EQ(answered, numbers) << "each needReloadPlan answered once, in order";

  replies.clear();
  sender.post(SettingsCommand::checkAccess);
  ASSERT_TRUE(runLoopUntil([&] { return !replies.empty(); }));
  EXPECT_EQ(replies.front(), (BusMessage{kReplies, "checkAccess", {{"checkAccess", PlistValue(true)}}}));

  bus.post({kCommands, "quit-test", {}});
  ASSERT_TRUE(inputMethod.waitForFinished(kWaitLimitMs));
  EXPECT_EQ(inputMethod.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(inputMethod.exitCode(), 0);
}

TEST_F(DBusRoundTripTest, MessagesFromAnotherUserAreDropped) {
  DBusCommandBus sender(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "sender"));
  DBusCommandBus sameUser(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "same-user"));
  DBusCommandBus otherUser(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other-user"));
  // The bus reports the sender as this user; pretend to expect someone else.
  otherUser.setAcceptedUid(::getuid() + 1);
  int accepted = 0;
  int wronglyAccepted = 0;
  sameUser.subscribe(kCommands, [&](const BusMessage&) { ++accepted; });
  otherUser.subscribe(kCommands, [&](const BusMessage&) { ++wronglyAccepted; });

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(runLoopUntil([&] {
    sender.post({kCommands, "resetUserDict", {}});
    return accepted > 0 && otherUser.rejectedCount() > 0;
  }));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("not sent by this user"), std::string::npos);
  EXPECT_EQ(wronglyAccepted, 0);
}

TEST_F(DBusRoundTripTest, ASenderWhoseUserWasNotFoundIsAskedForAgain) {
  PolicyBus policyBus;
  ASSERT_FALSE(policyBus.address().isEmpty()) << "dbus-daemon did not start";
  {
    DBusCommandBus sender(QDBusConnection::connectToBus(policyBus.address(), "policy-sender"));
    DBusCommandBus receiver(QDBusConnection::connectToBus(policyBus.address(), "policy-receiver"));
    ASSERT_TRUE(sender.isConnected() && receiver.isConnected());
    int accepted = 0;
    receiver.subscribe(kCommands, [&](const BusMessage&) { ++accepted; });

    ::testing::internal::CaptureStderr();
    // While the daemon refuses to name the sender's user, its messages are dropped.
    ASSERT_TRUE(runLoopUntil([&] {
      sender.post({kCommands, "resetUserDict", {}});
      return receiver.rejectedCount() > 0;
    }));
    ASSERT_TRUE(policyBus.allowLookups());
    ASSERT_TRUE(runLoopUntil([&] {
      sender.post({kCommands, "resetUserDict", {}});
      return accepted > 0;
    })) << "the failed lookup was taken as the sender's answer";
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("not sent by this user"), std::string::npos);
  }
  QDBusConnection::disconnectFromBus("policy-sender");
  QDBusConnection::disconnectFromBus("policy-receiver");
}

}  // namespace
}  // namespace zanvo

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "--input-method") return zanvo::testing::runReportingInputMethod();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
