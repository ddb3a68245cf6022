// Typing under Wayland as a user of a wlroots desktop does: a headless sway
// of the test's own, a private session bus (dbus-run-session) and IBus
// daemon that starts ZanvoMac3 as a Wayland client, and Wayland-native
// fields (gtk_entry.py on GTK 3, zanvo_line_edit on Qt) taking their input
// through IBus; wtype types as a virtual keyboard. Any window of ours would
// be a desktop window there, which sway tiles beside the field and gives
// the keyboard: none may appear. A Shift tap switches the mode and the keys
// typed 150 ms later reach the field, which keeps the focus all along.
//
// A headless sway has no keyboard of its own: one wtype waiting on its
// standard input stays plugged in all along, as a real keyboard would, so
// that the field has the keyboard focus before the first key. (sway hands
// the focused window the keyboard again, a leave and an enter, whenever a
// keyboard comes: each wtype run does that; the window keeps sway's focus.)
//
// sway refuses to run as root: run by root (CI), the test runs it as the
// user nobody in a folder handed to that user; everything else runs as the
// test's own user, reaching sway's socket by its full path.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3/ibus/testing/our_engine.h"
#include "ZanvoMac3/ibus/testing/test_app.h"
#include "engine/testing/scoped_env.h"
#include "platform/ibus/testing/event_wait.h"
#include "platform/ibus/testing/private_ibus_daemon.h"
#include "platform/testing/ends_with_test.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ibus::testing::PrivateIBusDaemon;
using ibus::testing::runLoopUntil;
using zanvo::testing::ScopedEnv;
using zanvo::testing::selectOurEngine;
using zanvo::testing::TestApp;
using zanvo::testing::endWithTest;

// The unprivileged user sway runs as under root.
constexpr uid_t kNobody = 65534;

// A headless sway with one 1280 x 800 output, no X server, its IPC socket
// and Wayland socket in a folder of its own. It ends with the object.
class HeadlessSway {
 public:
  HeadlessSway() : dir_(QDir::tempPath() + "/zanvo-sway-XXXXXX") {}
  ~HeadlessSway() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
      }
    }
  }

  // False, with sway's output in `error`, when it did not come up.
  bool start(std::string* error) {
    if (!dir_.isValid()) {
      *error = "no temporary folder";
      return false;
    }
    const fs::path dir = dir_.path().toStdString();
    // Once sway serves, what it starts writes the name of its socket.
    std::ofstream(dir / "ready.sh") << "printf %s \"$WAYLAND_DISPLAY\" > \"$XDG_RUNTIME_DIR/display.part\"\n"
                                    << "mv \"$XDG_RUNTIME_DIR/display.part\" \"$XDG_RUNTIME_DIR/display\"\n";
    std::ofstream(dir / "config") << "output HEADLESS-1 resolution 1280x800\n"
                                  << "xwayland disable\n"
                                  << "exec sh " << (dir / "ready.sh").string() << "\n";
    QStringList command = {"sway", "-c", QString::fromStdString((dir / "config").string())};
    if (::geteuid() == 0) {
      for (const char* name : {"", "ready.sh", "config"}) {
        if (::chown((dir / name).c_str(), kNobody, kNobody) != 0) {
          *error = "cannot hand " + (dir / name).string() + " to nobody";
          return false;
        }
      }
      // A change of user clears the parent-death signal: setpriv sets it after.
      command = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--pdeathsig", "KILL"} +
                command;
    }
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", dir_.path());
    env.insert("XDG_RUNTIME_DIR", dir_.path());
    env.insert("SWAYSOCK", socket());
    env.insert("WLR_BACKENDS", "headless");
    env.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    env.insert("WLR_RENDERER", "pixman");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    endWithTest(process_);
    process_.start(command.takeFirst(), command);
    const QString display = QString::fromStdString((dir / "display").string());
    if (!runLoopUntil([&] { return QFile::exists(display) || process_.state() == QProcess::NotRunning; }) ||
        !QFile::exists(display)) {
      *error = "sway did not come up: " + process_.readAll().toStdString();
      return false;
    }
    QFile file(display);
    file.open(QIODevice::ReadOnly);
    display_ = (dir / file.readAll().toStdString()).string();
    return true;
  }

  // The user logs out (swaymsg exit): true once sway has ended.
  bool exit() {
    ask({"exit"});
    return runLoopUntil([&] { return process_.state() == QProcess::NotRunning; });
  }

  // The Wayland socket's full path (WAYLAND_DISPLAY).
  const std::string& display() const { return display_; }
  QString socket() const { return dir_.path() + "/ipc.sock"; }

  // swaymsg's answer to a message.
  QJsonDocument ask(const QStringList& arguments) const {
    QProcess swaymsg;
    swaymsg.setProcessEnvironment(swaymsgEnvironment());
    swaymsg.start("swaymsg", QStringList{"-r"} + arguments);
    if (!swaymsg.waitForStarted() || !runLoopUntil([&] { return swaymsg.state() == QProcess::NotRunning; })) return {};
    return QJsonDocument::fromJson(swaymsg.readAllStandardOutput());
  }
  QProcessEnvironment swaymsgEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SWAYSOCK", socket());
    return env;
  }

 private:
  QTemporaryDir dir_;
  QProcess process_;
  std::string display_;
};

