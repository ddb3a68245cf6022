// ZanvoMac3 through a real IBus daemon of the test's own (under
// dbus-run-session): the daemon starts the program from a component file
// (the build's, or one that cmake --install wrote into a scratch prefix), or
// the program registers itself; zanvo_ibus_client is the application.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QProcess>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3/ibus/testing/test_app.h"
#include "engine/testing/sanitized_build.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"
#include "platform/ibus/testing/event_wait.h"
#include "platform/ibus/testing/ibus_client_process.h"
#include "platform/ibus/testing/private_ibus_daemon.h"
#include "platform/testing/ends_with_test.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using ibus::testing::IBusClientProcess;
using ibus::testing::PrivateIBusDaemon;
using ibus::testing::runLoopUntil;

// IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_FOCUS | IBUS_CAP_SURROUNDING_TEXT
constexpr int kCaps = 1 | 8 | 32;
constexpr int kLookupTableCap = 4;
constexpr int kPropertyCap = 16;

const std::string kBuildComponents = std::string(ZANVO_BUILD_DIR) + "/ibus/component";

// The program started by hand, its console gathered as it comes.
class Program {
 public:
  explicit Program(std::vector<std::string> arguments = {}) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    QStringList args;
    for (const std::string& a : arguments) args << QString::fromStdString(a);
    zanvo::testing::endWithTest(process_);
    process_.start(ZANVO_PROGRAM, args);
  }
  ~Program() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  std::string output() {
    output_ += process_.readAll().toStdString();
    return output_;
  }
  bool says(const std::string& text) {
    return runLoopUntil([&] { return output().find(text) != std::string::npos || ended(); }) &&
           output().find(text) != std::string::npos;
  }
  bool ended() const { return process_.state() == QProcess::NotRunning; }
  // Waits for the end; its exit code, or -1 after a crash or no end.
  int waitForEnd() {
    if (!runLoopUntil([&] { return ended(); })) return -1;
    output();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  // SIGTERM through QProcess, which sends nothing once the program has
  // ended: kill() with its pid of 0 then would signal the whole process
  // group, ctest and every test running beside.
  void terminate() { process_.terminate(); }

 private:
  QProcess process_;
  std::string output_;
};

// A syslog socket of the test's own: what the program logs arrives here.
class SystemLog {
 public:
  SystemLog() : path_(dir_.file("log")), env_("ZANVO_SYSLOG_SOCKET", path_) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof(address.sun_path) - 1);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~SystemLog() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }
  // The messages so far, one a line.
  std::string messages() {
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd_, buffer, sizeof(buffer), 0)) > 0;) messages_.append(buffer, static_cast<size_t>(n));
    return messages_;
  }
  bool got(const std::string& text) {
    return runLoopUntil([&] { return messages().find(text) != std::string::npos; });
  }

 private:
  zanvo::testing::ScratchDir dir_;
  std::string path_;
  zanvo::testing::ScopedEnv env_;
  int fd_ = -1;
  bool bound_ = false;
  std::string messages_;
};

class ZanvoMac3IBusTest : public ::testing::Test {
 protected:
  void startDaemon(std::vector<std::string> componentDirs) {
    daemon_ = std::make_unique<PrivateIBusDaemon>(std::move(componentDirs));
    std::string error;
    ASSERT_TRUE(daemon_->start(&error)) << error;
  }

  // The client's context, focused, on `engine` (the daemon starts the
  // program from its component file when it is ours).
  void startClient(IBusClientProcess& client, int caps, const std::string& engine = "zanvo") {
    ASSERT_TRUE(client.start()) << client.transcript();
    ASSERT_TRUE(client.run("context gtk3-im:zanvo-probe " + std::to_string(caps)));
    ASSERT_TRUE(client.run("focus-in"));
    ASSERT_TRUE(client.run("engine " + engine));
    ASSERT_THAT(client.events(), Contains("engine " + engine)) << client.transcript() << daemon_->output();
  }

  // The program the daemon started has opened its databases.
  bool daemonsProgramReady() {
    return runLoopUntil([&] { return daemon_->output().find("ZanvoMac3 is ready") != std::string::npos; });
  }

  PlistDict config() const {
    return getPlistTool()->readPlistDict((daemon_->folder() / "data/ZanvoMac3/config.plist").string());
  }

  // The engine the daemon starts reads its data from the build.
  zanvo::testing::ScopedEnv resources_{"ZANVO_RESOURCES", std::string(ZANVO_BUILD_DIR) + "/resources"};
  std::unique_ptr<PrivateIBusDaemon> daemon_;
};

