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

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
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
#include "platform/ibus/testing/ibus_client_process.h"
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
// and Wayland socket in a folder of its own, and `configuration`'s lines
// after its own. It ends with the object.
class HeadlessSway {
 public:
  explicit HeadlessSway(std::string configuration = "")
      : dir_(QDir::tempPath() + "/zanvo-sway-XXXXXX"), configuration_(std::move(configuration)) {}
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
                                  << "exec sh " << (dir / "ready.sh").string() << "\n"
                                  << configuration_;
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
  qint64 pid() const { return process_.processId(); }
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
  std::string configuration_;
  QProcess process_;
  std::string display_;
};

// A process's command line, its arguments separated by blanks; empty once
// it has ended (a zombie too).
std::string commandLine(qint64 pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream stat(proc + "/stat");
  std::string fields;
  std::getline(stat, fields);
  const size_t name = fields.rfind(')');
  if (name == std::string::npos || name + 2 >= fields.size() || fields[name + 2] == 'Z') return "";
  std::ifstream in(proc + "/cmdline");
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::replace(line.begin(), line.end(), '\0', ' ');
  return line;
}

// The running processes with `accepted` stat fields and environment, by
// their ids, with their command lines. Another user's are left out unless
// we are root.
std::vector<std::pair<qint64, std::string>> processes(
    const std::function<bool(qint64 ppid, const std::string& environment)>& accepted) {
  std::vector<std::pair<qint64, std::string>> found;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string fields;
    std::getline(stat, fields);
    const size_t end = fields.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream rest(fields.substr(end + 2));
    std::string state;
    qint64 ppid = 0;
    rest >> state >> ppid;
    if (state == "Z") continue;
    std::ifstream in(entry.path() / "environ");
    const std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!accepted(ppid, environment)) continue;
    const qint64 pid = std::stoll(name);
    std::string line = commandLine(pid);
    if (!line.empty()) found.emplace_back(pid, std::move(line));
  }
  return found;
}

// `parent`'s running child processes.
std::vector<std::pair<qint64, std::string>> childProcesses(qint64 parent) {
  return processes([&](qint64 ppid, const std::string&) { return ppid == parent; });
}

// The windows in sway's tree: each one's process and whether it has the
// keyboard.
struct View {
  qint64 pid = 0;
  bool focused = false;
  std::string name;  // the window's title
};