// The windows in sway's tree: each one's process and whether it has the
// keyboard.
struct View {
  qint64 pid = 0;
  bool focused = false;
};

void collectViews(const QJsonObject& node, std::vector<View>& views) {
  if (node.contains("pid")) views.push_back({node["pid"].toInteger(), node["focused"].toBool()});
  for (const char* children : {"nodes", "floating_nodes"}) {
    for (const QJsonValue& child : node[children].toArray()) collectViews(child.toObject(), views);
  }
}

std::vector<View> views(const HeadlessSway& sway) {
  std::vector<View> all;
  collectViews(sway.ask({"-t", "get_tree"}).object(), all);
  return all;
}

// Runs wtype to its end.
bool wtype(const QStringList& arguments) {
  QProcess p;
  p.start("wtype", arguments);
  return p.waitForStarted() && runLoopUntil([&] { return p.state() == QProcess::NotRunning; }) &&
         p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class WaylandTypingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sway_.start(&error)) << error;
    ASSERT_TRUE(runtime_.isValid());
    // What every program started from here on sees: a Wayland session and
    // no X server. Our own runtime folder: sway's belongs to nobody under root.
    env_.push_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", sway_.display()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime_.path().toStdString()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_SESSION_TYPE", "wayland"));
    env_.push_back(std::make_unique<ScopedEnv>("DISPLAY", std::nullopt));
    env_.push_back(std::make_unique<ScopedEnv>("GDK_BACKEND", "wayland"));
    // The input method too, as the daemon starts it.
    env_.push_back(std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", "wayland"));
    endWithTest(keyboard_);
    keyboard_.start("wtype", {"-"});
    ASSERT_TRUE(keyboard_.waitForStarted());
    daemon_ = std::make_unique<PrivateIBusDaemon>(
        std::vector<std::string>{std::string(ZANVO_BUILD_DIR) + "/ibus/component"});
    ASSERT_TRUE(daemon_->start(&error)) << error;
  }

  void TearDown() override {
    keyboard_.closeWriteChannel();
    if (!keyboard_.waitForFinished(10000)) keyboard_.kill();
  }

  HeadlessSway sway_;
  QTemporaryDir runtime_{QDir::tempPath() + "/zanvo-runtime-XXXXXX"};
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  QProcess keyboard_;
  zanvo::testing::ScopedEnv resources_{"ZANVO_RESOURCES", std::string(ZANVO_BUILD_DIR) + "/resources"};
  std::unique_ptr<PrivateIBusDaemon> daemon_;
};