// The installed ELF files under `prefix` (programs and libraries), by their
// first bytes.
std::vector<fs::path> elfFiles(const fs::path& prefix) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    char head[4] = {};
    std::ifstream(entry.path(), std::ios::binary).read(head, sizeof(head));
    if (std::string_view(head, sizeof(head)) == "\x7f" "ELF") files.push_back(entry.path());
  }
  return files;
}

std::string commandOutput(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, arguments);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return "failed";
  return p.readAll().toStdString();
}

// The README's install for one user, as whoever runs the tests: into a
// prefix of one's own with the defaults, found by a daemon whose
// IBUS_COMPONENT_PATH names the prefix's component folder beside IBus's own,
// typed through; then uninstall.sh leaves nothing of it.
TEST_F(ZanvoMac3IBusTest, TheUsersOwnInstallTypesThroughItsDaemonAndUninstallsWhole) {
  // The default puts the component file into the prefix; a build that names
  // another folder would install into it.
  ASSERT_THAT(zanvo::testing::readFile(std::string(ZANVO_BUILD_DIR) + "/CMakeCache.txt"),
              HasSubstr("\nZANVO_IBUS_COMPONENT_DIR:PATH=\n"));
  zanvo::testing::ScratchDir scratch;
  const std::string prefix = scratch.file("prefix");
  const std::string components = prefix + "/share/ibus/component";
  QProcess install;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"ZANVO_IBUS_COMPONENT_DIR", "IBUS_COMPONENT_PATH", "DESTDIR"}) env.remove(name);
  install.setProcessEnvironment(env);
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start("cmake", {"--install", ZANVO_BUILD_DIR, "--prefix", QString::fromStdString(prefix)});
  ASSERT_TRUE(runLoopUntil([&] { return install.state() == QProcess::NotRunning; }, 300000));
  const std::string installed = install.readAll().toStdString();
  ASSERT_EQ(install.exitCode(), 0) << installed;
  EXPECT_THAT(installed, HasSubstr("IBUS_COMPONENT_PATH=/usr/share/ibus/component:" + components + "\n"))
      << "the install says how the daemon finds it";
  const std::string xml = zanvo::testing::readFile(components + "/zanvomac3.xml");
  EXPECT_THAT(xml, HasSubstr("<exec>" + prefix + "/lib/zanvo/ZanvoMac3 --ibus</exec>"));
  EXPECT_THAT(xml, HasSubstr("<icon>" + prefix + "/share/zanvo/zanvo-ibus.svg</icon>"));
  EXPECT_TRUE(fs::is_regular_file(prefix + "/share/zanvo/zanvo-ibus.svg"));
  // Its 中 is shapes: a desktop without a Chinese font shows it too.
  const std::string icon = zanvo::testing::readFile(prefix + "/share/zanvo/zanvo-ibus.svg");
  EXPECT_THAT(icon, HasSubstr("<path"));
  EXPECT_THAT(icon, Not(HasSubstr("<text"))) << "no text, which needs a font";

  // Stripped, and naming no folder of this build or its sources. (Sanitizer
  // builds instrument with their sources' names.)
  const std::vector<fs::path> elves = elfFiles(prefix);
  EXPECT_EQ(elves.size(), 4u) << "two programs, two libraries";
  for (const fs::path& elf : elves) {
    const std::string sections = commandOutput("readelf", {"-S", "-W", QString::fromStdString(elf.string())});
    EXPECT_THAT(sections, HasSubstr(".text")) << elf;
    EXPECT_THAT(sections, ::testing::Not(HasSubstr(".debug_"))) << elf;
    EXPECT_THAT(sections, ::testing::Not(HasSubstr(".symtab"))) << elf;
    if constexpr (!zanvo::testing::kSanitizedBuild) {
      const std::string bytes = zanvo::testing::readFile(elf);
      EXPECT_EQ(bytes.find(ZANVO_BUILD_DIR), std::string::npos) << elf;
      EXPECT_EQ(bytes.find(ZANVO_SOURCE_DIR), std::string::npos) << elf;
    }
  }

  // The installed program uses its own resources and nothing else: without
  // them it says so, in every candidate list too, and where no panel shows
  // that list (a compositor without IBus's panel), in a desktop
  // notification. Return gives the letters as typed.
  zanvo::testing::ScopedEnv noResources("ZANVO_RESOURCES", std::nullopt);
  const std::string resources = prefix + "/share/zanvo";
  fs::rename(resources, resources + ".away");
  {
    zanvo::testing::TestApp notifications("/usr/bin/python3", {ZANVO_NOTIFICATION_SERVER},
                                          QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(notifications.says("ready")) << notifications.errors();
    // The candidates go to the client as IBus's lookup table.
    zanvo::testing::ScopedEnv wayland("WAYLAND_DISPLAY", "zanvo-test-none");
    startDaemon({"/usr/share/ibus/component", components});
    IBusClientProcess client;
    startClient(client, kCaps | kLookupTableCap);
    EXPECT_TRUE(runLoopUntil([&] {
      return daemon_->output().find("its resources are missing from " + resources) != std::string::npos;
    })) << daemon_->output();
    size_t from = client.mark();
    ASSERT_TRUE(client.run("type ni"));
    EXPECT_TRUE(client.waitFor(
        [](const std::string& l) {
          return l.rfind("table 1 ", 0) == 0 && l.find("赞沃输入法的资源文件缺失，请重新安装") != std::string::npos;
        },
        from))
        << client.transcript() << daemon_->output();
    const std::optional<std::string> told = notifications.saysOneOf(
        {"notify 赞沃输入法的资源文件缺失，请重新安装\t在 " + resources +
         " 里找不到它的词库。重新安装之前，回车键输入已键入的字母。"},
        0);
    EXPECT_TRUE(told.has_value()) << notifications.output() << daemon_->output();
    from = client.mark();
    ASSERT_TRUE(client.run("key Return"));
    EXPECT_TRUE(client.waitFor("commit ni", from)) << client.transcript() << daemon_->output();
    // Once: the next field the typist comes to says nothing more.
    ASSERT_TRUE(client.run("type hao"));
    ASSERT_TRUE(client.run("key Return"));
    EXPECT_TRUE(client.waitFor("commit hao", from)) << client.transcript();
    EXPECT_EQ(notifications.output().find("notify", notifications.output().find("notify") + 1), std::string::npos)
        << notifications.output();
  }
  daemon_.reset();
  fs::rename(resources + ".away", resources);

  startDaemon({"/usr/share/ibus/component", components});
  {
    IBusClientProcess client;
    startClient(client, kCaps);
    ASSERT_TRUE(daemonsProgramReady()) << daemon_->output();
    const size_t from = client.mark();
    ASSERT_TRUE(client.run("type nihao "));
    EXPECT_TRUE(client.waitFor("commit 你好", from)) << client.transcript() << daemon_->output();
  }
  daemon_.reset();

  EXPECT_EQ(commandOutput("/bin/sh", {QString::fromStdString(prefix + "/lib/zanvo/uninstall.sh")}), "");
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) left.push_back(entry.path().string());
  EXPECT_THAT(left, ::testing::IsEmpty());
}