void collectViews(const QJsonObject& node, std::vector<View>& views) {
  if (node.contains("pid")) {
    views.push_back({node["pid"].toInteger(), node["focused"].toBool(), node["name"].toString().toStdString()});
  }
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

// sway's window events from the time it listens, as they come.
class WindowEvents {
 public:
  explicit WindowEvents(const HeadlessSway& sway) : sway_(sway) {
    process_.setProcessEnvironment(sway.swaymsgEnvironment());
    endWithTest(process_);
    process_.start("swaymsg", {"-m", "-t", "subscribe", "[\"window\"]"});
  }
  ~WindowEvents() {
    process_.kill();
    process_.waitForFinished();
  }
  // Starts listening: true once sway reports a mark set on `pid`'s window.
  bool listen(qint64 pid) {
    if (!process_.waitForStarted()) return false;
    const QString mark = QString("[pid=%1] mark --add zanvo-field").arg(pid);
    return runLoopUntil([&] { return !sway_.ask({mark}).isNull() && heard("mark"); }, 10000);
  }
  bool heard(const std::string& change) {
    events_ += process_.readAllStandardOutput().toStdString();
    return events_.find("\"change\": \"" + change + "\"") != std::string::npos;
  }
  const std::string& all() const { return events_; }

 private:
  const HeadlessSway& sway_;
  QProcess process_;
  std::string events_;
};

// An installation without its resources, as the typist meets it on a sway
// of its own: the panel that would show its only candidate is missing, so
// the first field that takes the input method says so some other way. With
// a notification service (mako, dunst) that is a notification; with none
// (Debian's sway recommends none) a window of the input method's own, which
// Return closes. Either way the field has the keyboard after it, and Return
// there types the letters as typed.
class WaylandWithoutResourcesTest : public WaylandTypingTest {
 protected:
  static constexpr const char* kTitle = "赞沃输入法的资源文件缺失，请重新安装";

  // A GTK field that sway reports on from the time it shows, with our
  // engine chosen (as in selectOurEngine) once it has the keyboard; true
  // once the input method has found its resources missing.
  bool typeInAField() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GTK_IM_MODULE", "ibus");
    entry_ = std::make_unique<TestApp>("/usr/bin/python3",
                                       QStringList{ZANVO_GTK_ENTRY, "zanvo-wayland", "zanvo-wayland"}, env);
    EXPECT_TRUE(entry_->says("ready")) << entry_->output() << entry_->errors();
    windows_ = std::make_unique<WindowEvents>(sway_);
    EXPECT_TRUE(windows_->listen(entry_->pid())) << windows_->all();
    ibus::testing::IBusClientProcess client;
    if (!client.start() || !client.run("global zanvo")) return false;
    return runLoopUntil([&] { return daemon_->output().find("its resources are missing from") != std::string::npos; });
  }
  // Return in the field, which has the keyboard, types what was composed.
  void returnTypesTheLetters() {
    ASSERT_TRUE(runLoopUntil([&] {
      const std::vector<View> now = views(sway_);
      return now.size() == 1 && now[0].pid == entry_->pid() && now[0].focused;
    })) << sway_.ask({"-t", "get_tree"}).toJson().toStdString();
    const size_t from = entry_->mark();
    ASSERT_TRUE(wtype({"ni", "-k", "Return"}));
    EXPECT_TRUE(entry_->says("text ni", from)) << entry_->output().substr(from) << daemon_->output();
    EXPECT_EQ(views(sway_).size(), 1u) << "once";
  }

  QTemporaryDir empty_{QDir::tempPath() + "/zanvo-resources-XXXXXX"};
  ScopedEnv noResources_{"ZANVO_RESOURCES", empty_.path().toStdString()};
  std::unique_ptr<TestApp> entry_;
  std::unique_ptr<WindowEvents> windows_;
};

TEST_F(WaylandWithoutResourcesTest, WithoutANotificationServiceAWindowOfItsOwnSaysSo) {
  ASSERT_TRUE(typeInAField()) << daemon_->output();
  ASSERT_TRUE(runLoopUntil([&] { return windows_->heard("focus"); })) << windows_->all() << daemon_->output();
  const std::vector<View> all = views(sway_);
  const auto notice = std::find_if(all.begin(), all.end(), [&](const View& v) { return v.name == kTitle; });
  ASSERT_NE(notice, all.end()) << sway_.ask({"-t", "get_tree"}).toJson().toStdString();
  EXPECT_NE(notice->pid, entry_->pid());
  EXPECT_TRUE(notice->focused);
  // Return takes its button; the field has the keyboard again.
  ASSERT_TRUE(wtype({"-k", "Return"}));
  ASSERT_TRUE(runLoopUntil([&] { return windows_->heard("close"); })) << windows_->all();
  returnTypesTheLetters();
}

TEST_F(WaylandWithoutResourcesTest, WithANotificationServiceItsNotificationSaysSo) {
  TestApp notifications("/usr/bin/python3", {ZANVO_NOTIFICATION_SERVER}, QProcessEnvironment::systemEnvironment());
  ASSERT_TRUE(notifications.says("ready")) << notifications.errors();
  ASSERT_TRUE(typeInAField()) << daemon_->output();
  const std::string told = std::string("notify ") + kTitle + "\t在 " + empty_.path().toStdString() +
                           " 里找不到它的词库。重新安装之前，回车键输入已键入的字母。";
  EXPECT_TRUE(notifications.says(told, 0)) << notifications.output() << daemon_->output();
  returnTypesTheLetters();
  EXPECT_FALSE(windows_->heard("new")) << "sway opened a window:\n" << windows_->all();
  EXPECT_EQ(notifications.output().find("notify", notifications.output().find("notify") + 1), std::string::npos)
      << notifications.output();
}