TEST_F(WaylandTypingTest, KeysAfterAShiftTapReachTheFieldThatKeepsTheFocus) {
  struct Field {
    const char* name;
    std::function<std::unique_ptr<TestApp>()> start;
  };
  const Field fields[] = {
      {"GTK 3",
       [] {
         QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
         env.insert("GTK_IM_MODULE", "ibus");
         return std::make_unique<TestApp>("/usr/bin/python3",
                                          QStringList{ZANVO_GTK_ENTRY, "zanvo-wayland", "zanvo-wayland"}, env);
       }},
      {"Qt",
       [] {
         QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
         env.insert("QT_IM_MODULE", "ibus");
         return std::make_unique<TestApp>(ZANVO_LINE_EDIT, QStringList{}, env);
       }},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    std::unique_ptr<TestApp> entry = field.start();
    ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
    ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
    // From here on sway says what happens to windows: it listens once it
    // reports a mark set on the field's window.
    QProcess windows;
    windows.setProcessEnvironment(sway_.swaymsgEnvironment());
    endWithTest(windows);
    windows.start("swaymsg", {"-m", "-t", "subscribe", "[\"window\"]"});
    ASSERT_TRUE(windows.waitForStarted());
    std::string events;
    const auto heard = [&](const std::string& change) {
      events += windows.readAllStandardOutput().toStdString();
      return events.find("\"change\": \"" + change + "\"") != std::string::npos;
    };
    const QString mark = QString("[pid=%1] mark --add zanvo-field").arg(entry->pid());
    ASSERT_TRUE(runLoopUntil([&] { return !sway_.ask({mark}).isNull() && heard("mark"); }, 10000)) << events;

    size_t from = entry->mark();
    ASSERT_TRUE(wtype({"nihao", "-k", "space"}));
    ASSERT_TRUE(entry->says("text 你好", from)) << entry->output().substr(from) << daemon_->output();
    // A tap to English, the letters 150 ms later; a tap back to Chinese.
    from = entry->mark();
    ASSERT_TRUE(wtype({"-k", "Shift_L", "-s", "150", "hello"}));
    EXPECT_TRUE(entry->says("text 你好hello", from)) << entry->output().substr(from) << daemon_->output();
    from = entry->mark();
    ASSERT_TRUE(wtype({"-k", "Shift_L", "-s", "150", "nihao", "-k", "space"}));
    EXPECT_TRUE(entry->says("text 你好hello你好", from)) << entry->output().substr(from) << daemon_->output();

    const std::vector<View> all = views(sway_);
    ASSERT_EQ(all.size(), 1u) << sway_.ask({"-t", "get_tree"}).toJson().toStdString();
    EXPECT_EQ(all[0].pid, entry->pid());
    EXPECT_TRUE(all[0].focused);
    EXPECT_FALSE(heard("new")) << "sway opened a window:\n" << events;
    EXPECT_FALSE(heard("focus")) << "sway moved the focus:\n" << events;
    windows.kill();
    windows.waitForFinished();
    EXPECT_THAT(daemon_->output(), Not(HasSubstr("window opacity")));
  }
}