TEST_F(ZanvoMac3IBusTest, SelfRegisteredItTypesAndGivesTheReplacedEngineBack) {
  startDaemon({"/usr/share/ibus/component"});
  IBusClientProcess client;
  startClient(client, kCaps, "xkb:us::eng");

  Program program;
  ASSERT_TRUE(program.says("ZanvoMac3 is the IBus engine now (zanvo); to switch back: ibus engine xkb:us::eng"))
      << program.output();
  ASSERT_TRUE(client.run("engine?"));
  ASSERT_THAT(client.events(), Contains("engine zanvo")) << client.transcript();
  ASSERT_TRUE(program.says("ZanvoMac3 is ready")) << program.output();
  size_t from = client.mark();
  ASSERT_TRUE(client.run("type nihao "));
  EXPECT_TRUE(client.waitFor("commit 你好", from)) << client.transcript() << program.output();

  // In a password field the keys reach the field as they are.
  ASSERT_TRUE(client.run("content-type 8 0"));  // IBUS_INPUT_PURPOSE_PASSWORD
  from = client.mark();
  ASSERT_TRUE(client.run("type ni"));
  EXPECT_THAT(client.events(from), Contains("key n 0 0")) << client.transcript();
  EXPECT_THAT(client.events(from), Contains("key i 0 0")) << client.transcript();
  ASSERT_TRUE(client.run("content-type 0 0"));
  from = client.mark();
  ASSERT_TRUE(client.run("type ni"));
  EXPECT_TRUE(client.waitFor("preedit 2 1 ni", from)) << client.transcript();
  ASSERT_TRUE(client.run("key Escape"));

  // One input method per daemon.
  Program second;
  EXPECT_EQ(second.waitForEnd(), 1);
  EXPECT_THAT(second.output(), HasSubstr("another input method serves com.qerdo.inputmethod.ZanvoMac3"));

  program.terminate();
  EXPECT_EQ(program.waitForEnd(), 0) << program.output();
  EXPECT_THAT(program.output(), HasSubstr("restored the IBus engine xkb:us::eng"));
  from = client.mark();
  ASSERT_TRUE(client.run("global?"));
  EXPECT_THAT(client.events(from), Contains("global xkb:us::eng")) << client.transcript();
}