// The lines of sway's configuration that the README gives, the key
// bindings (its daemon line starts programs of the session, which a test
// cannot let loose), as the user adds them to sway's default
// configuration: sway starts with them and shows no bar of errors
// ("There are errors in your config file", swaynag, which sway starts as it
// reads the configuration). The same lines without their --no-warn, which
// rebind a key of the default configuration, show it: that is how the bar
// is seen.
TEST(SwayConfigurationTest, TheReadmesKeyBindingsRaiseNoErrorBesideTheDefaultConfiguration) {
  std::vector<std::string> bindings;
  {
    std::ifstream readme(ZANVO_SOURCE_DIR "/README.md");
    for (std::string line; std::getline(readme, line);) {
      if (line.rfind("    bindsym ", 0) == 0) bindings.push_back(line.substr(4));
    }
  }
  ASSERT_FALSE(bindings.empty()) << "the README gives no bindsym line";
  // The default configuration, but for what needs a desktop beyond sway:
  // its wallpaper (Debian's sway-backgrounds) and config.d's lines, which
  // hand the environment to the user's systemd and D-Bus.
  std::string defaults;
  {
    std::ifstream in("/etc/sway/config");
    ASSERT_TRUE(in) << "sway's default configuration";
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("output * bg ", 0) == 0 || line.rfind("include /etc/sway/config.d", 0) == 0) continue;
      defaults += line + "\n";
    }
  }
  ASSERT_THAT(defaults, HasSubstr("bindsym $mod+space ")) << "the key the README's line takes";
  const auto swaynagShows = [&](const std::string& added, std::string* children) {
    HeadlessSway sway(defaults + added);
    std::string error;
    EXPECT_TRUE(sway.start(&error)) << error;
    // sway starts swaynag (in a process of its own, as it starts the
    // configuration's exec lines) before it serves: once it answers, and
    // each process of the session has left sway's copy for its own
    // program, swaynag is among them.
    EXPECT_FALSE(sway.ask({"-t", "get_version"}).isNull());
    const std::string own = commandLine(sway.pid());
    const std::string session = "SWAYSOCK=" + sway.socket().toStdString() + '\0';
    std::vector<std::pair<qint64, std::string>> now;
    EXPECT_TRUE(runLoopUntil([&] {
      now = processes([&](qint64, const std::string& environment) {
        return environment.find(session) != std::string::npos;
      });
      return std::none_of(now.begin(), now.end(),
                          [&](const auto& p) { return p.first != sway.pid() && p.second == own; });
    }));
    bool shown = false;
    for (const auto& [pid, line] : now) {
      *children += line + "\n";
      shown = shown || line.find("swaynag") != std::string::npos;
    }
    return shown;
  };
  std::string lines;
  std::string unwarned;
  for (const std::string& binding : bindings) {
    lines += binding + "\n";
    std::string line = binding;
    if (const size_t flag = line.find(" --no-warn"); flag != std::string::npos) line.erase(flag, 10);
    unwarned += line + "\n";
  }
  std::string children;
  EXPECT_FALSE(swaynagShows(lines, &children)) << lines << children;
  children.clear();
  EXPECT_TRUE(swaynagShows(unwarned, &children)) << unwarned << children;
}

// The daemon's panel option of the README's sway line: the input method's
// --select, run through a shell so that the daemon starts whether or not
// the program is there.
QString swayLinePanel(const std::string& program) {
  return QString::fromStdString("--panel=/bin/sh -c '" + program + " --select'");
}

