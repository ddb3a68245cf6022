// The settings program as a screen reader meets it. CTest runs this program
// under its own session bus and X server (dbus-run-session, then
// scripts/with-xvfb); the test starts the session's accessibility bus
// (at-spi-bus-launcher, which starts the registry), an input method that
// answers the program's probe (this program with --input-method), and the
// real program with Qt's accessibility bridge on. A screen reader's client
// registers for every event and looks at the object each event names, and
// a second client walks the whole tree again and again, while the test
// drives the program through AT-SPI actions as a screen reader's user does:
// 双拼 on the input mode pane (its Toggle), the "关闭超级简拼?" question and
// its 关闭, then 全拼 and its "启用超级简拼?" (启用), every pane and every
// editor the program's URLs open (closed again through its closing button
// where it has one). The program must answer throughout and keep what was
// chosen.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QProcess>

#include "ZanvoMac3Setting/exchange/zv_record.h"
#include "ZanvoMac3Setting/shell/single_instance.h"
#include "ZanvoMac3Setting/testing/atspi_client.h"
#include "cloud/cloud_container.h"
#include "cloud/testing/blocking.h"
#include "config/testing/reporting_input_method.h"
#include "engine/utils/plist_tool.h"
#include "engine/testing/sanitized_build.h"
#include "engine/testing/test_env.h"
#include "platform/testing/ends_with_test.h"
#include "platform/testing/event_loop.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using testing::AtspiClient;
using testing::AtspiNode;
using testing::AtspiRef;
using zanvo::testing::runLoopUntil;

// Looks at the object every event names as soon as the event comes, as a
// screen reader does (it reads the new window, the focused control, the
// changed state aloud).
class EventReader : public QObject {
  Q_OBJECT

 public:
  explicit EventReader(AtspiClient& client) : client_(client) {
    const struct {
      const char* interface;
      std::vector<const char*> names;
    } kinds[] = {
        {"org.a11y.atspi.Event.Window", {"Create", "Destroy", "Activate", "Deactivate", "Minimize", "Restore"}},
        {"org.a11y.atspi.Event.Object",
         {"StateChanged", "ChildrenChanged", "PropertyChange", "ActiveDescendantChanged", "TextChanged",
          "TextCaretMoved", "SelectionChanged", "VisibleDataChanged", "ColumnInserted", "RowInserted", "RowDeleted",
          "ModelChanged"}},
        {"org.a11y.atspi.Event.Focus", {"Focus"}},
    };
    for (const auto& kind : kinds) {
      for (const char* name : kind.names) {
        client_.bus().connect(QString(), QString(), QString::fromUtf8(kind.interface), QString::fromUtf8(name), this,
                              SLOT(onEvent(QDBusMessage)));
      }
    }
  }

  int events() const { return events_; }

 public slots:
  void onEvent(const QDBusMessage& event) {
    ++events_;
    const AtspiRef source{event.service(), event.path()};
    client_.inspect(source);
    // A window that opened or a list that changed: what is in it now.
    if (event.member() == QStringLiteral("Create") || event.member() == QStringLiteral("ChildrenChanged")) {
      for (const AtspiRef& child : client_.children(source)) client_.inspect(child);
    }
    // The child at the index the event names, added or gone meanwhile.
    if (event.member() == QStringLiteral("ChildrenChanged") && event.arguments().size() > 1) {
      client_.childAtIndex(source, event.arguments().at(1).toInt());
    }
  }

 private:
  AtspiClient& client_;
  int events_ = 0;
};