TEST_F(ZanvoMac3IBusTest, TheConsoleGoesToTheSystemLogUnlessVerbose) {
  startDaemon({"/usr/share/ibus/component"});
  SystemLog log;
  ASSERT_TRUE(log.bound());
  IBusClientProcess client;
  startClient(client, kCaps, "xkb:us::eng");
  {
    Program program;
    ASSERT_TRUE(program.says("ZanvoMac3 is ready")) << program.output();
    ASSERT_TRUE(program.says("to switch back: ibus engine xkb:us::eng")) << program.output();
    EXPECT_TRUE(log.got("ZanvoMac3 is ready")) << "the terminal's lines are logged too";
    program.terminate();
    EXPECT_EQ(program.waitForEnd(), 0) << program.output();
    // The orderly end's console line.
    EXPECT_TRUE(log.got("ending: SIGTERM")) << log.messages();
    EXPECT_THAT(program.output(), ::testing::Not(HasSubstr("ending: SIGTERM")));
    EXPECT_THAT(program.output(), HasSubstr("restored the IBus engine xkb:us::eng")) << log.messages();
  }
  const size_t logged = log.messages().size();
  Program verbose({"--verbose"});
  ASSERT_TRUE(verbose.says("ZanvoMac3 is ready")) << verbose.output();
  ASSERT_TRUE(verbose.says("to switch back: ibus engine xkb:us::eng")) << verbose.output();
  verbose.terminate();
  EXPECT_EQ(verbose.waitForEnd(), 0) << verbose.output();
  EXPECT_THAT(verbose.output(), HasSubstr("ending: SIGTERM"));
  EXPECT_EQ(log.messages().size(), logged) << log.messages();
}

// The daemon's environment names a syslog socket where none listens.
TEST_F(ZanvoMac3IBusTest, WithoutASystemLogFocusChangesStayOffTheTerminalUnlessVerbose) {
  startDaemon({"/usr/share/ibus/component"});
  IBusClientProcess client;
  startClient(client, kCaps, "xkb:us::eng");
  for (const bool verbose : {false, true}) {
    Program program(verbose ? std::vector<std::string>{"--verbose"} : std::vector<std::string>{});
    ASSERT_TRUE(program.says("ZanvoMac3 is ready")) << program.output();
    // The daemon hands the focused context its new global engine.
    ASSERT_TRUE(runLoopUntil([&] {
      const size_t asked = client.mark();
      const std::vector<std::string> answer = client.run("engine?") ? client.events(asked) : std::vector<std::string>{};
      return std::find(answer.begin(), answer.end(), "engine zanvo") != answer.end();
    })) << client.transcript();
    ASSERT_TRUE(client.run("focus-out"));
    ASSERT_TRUE(client.run("focus-in"));
    // Once the next key's preedit is back, the focus change is through.
    const size_t from = client.mark();
    ASSERT_TRUE(client.run("type ni"));
    ASSERT_TRUE(client.waitFor("preedit 2 1 ni", from)) << client.transcript();
    ASSERT_TRUE(client.run("key Escape"));
    if (verbose) {
      EXPECT_TRUE(program.says("!!!deactivate!!!")) << program.output();
    } else {
      EXPECT_THAT(program.output(), ::testing::Not(HasSubstr("!!!deactivate!!!")));
      EXPECT_THAT(program.output(), HasSubstr("only problems are shown here (\"--verbose\" shows the whole console)"));
    }
    program.terminate();
    EXPECT_EQ(program.waitForEnd(), 0) << program.output();
    EXPECT_THAT(program.output(), HasSubstr("restored the IBus engine xkb:us::eng"));
  }
}

TEST_F(ZanvoMac3IBusTest, AfterAKilledRunTheNextStartSaysHowToGetTheKeyboardBack) {
  startDaemon({"/usr/share/ibus/component"});
  IBusClientProcess client;
  startClient(client, kCaps, "xkb:us::eng");
  const fs::path note = daemon_->folder() / "state/ZanvoMac3/replaced-ibus-engine";
  {
    Program killed;
    ASSERT_TRUE(killed.says("to switch back: ibus engine xkb:us::eng")) << killed.output();
    EXPECT_TRUE(fs::exists(note));
  }  // SIGKILL: nothing is given back
  size_t from = client.mark();
  ASSERT_TRUE(client.run("global?"));
  EXPECT_THAT(client.events(from), ::testing::Not(Contains("global xkb:us::eng"))) << client.transcript();

  Program next;
  ASSERT_TRUE(next.says("did not end in order")) << next.output();
  EXPECT_THAT(next.output(), HasSubstr("or now with: ibus engine xkb:us::eng"));
  ASSERT_TRUE(next.says("ZanvoMac3 is the IBus engine now (zanvo); to switch back: ibus engine xkb:us::eng"))
      << next.output();
  next.terminate();
  EXPECT_EQ(next.waitForEnd(), 0) << next.output();
  EXPECT_THAT(next.output(), HasSubstr("restored the IBus engine xkb:us::eng"));
  from = client.mark();
  ASSERT_TRUE(client.run("global?"));
  EXPECT_THAT(client.events(from), Contains("global xkb:us::eng")) << client.transcript();
  EXPECT_FALSE(fs::exists(note)) << "an orderly end removes the note";

  // An orderly run leaves no note: the next start has nothing to say.
  Program orderly;
  ASSERT_TRUE(orderly.says("ZanvoMac3 is the IBus engine now")) << orderly.output();
  orderly.terminate();
  EXPECT_EQ(orderly.waitForEnd(), 0);
  EXPECT_THAT(orderly.output(), ::testing::Not(HasSubstr("did not end in order")));
}