// A user's own folders, which stay from one login to the next, and the
// session's environment that every program started from here sees. The
// IBus component folder is the user's own, as for an install of their own;
// IBus's own folder too (its keyboard engine and configuration service).
class UserFolders {
 public:
  explicit UserFolders(const std::string& components) {
    const std::string folder = home_.path().toStdString();
    for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
             {"HOME", folder},
             {"XDG_CONFIG_HOME", folder + "/.config"},
             {"XDG_CACHE_HOME", folder + "/.cache"},
             {"XDG_DATA_HOME", folder + "/.local/share"},
             {"XDG_STATE_HOME", folder + "/.local/state"},
             {"IBUS_ADDRESS_FILE", folder + "/.config/ibus/bus/address"},
             {"IBUS_COMPONENT_PATH", "/usr/share/ibus/component:" + components},
             {"GSETTINGS_BACKEND", "memory"},
             {"XDG_SESSION_TYPE", "wayland"},
             {"GDK_BACKEND", "wayland"},
             {"QT_QPA_PLATFORM", "wayland"},
             {"ZANVO_RESOURCES", std::string(ZANVO_BUILD_DIR) + "/resources"},
         }) {
      env_.push_back(std::make_unique<ScopedEnv>(name, value));
    }
    env_.push_back(std::make_unique<ScopedEnv>("DISPLAY", std::nullopt));
    env_.push_back(std::make_unique<ScopedEnv>("IBUS_ADDRESS", std::nullopt));
  }
  bool valid() const { return home_.isValid(); }
  fs::path path() const { return home_.path().toStdString(); }

 private:
  QTemporaryDir home_{QDir::tempPath() + "/zanvo-home-XXXXXX"};
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// The daemon's address file as it is now.
std::string addressFile() {
  std::ifstream in(std::getenv("IBUS_ADDRESS_FILE"));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One login: a new sway, a runtime folder, and the IBus daemon its
// configuration starts with `panel`, which replaces the one the last
// session left (daemons outlive their session, as "ibus-daemon -d" does).
// --verbose: what the programs the daemon starts print comes out here.
class Login {
 public:
  bool start(const QString& panel, std::string* error) {
    if (!sway_.start(error)) return false;
    if (!runtime_.isValid()) {
      *error = "no runtime folder";
      return false;
    }
    display_ = std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", sway_.display());
    runtimeDir_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime_.path().toStdString());
    daemon_ = std::make_unique<QProcess>();
    daemon_->setProcessChannelMode(QProcess::MergedChannels);
    endWithTest(*daemon_);
    daemon_->start("ibus-daemon", {"--replace", "--verbose", panel});
    if (!daemon_->waitForStarted()) {
      *error = "ibus-daemon did not start";
      return false;
    }
    endWithTest(keyboard_);
    keyboard_.start("wtype", {"-"});
    return keyboard_.waitForStarted();
  }
  // The user logs out; the daemon stays.
  std::unique_ptr<QProcess> logOut() {
    keyboard_.closeWriteChannel();
    if (!keyboard_.waitForFinished(10000)) keyboard_.kill();
    EXPECT_TRUE(sway_.exit());
    return std::move(daemon_);
  }
  // Everything the daemon has printed so far.
  const std::string& said() {
    said_ += daemon_->readAll().toStdString();
    return said_;
  }
  // Waits until the daemon has printed `text` (true) or ended.
  bool daemonSays(const std::string& text) {
    runLoopUntil([&] { return said().find(text) != std::string::npos || !daemonRuns(); });
    return said().find(text) != std::string::npos;
  }
  bool daemonRuns() const { return daemon_->state() != QProcess::NotRunning; }
  qint64 daemonPid() const { return daemon_->processId(); }
  // Waits until the daemon has written an address file other than
  // `before` (true), as it does at its start and at each restart, before
  // it starts its panel command; or until it ends.
  bool daemonListens(const std::string& before) {
    const std::string pid = "IBUS_DAEMON_PID=" + std::to_string(daemon_->processId()) + "\n";
    const auto written = [&] {
      const std::string now = addressFile();
      return now != before && now.find(pid) != std::string::npos;
    };
    runLoopUntil([&] { return written() || !daemonRuns(); });
    return written();
  }

 private:
  HeadlessSway sway_;
  QTemporaryDir runtime_{QDir::tempPath() + "/zanvo-runtime-XXXXXX"};
  std::unique_ptr<ScopedEnv> display_;
  std::unique_ptr<ScopedEnv> runtimeDir_;
  std::unique_ptr<QProcess> daemon_;
  QProcess keyboard_;
  std::string said_;
};