// A user of a compositor without IBus's panel logs in twice: each login
// starts a new sway and, as its configuration says (the README's line), a
// new IBus daemon that replaces the one the last session left, with the
// input method's --select as the program the daemon starts at its start in
// place of a panel. Nothing else chooses an engine: the panel that would is
// missing. Chinese types at each login.
TEST(WaylandLoginTest, ChineseTypesAtEveryLogin) {
  // What stays from one login to the next: the user's folders.
  QTemporaryDir home(QDir::tempPath() + "/zanvo-home-XXXXXX");
  ASSERT_TRUE(home.isValid());
  const std::string folder = home.path().toStdString();
  std::vector<std::unique_ptr<ScopedEnv>> env;
  for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
           {"HOME", folder},
           {"XDG_CONFIG_HOME", folder + "/.config"},
           {"XDG_CACHE_HOME", folder + "/.cache"},
           {"XDG_DATA_HOME", folder + "/.local/share"},
           {"XDG_STATE_HOME", folder + "/.local/state"},
           {"IBUS_ADDRESS_FILE", folder + "/.config/ibus/bus/address"},
           // IBus's own folder too, as for an install of the user's own: its
           // configuration service is there.
           {"IBUS_COMPONENT_PATH", "/usr/share/ibus/component:" + std::string(ZANVO_BUILD_DIR) + "/ibus/component"},
           {"GSETTINGS_BACKEND", "memory"},
           {"XDG_SESSION_TYPE", "wayland"},
           {"GDK_BACKEND", "wayland"},
           {"QT_QPA_PLATFORM", "wayland"},
           {"ZANVO_RESOURCES", std::string(ZANVO_BUILD_DIR) + "/resources"},
       }) {
    env.push_back(std::make_unique<ScopedEnv>(name, value));
  }
  env.push_back(std::make_unique<ScopedEnv>("DISPLAY", std::nullopt));
  env.push_back(std::make_unique<ScopedEnv>("IBUS_ADDRESS", std::nullopt));
  const QString select = QString::fromStdString(std::string(ZANVO_BUILD_DIR) + "/ZanvoMac3/ZanvoMac3 --select");

  // The daemons outlive their session, as "ibus-daemon -d" does; the last
  // one ends with the test.
  std::vector<std::unique_ptr<QProcess>> daemons;
  for (int login = 1; login <= 2; ++login) {
    SCOPED_TRACE("login " + std::to_string(login));
    HeadlessSway sway;
    std::string error;
    ASSERT_TRUE(sway.start(&error)) << error;
    QTemporaryDir runtime(QDir::tempPath() + "/zanvo-runtime-XXXXXX");
    ASSERT_TRUE(runtime.isValid());
    ScopedEnv display("WAYLAND_DISPLAY", sway.display());
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().toStdString());

    auto daemon = std::make_unique<QProcess>();
    daemon->setProcessChannelMode(QProcess::MergedChannels);
    endWithTest(*daemon);
    // --verbose: what the programs it starts print comes out here.
    daemon->start("ibus-daemon", {"--replace", "--verbose", "--panel=" + select});
    ASSERT_TRUE(daemon->waitForStarted());
    std::string said;
    const auto saidSoFar = [&]() -> const std::string& {
      said += daemon->readAll().toStdString();
      return said;
    };
    ASSERT_TRUE(runLoopUntil([&] {
      return saidSoFar().find("ZanvoMac3 is ready") != std::string::npos ||
             daemon->state() == QProcess::NotRunning;
    })) << saidSoFar();
    ASSERT_THAT(saidSoFar(), HasSubstr("ZanvoMac3 is ready"));
    daemons.push_back(std::move(daemon));

    QProcess keyboard;
    endWithTest(keyboard);
    keyboard.start("wtype", {"-"});
    ASSERT_TRUE(keyboard.waitForStarted());
    QProcessEnvironment fieldEnv = QProcessEnvironment::systemEnvironment();
    fieldEnv.insert("GTK_IM_MODULE", "ibus");
    TestApp entry("/usr/bin/python3", {ZANVO_GTK_ENTRY, "zanvo-login", "zanvo-login"}, fieldEnv);
    ASSERT_TRUE(entry.says("ready")) << entry.output() << entry.errors();
    const size_t from = entry.mark();
    ASSERT_TRUE(wtype({"nihao", "-k", "space"}));
    EXPECT_TRUE(entry.says("text 你好", from)) << entry.output().substr(from) << saidSoFar();

    keyboard.closeWriteChannel();
    if (!keyboard.waitForFinished(10000)) keyboard.kill();
    ASSERT_TRUE(sway.exit());
  }
}

}  // namespace
}  // namespace zanvo

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