TEST_F(ZanvoMac3IBusTest, TheMenuAndTheStatusItemAreProperties) {
  startDaemon({kBuildComponents});
  IBusClientProcess client;
  startClient(client, kCaps | kPropertyCap);
  ASSERT_TRUE(daemonsProgramReady()) << daemon_->output();
  // IBusPropType: 0 normal, 1 toggle, 4 separator; state 1 checked.
  ASSERT_TRUE(client.waitFor("prop switchQuanpinMode 1 1 1 全拼")) << client.transcript();
  // The end of that list (the context may have heard an empty one first).
  const auto& lines = client.lines();
  const size_t quanPin = std::find(lines.begin(), lines.end(), "prop switchQuanpinMode 1 1 1 全拼") - lines.begin();
  ASSERT_TRUE(client.waitFor("end", quanPin)) << client.transcript();
  EXPECT_THAT(client.events(), Contains("prop switchShuangpinMode 1 0 1 双拼"));
  EXPECT_THAT(client.events(), Contains("prop InputMode 0 0 1 中"));
  EXPECT_THAT(client.events(), Contains("prop settings 0 0 1 偏好设置..."));
  EXPECT_THAT(client.events(), Contains("prop separator-1 4 0 1 "));

  size_t from = client.mark();
  ASSERT_TRUE(client.run("activate switchShuangpinMode 1"));
  ASSERT_TRUE(client.waitFor("update-property switchShuangpinMode 1 1 1 双拼", from)) << client.transcript();
  EXPECT_THAT(client.events(from), Contains("update-property switchQuanpinMode 1 0 1 全拼"));
  EXPECT_EQ(*config().at("QuanPin").boolean(), false);

  // The status item switches the mode.
  from = client.mark();
  ASSERT_TRUE(client.run("activate InputMode 0"));
  ASSERT_TRUE(client.waitFor("update-property InputMode 0 0 1 En", from)) << client.transcript();
  ASSERT_TRUE(client.run("type ni"));
  // Passed back as a key, as a keyboard typed it.
  EXPECT_THAT(client.events(from), Contains("key n 0 0"));
  EXPECT_THAT(client.events(from), Not(Contains("commit n")));

  // A Shift tap, heard through IBus (no X server here), switches it back.
  from = client.mark();
  ASSERT_TRUE(client.run("key Shift_L"));
  ASSERT_TRUE(client.waitFor("update-property InputMode 0 0 1 中", from)) << client.transcript();
  ASSERT_TRUE(client.run("type ni"));
  EXPECT_THAT(client.events(from), Contains("preedit 2 1 ni"));
}

// 五笔 chosen on fresh data imports its table first: keys typed right after
// the click wait for it and are typed in 五笔, none in the plan before, none
// as letters, none lost. Then 双拼 and back to 五笔 (switched at once).
TEST_F(ZanvoMac3IBusTest, KeysTypedRightAfterChoosingWubiAreTypedInWubi) {
  startDaemon({kBuildComponents});
  IBusClientProcess client;
  startClient(client, kCaps | kPropertyCap);
  ASSERT_TRUE(daemonsProgramReady()) << daemon_->output();
  // What the context got committed from `from` on, once it is as long as
  // `expected` (or the wait gave up).
  auto committed = [&](size_t from, const std::string& expected) {
    std::string text;
    runLoopUntil([&] {
      text.clear();
      for (const std::string& e : client.events(from)) {
        if (e.starts_with("commit ")) text += e.substr(7);
      }
      return text.size() >= expected.size();
    });
    return text;
  };
  struct Step {
    const char* before;  // a plan chosen first, waited for; or none
    const char* keys;
    const char* expected;
  };
  const Step steps[] = {
      {nullptr, "wqvb khlg aaaa trwu ", "你好中国工我们"},
      {"switchShuangpinMode", "wqvb khlg aaaa trwu ", "你好中国工我们"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.before ? step.before : "full pinyin");
    if (step.before) {
      const size_t from = client.mark();
      ASSERT_TRUE(client.run(std::string("activate ") + step.before + " 1"));
      ASSERT_TRUE(client.waitFor([&](const std::string& l) { return l.starts_with("update-property " +
                                                                             std::string(step.before) + " 1 1"); },
                                 from))
          << client.transcript();
    }
    const size_t from = client.mark();
    ASSERT_TRUE(client.run("activate switchMabiaoMode 1"));
    ASSERT_TRUE(client.run(std::string("type ") + step.keys));
    EXPECT_EQ(committed(from, step.expected), step.expected) << client.transcript() << daemon_->output();
    EXPECT_THAT(client.events(from), Not(Contains(::testing::StartsWith("forward ")))) << "no key passed as letters";
  }
  EXPECT_EQ(*config().at("CodeTableName").string(), "经典版 86 五笔");
}