// A screen reader walking the program's whole tree again and again on a
// thread of its own until stopped. Given a root it walks that one; without,
// it reads the desktop from before the program starts: it lists the
// programs the registry knows and walks the tree of every settings program
// among them.
class TreeWalker {
 public:
  TreeWalker(const QString& address, std::optional<AtspiRef> root)
      : thread_([this, address, root] {
          AtspiClient client(address, QStringLiteral("walker"));
          while (!stop_) {
            bool walked = false;
            for (const AtspiRef& program : root ? std::vector<AtspiRef>{*root} : settingsPrograms(client)) {
              if (stop_) break;
              largest_ = std::max(largest_.load(), static_cast<int>(client.walk(program).size()));
              walked = true;
            }
            if (walked) {
              ++walks_;
            } else {
              // Nobody to read yet: ask the registry again a little later.
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
          }
          unanswered_ = client.unanswered();
        }) {}
  ~TreeWalker() { stop(); }

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int walks() const { return walks_; }
  int largest() const { return largest_; }
  int unanswered() const { return unanswered_; }

 private:
  static std::vector<AtspiRef> settingsPrograms(AtspiClient& client) {
    std::vector<AtspiRef> programs;
    for (const AtspiNode& program : client.applications()) {
      if (program.name == QStringLiteral("ZanvoMac3Setting")) programs.push_back(program.ref);
    }
    return programs;
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> walks_{0};
  std::atomic<int> largest_{0};
  std::atomic<int> unanswered_{0};
  std::thread thread_;
};

class SettingsAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-xvfb";
    // The bus launcher's socket goes under XDG_RUNTIME_DIR: this test's.
    fs::create_directories(runtime());
    fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(home());
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("HOME", q(home()));
    env_.insert("XDG_CONFIG_HOME", q(home() / "config"));
    env_.insert("XDG_DATA_HOME", q(home() / "data"));
    env_.insert("XDG_CACHE_HOME", q(home() / "cache"));
    env_.insert("XDG_DOCUMENTS_DIR", q(home() / "Documents"));
    env_.insert("XDG_RUNTIME_DIR", q(runtime()));
    env_.insert("GSETTINGS_BACKEND", "memory");
    env_.insert("QT_QPA_PLATFORM", "xcb");
    env_.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env_.insert("NO_AT_BRIDGE", "0");
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "ZANVO_RESOURCES", "QT_ACCESSIBILITY"}) {
      env_.remove(name);
    }

    start(inputMethod_, QCoreApplication::applicationFilePath(), {"--input-method"});
    start(launcher_, ZANVO_ATSPI_BUS_LAUNCHER, {"--launch-immediately"});
    ASSERT_TRUE(runLoopUntil([] {
      return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.a11y.Bus").value();
    })) << "the accessibility bus launcher never took its name";
    address_ = AtspiClient::busAddress();
    ASSERT_FALSE(address_.isEmpty()) << "no accessibility bus address";
    reader_ = std::make_unique<AtspiClient>(address_, "reader");
    ASSERT_TRUE(reader_->connected()) << address_.toStdString();
    ASSERT_TRUE(runLoopUntil([&] { return reader_->registerForEvents(); })) << "the registry never answered";
    events_ = std::make_unique<EventReader>(*reader_);
  }

  void TearDown() override {
    if (walker_) walker_->stop();
    for (QProcess* process : {&program_, &launcher_, &inputMethod_}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(30000)) process->kill();
      process->waitForFinished(30000);
    }
  }

  static QString q(const fs::path& path) { return QString::fromStdString(path.string()); }
  fs::path home() const { return dir_.path() / "home"; }
  fs::path runtime() const { return dir_.path() / "run"; }

  void start(QProcess& process, const QString& program, const QStringList& arguments) {
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setProcessEnvironment(env_);
    zanvo::testing::endWithTest(process);
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForStarted()) << program.toStdString();
  }

  // The program answers, and has not ended (a crash ends it).
  bool alive() const { return program_.state() == QProcess::Running; }
  std::string ended() const {
    return "the program ended (exit status " + std::to_string(program_.exitStatus()) + ", code " +
           std::to_string(program_.exitCode()) + ")";
  }

  // Waits for an object under the program's root that `match` takes.
  std::optional<AtspiNode> waitFor(const std::function<bool(const AtspiNode&)>& match) {
    std::optional<AtspiNode> found;
    runLoopUntil([&] {
      if (!alive()) return true;
      found = reader_->find(root_, match);
      return found.has_value();
    });
    return found;
  }
  // Waits until no object under the root is taken by `match`.
  bool waitForNone(const std::function<bool(const AtspiNode&)>& match) {
    return runLoopUntil([&] { return alive() && !reader_->find(root_, match); });
  }
  // Lets the walker go over the whole tree twice more.
  bool walkTwice() {
    const int from = walker_->walks();
    return runLoopUntil([&] { return !alive() || walker_->walks() >= from + 2; }, 180000) && alive();
  }

  // Every pane of `pages`, then every editor the URLs open, each closed
  // through its own closing button when it has one: `look` runs after each
  // step (the step named in its trace) and may end the tour with a fatal
  // failure.
  void switchThroughEverything(std::initializer_list<const char*> pages, const std::function<void()>& look) {
    for (const char* page : pages) {
      SCOPED_TRACE(page);
      handOver(QStringLiteral("zanvomac3://tab/") + page);
      look();
      if (HasFatalFailure()) return;
    }
    for (const char* editor : {"silence", "bootButton", "customCodetable", "extended", "puncMap", "spScheme"}) {
      SCOPED_TRACE(editor);
      handOver(QStringLiteral("zanvomac3://functions/") + editor);
      look();
      if (HasFatalFailure()) return;
      ASSERT_TRUE(alive()) << ended();
      const auto done = reader_->find(root_, [](const AtspiNode& node) {
        return node.role == "push button" && (node.name == "完成" || node.name == "关闭" || node.name == "取消" ||
                                              node.name == "好");
      });
      if (!done) continue;
      ASSERT_TRUE(reader_->act(done->ref));
      look();
      if (HasFatalFailure()) return;
    }
  }

  // A second start of the program hands `url` to the one running. Under a
  // sanitizer, where each start takes seconds of a processor, only a case's
  // first hand-over is a second start; the later ones make its D-Bus call
  // (Open) themselves, which is all the running program sees of one.
  void handOver(const QString& url) {
    if (zanvo::testing::kSanitizedBuild && handedOver_) {
      QDBusMessage open = QDBusMessage::createMethodCall(SingleInstance::kServiceName, SingleInstance::kObjectPath,
                                                         SingleInstance::kInterface, "Open");
      open << QStringList{url};
      const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(open, 120000);
      ASSERT_TRUE(runLoopUntil([&] { return call.isFinished(); }, 120000)) << url.toStdString();
      EXPECT_FALSE(call.isError()) << url.toStdString() << ": " << call.error().message().toStdString();
      return;
    }
    handedOver_ = true;
    QProcess second;
    start(second, ZANVO_SETTING_PROGRAM, {url});
    ASSERT_TRUE(runLoopUntil([&] { return second.state() == QProcess::NotRunning; }, 120000)) << url.toStdString();
    EXPECT_EQ(second.exitCode(), 0) << url.toStdString();
  }

  // The program started on `url`, and found on the accessibility bus.
  void startProgram(const QString& url) {
    start(program_, ZANVO_SETTING_PROGRAM, {url});
    ASSERT_TRUE(runLoopUntil([&] {
      for (const AtspiNode& program : reader_->applications()) {
        if (program.name == QStringLiteral("ZanvoMac3Setting")) root_ = program.ref;
      }
      return !root_.bus.isEmpty() || !alive();
    })) << "the program never joined the accessibility bus";
    ASSERT_TRUE(alive()) << ended();
  }

  // Code tables others shared, in the embedded cloud store the program
  // opens: the exchange pane lists each in a cell of its own.
  void shareCodeTables(int count) {
    const std::string folder = (home() / "data/ZanvoMac3/cloud").string();
    fs::create_directories(folder);
    // Another user of the store shared them.
    auto container = CloudContainer::openLocal(folder, {}, "_5ca1ab1e000000000000000000000003");
    for (int i = 0; i < count; ++i) {
      CloudRecord record("MainCodeTables", CloudRecord::newRecordName());
      record.set(zv_fields::kName, "码表 " + std::to_string(i));
      record.set(zv_fields::kUploadUserName, std::string("小明"));
      record.set(zv_fields::kDescription, std::string("说明"));
      record.set(zv_fields::kDownloadTimes, int64_t{i});
      record.set(zv_fields::kVoteUpTimes, int64_t{0});
      record.set(zv_fields::kVoteDownTimes, int64_t{0});
      auto saved = zanvo::testing::saveNow(container->publicDatabase(), record);
      ASSERT_TRUE(saved) << saved.error().describe();
    }
  }

  // The setting `key` as the program saved it; none before it saves.
  std::optional<PlistValue> saved(const std::string& key) const {
    const fs::path file = home() / "data/ZanvoMac3/config.plist";
    if (!fs::exists(file)) return std::nullopt;
    const PlistDict all = getPlistTool()->readPlistDict(file.string());
    const auto it = all.find(key);
    return it == all.end() ? std::nullopt : std::optional<PlistValue>(it->second);
  }

  QString userDefaults() const {
    QFile file(q(home() / "config/ZanvoMac3/ZanvoMac3Setting.conf"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  zanvo::testing::ScratchDir dir_;
  QProcessEnvironment env_;
  QProcess inputMethod_;
  QProcess launcher_;
  QProcess program_;
  QString address_;
  std::unique_ptr<AtspiClient> reader_;
  std::unique_ptr<EventReader> events_;
  AtspiRef root_;
  std::unique_ptr<TreeWalker> walker_;
  bool handedOver_ = false;
};

bool named(const AtspiNode& node, const char* role, const char* name) {
  return node.role == QString::fromUtf8(role) && node.name == QString::fromUtf8(name);
}

// Toggle, the only action Qt gives a check box or a radio button, checks it
// without a click: the setting changes as a click changes it, with the
// same question.
TEST_F(SettingsAccessibilityTest, AScreenReadersToggleChangesTheSettingAsAClickDoes) {
  ASSERT_NO_FATAL_FAILURE(startProgram("zanvomac3://tab/four"));

  const auto box = waitFor([](const AtspiNode& node) { return named(node, "check box", "整句输入"); });
  ASSERT_TRUE(box) << (alive() ? "no 整句输入 on the input mode pane" : ended());
  ASSERT_TRUE(reader_->act(box->ref, {QStringLiteral("Toggle")}));
  EXPECT_TRUE(runLoopUntil([&] { return !alive() || saved("FullPhrase") == PlistValue(false); }))
      << "the check box's Toggle was not saved";

  const auto radio = waitFor([](const AtspiNode& node) { return named(node, "radio button", "双拼"); });
  ASSERT_TRUE(radio) << (alive() ? "no 双拼 on the input mode pane" : ended());
  ASSERT_TRUE(reader_->act(radio->ref, {QStringLiteral("Toggle")}));
  ASSERT_TRUE(waitFor([](const AtspiNode& node) { return node.name == QStringLiteral("关闭超级简拼?"); }))
      << (alive() ? "双拼's Toggle asked nothing" : ended());
  const auto answer = waitFor([](const AtspiNode& node) { return named(node, "push button", "关闭"); });
  ASSERT_TRUE(answer) << (alive() ? "the question has no 关闭" : ended());
  ASSERT_TRUE(reader_->act(answer->ref));
  EXPECT_TRUE(runLoopUntil([&] { return !alive() || userDefaults().contains("CloseSuperSPMark=true"); }))
      << "the answer was not kept";
  EXPECT_TRUE(runLoopUntil([&] { return !alive() || saved("QuanPin") == PlistValue(false); }))
      << "双拼's Toggle was not saved";
  EXPECT_TRUE(alive()) << ended();
  EXPECT_EQ(reader_->unanswered(), 0) << "calls the program never answered";
}

TEST_F(SettingsAccessibilityTest, AScreenReaderWalksEveryPaneAndDialogAsTheyOpenAndClose) {
  ASSERT_NO_FATAL_FAILURE(startProgram("zanvomac3://tab/four"));
  walker_ = std::make_unique<TreeWalker>(address_, root_);

  // 双拼 asks "关闭超级简拼?" (关闭), then 全拼 asks "启用超级简拼?" (启用):
  // each question walked while it is open, and the answer kept.
  const struct {
    const char* mode;
    const char* question;
    const char* answer;
    const char* kept;
  } steps[] = {{"双拼", "关闭超级简拼?", "关闭", "CloseSuperSPMark=true"},
               {"全拼", "启用超级简拼?", "启用", "OpenSuperSPMark=true"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.mode);
    const auto radio = waitFor([&](const AtspiNode& node) { return named(node, "radio button", step.mode); });
    ASSERT_TRUE(radio) << (alive() ? "no such mode on the input mode pane" : ended());
    ASSERT_TRUE(reader_->act(radio->ref, {QStringLiteral("Toggle")}));
    const auto question = waitFor([&](const AtspiNode& node) { return node.name == QString::fromUtf8(step.question); });
    ASSERT_TRUE(question) << (alive() ? "the question never showed" : ended());
    ASSERT_TRUE(walkTwice()) << ended();
    const auto answer = waitFor([&](const AtspiNode& node) { return named(node, "push button", step.answer); });
    ASSERT_TRUE(answer) << (alive() ? "the question has no such button" : ended());
    ASSERT_TRUE(reader_->act(answer->ref));
    ASSERT_TRUE(waitForNone([&](const AtspiNode& node) { return node.name == QString::fromUtf8(step.question); }))
        << (alive() ? "the question stayed" : ended());
    EXPECT_TRUE(runLoopUntil([&] { return !alive() || userDefaults().contains(step.kept); }))
        << "the answer was not kept";
    ASSERT_TRUE(walkTwice()) << ended();
  }

  // Every pane, walked while it fades in; every editor as it opens and closes.
  ASSERT_NO_FATAL_FAILURE(switchThroughEverything({"one", "two", "three", "four", "five", "six", "seven", "eight"},
                                                  [&] { ASSERT_TRUE(walkTwice()) << ended(); }));
  EXPECT_GT(events_->events(), 0) << "the bridge sent no event: the reader looked at nothing";
  walker_->stop();
  EXPECT_TRUE(alive()) << ended();
  EXPECT_EQ(walker_->unanswered() + reader_->unanswered(), 0) << "calls the program never answered";
  EXPECT_GT(walker_->largest(), 50) << "the walks saw hardly anything";
}

// A screen reader asks for a child by an index it counted before: a scroll
// bar that hid, a row that went, leave fewer children than that. Every
// object of every pane and editor answers an index past its children with
// no child, and the program lives.
TEST_F(SettingsAccessibilityTest, AChildAskedForPastTheEndIsNoChild) {
  ASSERT_NO_FATAL_FAILURE(startProgram("zanvomac3://tab/four"));
  // Asks every object of the window as it is now; the objects that named a
  // child far past their end.
  auto askPastTheEnd = [&]() -> int {
    const std::vector<AtspiNode> seen = reader_->walk(root_);
    EXPECT_GT(seen.size(), 10u) << "the walk saw hardly anything";
    int named = 0;
    for (const AtspiNode& node : seen) {
      for (int index : {1 << 16, std::numeric_limits<int>::max()}) {
        const std::optional<AtspiRef> child = reader_->childAtIndex(node.ref, index);
        EXPECT_TRUE(alive()) << ended() << " asking " << node.role.toStdString() << " \""
                             << node.name.toStdString() << "\" for child " << index;
        if (!alive()) return named;
        if (child && !AtspiClient::isNull(*child)) ++named;
      }
    }
    return named;
  };
  // Every pane and editor, and each editor again as it closes.
  ASSERT_NO_FATAL_FAILURE(switchThroughEverything({"one", "two", "three", "four", "five", "six", "seven", "eight"}, [&] {
    EXPECT_EQ(askPastTheEnd(), 0) << "objects named a child past their end";
    ASSERT_TRUE(alive()) << ended();
  }));
  EXPECT_EQ(reader_->unanswered(), 0) << "calls the program never answered";
}

// A screen reader that is already reading the desktop when the program
// starts: its walks go through the window as it appears, through every pane
// as it fades in and the one it replaces goes, and through every editor as
// it opens and closes. The program lives through each of several starts.
// ZANVO_ACCESSIBILITY_STARTS sets how many (a longer run by hand).
TEST_F(SettingsAccessibilityTest, StartsAndSwitchesEverythingWhileAScreenReaderWalksIt) {
  int starts = 4;
  if (const char* asked = std::getenv("ZANVO_ACCESSIBILITY_STARTS")) starts = std::max(1, std::atoi(asked));
  ASSERT_NO_FATAL_FAILURE(shareCodeTables(40));
  for (int round = 1; round <= starts; ++round) {
    SCOPED_TRACE("start " + std::to_string(round) + " of " + std::to_string(starts));
    TreeWalker walker(address_, std::nullopt);
    // One more whole walk of the program, or its end.
    auto walkOnce = [&] {
      const int from = walker.walks();
      return runLoopUntil([&] { return !alive() || walker.walks() > from; }, 180000) && alive();
    };
    root_ = {};
    ASSERT_NO_FATAL_FAILURE(startProgram("zanvomac3://tab/four"));
    ASSERT_TRUE(walkOnce()) << ended();
    ASSERT_NO_FATAL_FAILURE(switchThroughEverything(
        {"one", "two", "three", "four", "five", "six", "seven", "eight", "four"},
        [&] { ASSERT_TRUE(walkOnce()) << ended(); }));
    walker.stop();
    ASSERT_TRUE(alive()) << ended();
    EXPECT_EQ(walker.unanswered(), 0) << "calls the program never answered";
    EXPECT_GT(walker.largest(), 50) << "the walks saw hardly anything";
    program_.terminate();
    ASSERT_TRUE(runLoopUntil([&] { return !alive(); }, 60000));
    // Gone from the registry too, before the next start is looked for.
    ASSERT_TRUE(runLoopUntil([&] {
      for (const AtspiNode& program : reader_->applications()) {
        if (program.name == QStringLiteral("ZanvoMac3Setting")) return false;
      }
      return true;
    }));
  }
  EXPECT_EQ(reader_->unanswered(), 0) << "calls the program never answered";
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
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "settings_accessibility_test.moc"