// A GTK field of the session, taking its input through IBus.
std::unique_ptr<TestApp> gtkField() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("GTK_IM_MODULE", "ibus");
  return std::make_unique<TestApp>("/usr/bin/python3", QStringList{ZANVO_GTK_ENTRY, "zanvo-login", "zanvo-login"},
                                   env);
}

// An ibus command's exit status and output.
struct IBusRan {
  int code = -1;
  std::string output;
};
IBusRan ibusCommand(const QStringList& arguments) {
  QProcess ibus;
  ibus.setProcessChannelMode(QProcess::MergedChannels);
  endWithTest(ibus);
  ibus.start("ibus", arguments);
  IBusRan ran;
  if (!ibus.waitForStarted() || !runLoopUntil([&] { return ibus.state() == QProcess::NotRunning; })) return ran;
  ran.output = ibus.readAll().toStdString();
  ran.code = ibus.exitStatus() == QProcess::NormalExit ? ibus.exitCode() : -1;
  return ran;
}

// nihao Space typed into a new GTK field of `session`, once the daemon
// types with `engine`, gives `text` there. (Our "ready" says the engine's
// databases are open; the selection the login started may be answered
// after it.)
void nihaoSpaceTypes(Login& session, const std::string& engine, const std::string& text) {
  ASSERT_TRUE(runLoopUntil([&] { return ibusCommand({"engine"}).output == engine + "\n"; }))
      << "the daemon's engine is " << ibusCommand({"engine"}).output << session.said();
  std::unique_ptr<TestApp> entry = gtkField();
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  const size_t from = entry->mark();
  ASSERT_TRUE(wtype({"nihao", "-k", "space"}));
  EXPECT_TRUE(entry->says("text " + text, from)) << entry->output().substr(from) << session.said();
}

// A user of a compositor without IBus's panel logs in twice: each login
// starts a new sway and, as its configuration says (the README's line), a
// new IBus daemon that replaces the one the last session left, with the
// input method's --select as the command the daemon starts at its start in
// place of a panel. Nothing else chooses an engine: the panel that would is
// missing. Chinese types at each login.
TEST(WaylandLoginTest, ChineseTypesAtEveryLogin) {
  UserFolders user(std::string(ZANVO_BUILD_DIR) + "/ibus/component");
  ASSERT_TRUE(user.valid());
  const QString panel = swayLinePanel(std::string(ZANVO_BUILD_DIR) + "/ZanvoMac3/ZanvoMac3");
  std::vector<std::unique_ptr<QProcess>> daemons;
  for (int login = 1; login <= 2; ++login) {
    SCOPED_TRACE("login " + std::to_string(login));
    Login session;
    std::string error;
    ASSERT_TRUE(session.start(panel, &error)) << error;
    ASSERT_TRUE(session.daemonSays("ZanvoMac3 is ready")) << session.said();
    ASSERT_NO_FATAL_FAILURE(nihaoSpaceTypes(session, "zanvo", "你好"));
    daemons.push_back(session.logOut());
  }
}