TEST_F(ZanvoMac3IBusTest, InPanelModeTheCandidatesGoToThePanel) {
  // A Wayland session: no window can sit at the caret.
  zanvo::testing::ScopedEnv wayland("WAYLAND_DISPLAY", "zanvo-test-none");
  startDaemon({kBuildComponents});
  {
    IBusClientProcess client;
    startClient(client, kCaps | kLookupTableCap);
    ASSERT_TRUE(daemonsProgramReady()) << daemon_->output();
    const size_t from = client.mark();
    ASSERT_TRUE(client.run("type nihao"));
    EXPECT_TRUE(client.waitFor([](const std::string& l) { return l.rfind("table 1 0 ", 0) == 0; }, from));
    std::string table;
    for (const std::string& line : client.events(from)) {
      if (line.rfind("table 1 ", 0) == 0) table = line;
    }
    EXPECT_THAT(table, HasSubstr(" 1=你好 ")) << client.transcript();
    ASSERT_TRUE(client.run("key Escape"));
  }
  // GNOME Shell's way: the panel shows the table and its click commits.
  IBusClientProcess client;
  ASSERT_TRUE(client.start());
  ASSERT_TRUE(client.run("panel"));
  ASSERT_TRUE(client.run("context gtk3-im:zanvo-probe " + std::to_string(kCaps)));
  ASSERT_TRUE(client.run("focus-in"));
  ASSERT_TRUE(client.run("engine zanvo"));
  // One table per key: a key's signals are all through once its answer is.
  size_t from = client.mark();
  for (const char* key : {"n", "i", "h", "a", "o"}) {
    const size_t before = client.mark();
    ASSERT_TRUE(client.run(std::string("key ") + key));
    const std::vector<std::string> events = client.events(before);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& l) { return l.rfind("panel-table ", 0) == 0; }),
              1)
        << key << "\n"
        << client.transcript();
  }
  ASSERT_TRUE(client.waitFor([](const std::string& l) { return l.rfind("panel-table 1 0 ", 0) == 0; }, from))
      << client.transcript();
  // The panel's page buttons turn the pages.
  const auto tableWith = [](bool first) {
    return [first](const std::string& l) {
      return l.rfind("panel-table 1 ", 0) == 0 && (l.find(" 1=你好 ") != std::string::npos) == first;
    };
  };
  from = client.mark();
  ASSERT_TRUE(client.run("panel-page-down"));
  ASSERT_TRUE(client.waitFor(tableWith(false), from)) << client.transcript();
  from = client.mark();
  ASSERT_TRUE(client.run("panel-page-up"));
  ASSERT_TRUE(client.waitFor(tableWith(true), from)) << client.transcript();
  from = client.mark();
  ASSERT_TRUE(client.run("panel-click 0"));
  EXPECT_TRUE(client.waitFor("commit 你好", from)) << client.transcript();

  // The mode hint is the panel's auxiliary text for as long as the window
  // would show.
  from = client.mark();
  ASSERT_TRUE(client.run("key Shift_L"));
  EXPECT_TRUE(client.waitFor("panel-aux 1 En", from)) << client.transcript();
  EXPECT_TRUE(client.waitFor("panel-hide-aux", from)) << client.transcript();
}

// What the application types since `from`: the commits and the keys passed
// back to it that it typed, in order.
std::string committedSince(IBusClientProcess& client, size_t from) {
  std::string text;
  for (const std::string& line : client.events(from)) {
    if (line.rfind("commit ", 0) == 0) text += line.substr(7);
    if (line.rfind("typed ", 0) == 0) text += line.substr(6);
  }
  return text;
}