// The user removes the input method of their own install as the README
// says (the program and its component file gone, "ibus restart") without
// touching sway's configuration yet: IBus's daemon runs on, right after the
// restart and at the next login, and types with IBus's keyboard engine once
// the user chooses it.
TEST(WaylandLoginTest, AfterTheRemovalIBusTypesWithItsKeyboardEngine) {
  QTemporaryDir components(QDir::tempPath() + "/zanvo-components-XXXXXX");
  ASSERT_TRUE(components.isValid());
  UserFolders user(components.path().toStdString());
  ASSERT_TRUE(user.valid());
  // The installed program and component file, as far as the session sees
  // them: a program of the prefix that runs the build's.
  const fs::path program = user.path() / ".local/lib/zanvo/ZanvoMac3";
  fs::create_directories(program.parent_path());
  std::ofstream(program) << "#!/bin/sh\nexec " << ZANVO_BUILD_DIR << "/ZanvoMac3/ZanvoMac3 \"$@\"\n";
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  const fs::path component = fs::path(components.path().toStdString()) / "zanvomac3.xml";
  fs::copy_file(std::string(ZANVO_BUILD_DIR) + "/ibus/component/zanvomac3.xml", component);
  const QString panel = swayLinePanel(program.string());

  std::vector<std::unique_ptr<QProcess>> daemons;
  {
    SCOPED_TRACE("login with the input method");
    Login session;
    std::string error;
    ASSERT_TRUE(session.start(panel, &error)) << error;
    ASSERT_TRUE(session.daemonSays("ZanvoMac3 is ready")) << session.said();
    ASSERT_NO_FATAL_FAILURE(nihaoSpaceTypes(session, "zanvo", "你好"));

    // The removal: the files go, then "ibus restart". The restarted daemon
    // runs its panel command again, which no longer finds the program.
    fs::remove(program);
    fs::remove(component);
    const std::string address = addressFile();
    EXPECT_EQ(ibusCommand({"restart"}).code, 0);
    EXPECT_TRUE(session.daemonListens(address)) << session.said();
    const IBusRan engines = ibusCommand({"list-engine", "--name-only"});
    EXPECT_EQ(engines.code, 0) << engines.output << session.said();
    EXPECT_THAT(engines.output, HasSubstr("xkb:us::eng\n"));
    EXPECT_THAT(engines.output, Not(HasSubstr("zanvo")));
    EXPECT_TRUE(session.daemonRuns()) << session.said();
    daemons.push_back(session.logOut());
  }
  {
    SCOPED_TRACE("the next login");
    Login session;
    std::string error;
    const std::string address = addressFile();
    ASSERT_TRUE(session.start(panel, &error)) << error;
    ASSERT_TRUE(session.daemonListens(address)) << session.said();
    EXPECT_EQ(ibusCommand({"list-engine", "--name-only"}).code, 0) << session.said();
    ASSERT_TRUE(session.daemonRuns()) << session.said();
    // Without an X server "ibus engine" fails at setxkbmap, once it has set
    // the engine.
    ibusCommand({"engine", "xkb:us::eng"});
    const IBusRan engine = ibusCommand({"engine"});
    EXPECT_EQ(engine.code, 0) << engine.output << session.said();
    EXPECT_EQ(engine.output, "xkb:us::eng\n") << session.said();
    EXPECT_THAT(ibusCommand({"list-engine"}).output, Not(HasSubstr("zanvo")));
    ASSERT_NO_FATAL_FAILURE(nihaoSpaceTypes(session, "xkb:us::eng", "nihao "));
    EXPECT_TRUE(session.daemonRuns()) << session.said();
    daemons.push_back(session.logOut());
  }
}

// The input method's process that the daemon started; 0 when none runs.
qint64 engineProcess(const Login& session) {
  for (const auto& [pid, line] : childProcesses(session.daemonPid())) {
    if (line.find("ZanvoMac3 --ibus") != std::string::npos) return pid;
  }
  return 0;
}

// Replaces `file` with `text` as an install does: a new file in its place.
void replaceFile(const fs::path& file, const std::string& text) {
  const fs::path next = file.string() + ".new";
  std::ofstream(next) << text;
  fs::permissions(next, fs::status(file).permissions());
  fs::rename(next, file);
}