// Mail and web addresses with digits, typed in Chinese mode and ended with
// Return or Space, arrive whole: in an address a digit is text.
TEST_F(ZanvoMac3IBusTest, AddressesWithDigitsArriveAsTyped) {
  startDaemon({kBuildComponents});
  IBusClientProcess client;
  startClient(client, kCaps);
  // A GTK field: it types the keys passed back.
  ASSERT_TRUE(client.run("editor"));
  ASSERT_TRUE(daemonsProgramReady()) << daemon_->output();
  for (const char* ending : {"Return", "space"}) {
    for (const std::string address :
         {"zhangsan@163.com", "lisi@126.com", "www.163.com", "http://10.0.0.1", "12345678@qq.com"}) {
      const size_t from = client.mark();
      ASSERT_TRUE(client.run("type " + address));
      ASSERT_TRUE(client.run(std::string("key ") + ending));
      EXPECT_TRUE(client.waitFor([&](const std::string&) { return committedSince(client, from) == address; }, from))
          << ending << ": " << committedSince(client, from) << "\n"
          << client.transcript();
      EXPECT_THAT(client.events(from), Contains(StartsWith(std::string("key ") + ending + " 1 ")))
          << "taken, not typed as well";
    }
  }
}

// A digit that chooses the start of the composition and Space right
// behind it (one client call, faster than the rest is shown): Space chooses
// among the rest's candidates.
TEST_F(ZanvoMac3IBusTest, SpaceRightAfterChoosingAPartChoosesAmongTheRest) {
  // The candidates go to the client as IBus's lookup table, with its labels.
  zanvo::testing::ScopedEnv wayland("WAYLAND_DISPLAY", "zanvo-test-none");
  startDaemon({kBuildComponents});
  IBusClientProcess client;
  startClient(client, kCaps | kLookupTableCap);
  ASSERT_TRUE(client.run("editor"));
  ASSERT_TRUE(daemonsProgramReady()) << daemon_->output();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t from = client.mark();
    ASSERT_TRUE(client.run("type nihao"));
    // The label of 你 in the list shown for all of it (nihao's first is 你好).
    std::string table;
    ASSERT_TRUE(client.waitFor(
        [&](const std::string& line) {
          table = line;
          return line.starts_with("table 1 0 0 1=你好 ") && line.find("=你 ") != std::string::npos;
        },
        from))
        << client.transcript();
    const size_t at = table.find("=你 ");
    const std::string label = table.substr(table.rfind(' ', at) + 1, at - table.rfind(' ', at) - 1);
    ASSERT_TRUE(client.run("type " + label + " "));
    EXPECT_TRUE(client.waitFor([&](const std::string&) { return committedSince(client, from) == "你好"; }, from))
        << committedSince(client, from) << "\n"
        << client.transcript();
  }
}

// Mail and web addresses of every kind, typed in Chinese mode: once the
// address is known (an @, ://, www.) its digits and - _ . + = ? & % # ~ : /
// are text in it and its letters no pinyin, so it arrives as typed; a
// version number keeps its digits. Before the @, a dot after pinyin still
// commits the syllable and a full stop. Typed again, each arrives the same:
// nothing of a broken address was learned.
TEST_F(ZanvoMac3IBusTest, EveryAddressArrivesAsTypedAndTeachesNothing) {
  startDaemon({kBuildComponents});
  IBusClientProcess client;
  startClient(client, kCaps);
  // A GTK field: it types the keys passed back.
  ASSERT_TRUE(client.run("editor"));
  ASSERT_TRUE(daemonsProgramReady()) << daemon_->output();
  struct Case {
    std::string keys;
    std::string arrives;
  };
  const std::vector<Case> cases = {
      {"li.ming@qq.com", "里。ming@qq.com"},
      {"user.name+tag@mail-2.example.cn", "user。那么+tag@mail-2.example.cn"},
      {"https://example.com/a?id=123&x=4", "https://example.com/a?id=123&x=4"},
      {"ftp://10.0.0.1:8080/a_b", "ftp://10.0.0.1:8080/a_b"},
      {"git@example.com:a/b.git", "git@example.com:a/b.git"},
      {"v1.2.3", "v1.2.3"},
      {"www.a-b.cn/~me/x+y=1%20#top", "www.a-b.cn/~me/x+y=1%20#top"},
      {"mailto:zhang_san@b.cn?subject=2", "mailto:zhang_san@b.cn?subject=2"},
  };
  for (int round = 1; round <= 2; ++round) {
    for (const char* ending : {"Return", "space"}) {
      for (const Case& c : cases) {
        const size_t from = client.mark();
        ASSERT_TRUE(client.run("type " + c.keys));
        // The client's word that the key is through comes after the
        // commits it caused.
        ASSERT_TRUE(client.run(std::string("key ") + ending));
        EXPECT_EQ(committedSince(client, from), c.arrives) << "round " << round << ", " << ending << "\n"
                                                           << client.transcript();
      }
    }
  }
}