// A sway user installs another version over the running one: it ends
// itself for the new one, and nothing but itself can choose an engine again
// (no panel runs; the daemon does not restart). The field typed in before
// types on in Chinese, through the new version.
TEST(WaylandLoginTest, AnotherVersionInstalledOverTheRunningOneTypesOn) {
  QTemporaryDir components(QDir::tempPath() + "/zanvo-components-XXXXXX");
  ASSERT_TRUE(components.isValid());
  UserFolders user(components.path().toStdString());
  ASSERT_TRUE(user.valid());
  // The installed program, component file and resources as far as the
  // session sees them: a program of the prefix that runs the build's, the
  // build's resources but for the information file, the prefix's own.
  const fs::path program = user.path() / ".local/lib/zanvo/ZanvoMac3";
  fs::create_directories(program.parent_path());
  const std::string script = std::string("#!/bin/sh\nexec ") + ZANVO_BUILD_DIR + "/ZanvoMac3/ZanvoMac3 \"$@\"\n";
  std::ofstream(program) << script;
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  {
    // The component file names the prefix's program.
    std::ifstream in(std::string(ZANVO_BUILD_DIR) + "/ibus/component/zanvomac3.xml");
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string built = std::string(ZANVO_BUILD_DIR) + "/ZanvoMac3/ZanvoMac3 --ibus";
    const size_t exec = xml.find(built);
    ASSERT_NE(exec, std::string::npos) << xml;
    xml.replace(exec, built.size(), program.string() + " --ibus");
    std::ofstream(fs::path(components.path().toStdString()) / "zanvomac3.xml") << xml;
  }
  const fs::path resources = user.path() / ".local/share/zanvo";
  fs::create_directories(resources);
  for (const fs::directory_entry& entry : fs::directory_iterator(std::string(ZANVO_BUILD_DIR) + "/resources")) {
    const fs::path to = resources / entry.path().filename();
    if (entry.path().filename() == "Info.plist") {
      fs::copy_file(entry.path(), to);
    } else {
      fs::create_symlink(entry.path(), to);
    }
  }
  ScopedEnv installed("ZANVO_RESOURCES", resources.string());
  std::ifstream in(resources / "Info.plist");
  const std::string info((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string versionKey = "<key>CFBundleVersion</key>";
  const size_t at = info.find("<string>", info.find(versionKey));
  ASSERT_TRUE(info.find(versionKey) != std::string::npos && at != std::string::npos) << info;

  Login session;
  std::string error;
  ASSERT_TRUE(session.start(swayLinePanel(program.string()), &error)) << error;
  ASSERT_TRUE(session.daemonSays("ZanvoMac3 is ready")) << session.said();
  ASSERT_TRUE(runLoopUntil([&] { return ibusCommand({"engine"}).output == "zanvo\n"; })) << session.said();
  std::unique_ptr<TestApp> entry = gtkField();
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  size_t from = entry->mark();
  ASSERT_TRUE(wtype({"nihao", "-k", "space"}));
  ASSERT_TRUE(entry->says("text 你好", from)) << entry->output().substr(from) << session.said();
  const qint64 first = engineProcess(session);
  ASSERT_NE(first, 0) << session.said();

  // The other version's install: the program and the information file
  // with another version replaced while the first one runs.
  replaceFile(program, script);
  replaceFile(resources / "Info.plist", info.substr(0, at) + "<string>0.0.1-other" +
                                            info.substr(info.find("</string>", at)));
  ASSERT_TRUE(runLoopUntil([&] { return commandLine(first).empty(); }, 60000)) << session.said();
  ASSERT_TRUE(runLoopUntil([&] {
    const qint64 now = engineProcess(session);
    return now != 0 && now != first && ibusCommand({"engine"}).output == "zanvo\n";
  }, 60000)) << "the daemon's engine is " << ibusCommand({"engine"}).output << session.said();
  from = entry->mark();
  ASSERT_TRUE(wtype({"nihao", "-k", "space"}));
  EXPECT_TRUE(entry->says("text 你好你好", from)) << entry->output().substr(from) << session.said();
  std::unique_ptr<QProcess> daemon = session.logOut();
}

}  // namespace
}  // namespace zanvo

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