// "ibus restart" (as after an update or a removal): the daemon ends the
// programs it started and answers nothing until it runs again, so the
// program ends without asking it anything (a call there held the restart up
// and could crash the daemon); then the restarted daemon starts it anew.
TEST_F(ZanvoMac3IBusTest, TheDaemonsRestartEndsTheProgramWithoutACallAndTypesOn) {
  startDaemon({kBuildComponents});
  auto ourPrograms = [&] {
    std::vector<pid_t> ours;
    for (pid_t pid : daemon_->programsStarted()) {
      const std::string line = zanvo::testing::readFile("/proc/" + std::to_string(pid) + "/cmdline");
      if (line.find("ZanvoMac3") != std::string::npos) ours.push_back(pid);
    }
    return ours;
  };
  {
    IBusClientProcess client;
    startClient(client, kCaps);
    ASSERT_TRUE(daemonsProgramReady()) << daemon_->output();
    const size_t from = client.mark();
    ASSERT_TRUE(client.run("type nihao "));
    EXPECT_TRUE(client.waitFor("commit 你好", from)) << client.transcript() << daemon_->output();
  }
  const std::string address = zanvo::testing::readFile(daemon_->addressFile());
  const std::vector<pid_t> before = ourPrograms();
  ASSERT_EQ(before.size(), 1u) << daemon_->output();
  EXPECT_NE(commandOutput("ibus", {"restart"}), "failed");
  // Ended (gone, or waiting for the daemon to collect it).
  const std::string stat = "/proc/" + std::to_string(before.front()) + "/stat";
  EXPECT_TRUE(runLoopUntil([&] {
    const std::string line = fs::exists(stat) ? zanvo::testing::readFile(stat) : "";
    const size_t name = line.rfind(") ");
    return name == std::string::npos || line.compare(name + 2, 1, "Z") == 0;
  })) << daemon_->output();
  // The restarted daemon writes its address anew (a new guid) once it listens.
  ASSERT_TRUE(runLoopUntil([&] {
    const std::string now = fs::exists(daemon_->addressFile()) ? zanvo::testing::readFile(daemon_->addressFile()) : "";
    return now.find("guid=") != std::string::npos && now != address;
  })) << daemon_->output();
  EXPECT_THAT(daemon_->output(), Not(HasSubstr("ReleaseName")));
  EXPECT_THAT(daemon_->output(), Not(HasSubstr("IBUS:ERROR")));

  IBusClientProcess client;
  startClient(client, kCaps);
  const size_t from = client.mark();
  ASSERT_TRUE(client.run("type nihao "));
  EXPECT_TRUE(client.waitFor("commit 你好", from)) << client.transcript() << daemon_->output();
  EXPECT_NE(ourPrograms(), before);
}

TEST_F(ZanvoMac3IBusTest, LosingTheDaemonEndsTheProgramInOrder) {
  startDaemon({"/usr/share/ibus/component"});
  Program program;
  ASSERT_TRUE(program.says("ZanvoMac3 is the IBus engine now")) << program.output();
  ASSERT_TRUE(daemon_->stop());
  EXPECT_EQ(program.waitForEnd(), 0) << program.output();
  EXPECT_THAT(program.output(), HasSubstr("lost the IBus daemon"));
}

TEST(ZanvoMac3ArgumentsTest, OnlyTheDaemonsFlagIsTaken) {
  zanvo::testing::ScopedEnv noDaemon("IBUS_ADDRESS", "unix:path=/nonexistent/zanvo-ibus");
  // Without a private daemon's folders the program, and libibus in it, would
  // make their folders in the HOME of whoever runs the tests.
  zanvo::testing::ScratchDir home;
  std::vector<std::unique_ptr<zanvo::testing::ScopedEnv>> folders;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                           "XDG_DOCUMENTS_DIR"}) {
    folders.push_back(std::make_unique<zanvo::testing::ScopedEnv>(name, home.path().string()));
  }
  Program unknown({"--help"});
  EXPECT_EQ(unknown.waitForEnd(), 2);
  EXPECT_THAT(unknown.output(), HasSubstr("unknown argument \"--help\""));
  Program alone;
  EXPECT_EQ(alone.waitForEnd(), 1);
  EXPECT_THAT(alone.output(), HasSubstr("no IBus daemon answers at unix:path=/nonexistent/zanvo-ibus"));
}

}  // namespace
}  // namespace zanvo
