// The installed settings program as the desktop starts it. CTest runs this
// program under dbus-run-session and scripts/with-xvfb. It installs the build into a
// scratch prefix, checks the desktop entry, registers it in scratch XDG
// folders, plays the input method itself (so the probe is answered), then:
//   xdg-open zanvomac3://tab/three   starts the program, which shows pane 2;
//   xdg-open zanvomac3://tab/eight   starts a second one, which hands the URL
//                                    to the first (pane 7) and ends.
// The desktop is GNOME's way (xdg-open hands the URL to gio): the generic
// way of Debian 12's xdg-open takes a scheme with a digit for a file name.
// The programs' console lines go to files the test watches.
#include <signal.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileSystemWatcher>
#include <QProcess>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/shell/single_instance.h"
#include "ZanvoMac3Setting/testing/event_loop.h"
#include "config/settings_command_receiver.h"
#include "engine/testing/test_env.h"
#include "platform/dbus_command_bus.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;

// Runs a program to its end; its exit code and output.
struct Ran {
  int code = -1;
  QString output;
};
Ran run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, arguments);
  Ran r;
  const bool ended =
      p.waitForStarted() && testing::runLoopUntil([&] { return p.state() == QProcess::NotRunning; }, 300000);
  if (!ended) return r;
  r.output = QString::fromUtf8(p.readAll());
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

class Answering : public SettingsCommandHandler {
 public:
  void okToUse(bool) override {}
  void handle(SettingsCommand) override {}
  bool accessTrusted() override { return true; }
};

TEST(SettingsInstallTest, TheDesktopOpensItsUrls) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-xvfb";
  zanvo::testing::ScratchDir scratch;
  const QString prefix = QString::fromStdString(scratch.file("prefix"));
  const QString home = QString::fromStdString(scratch.file("home"));
  for (const char* sub : {"data", "config", "Documents"}) fs::create_directories(scratch.path() / "home" / sub);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The input method's IBus component goes with the scratch prefix, not
  // into the system's IBus folder.
  env.insert("ZANVO_IBUS_COMPONENT_DIR", prefix + "/share/ibus/component");
  const Ran install = run("cmake", {"--install", ZANVO_BUILD_DIR, "--prefix", prefix}, env);
  ASSERT_EQ(install.code, 0) << install.output.toStdString();
  EXPECT_TRUE(fs::is_symlink(scratch.path() / "prefix/bin/ZanvoMac3Setting"));
  EXPECT_TRUE(fs::is_regular_file(scratch.path() / "prefix/lib/zanvo/ZanvoMac3Setting"));
  EXPECT_TRUE(fs::is_regular_file(scratch.path() / "prefix/share/zanvo/codetable.database"));
  EXPECT_TRUE(fs::is_regular_file(scratch.path() / "prefix/share/doc/zanvo/README.md"));
  // Every picture and page the installed documents name is installed where
  // they point (the boot-button editor's 说明 opens one of them).
  size_t named = 0;
  for (const auto& page : fs::recursive_directory_iterator(scratch.path() / "prefix/share/doc/zanvo")) {
    if (page.path().extension() != ".md") continue;
    const std::string text = zanvo::testing::readFile(page.path());
    static const std::regex kLink(R"(\]\(([^)#:]+)\))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kLink); it != std::sregex_iterator(); ++it, ++named) {
      EXPECT_TRUE(fs::is_regular_file(page.path().parent_path() / (*it)[1].str()))
          << page.path() << " names " << (*it)[1].str();
    }
  }
  EXPECT_GE(named, 8u) << "the README's pictures and the boot-button page's";
  const QString entry = prefix + "/share/applications/ZanvoMac3Setting.desktop";
  const Ran validate = run("desktop-file-validate", {entry}, env);
  EXPECT_EQ(validate.code, 0);
  EXPECT_EQ(validate.output, "") << validate.output.toStdString();
  const std::string text = zanvo::testing::readFile(entry.toStdString());
  EXPECT_NE(text.find("Exec=" + prefix.toStdString() + "/bin/ZanvoMac3Setting %u\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MimeType=x-scheme-handler/zanvomac3;\n"), std::string::npos);
  ASSERT_EQ(run("update-desktop-database", {prefix + "/share/applications"}, env).code, 0);

  // A desktop of our own: scratch folders, the entry's data folder only.
  env.insert("HOME", home);
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("XDG_DOCUMENTS_DIR", home + "/Documents");
  env.insert("XDG_DATA_DIRS", prefix + "/share");
  env.insert("QT_QPA_PLATFORM", "xcb");
  for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "ZANVO_RESOURCES", "BROWSER"}) env.remove(name);
  const Ran query = run("xdg-mime", {"query", "default", "x-scheme-handler/zanvomac3"}, env);
  EXPECT_EQ(query.output.trimmed(), "ZanvoMac3Setting.desktop");

  // The input method, here: it answers the probe.
  DBusCommandBus bus(QDBusConnection::sessionBus());
  ASSERT_TRUE(bus.isConnected());
  Answering handler;
  SettingsCommandReceiver receiver(bus, handler);

  // The console of what xdg-open starts, as it grows.
  const QString firstLog = QString::fromStdString(scratch.file("first.log"));
  const QString secondLog = QString::fromStdString(scratch.file("second.log"));
  zanvo::testing::writeFile(firstLog.toStdString(), "");
  zanvo::testing::writeFile(secondLog.toStdString(), "");
  QFileSystemWatcher watcher({firstLog, secondLog});
  auto logOf = [](const QString& path) { return QString::fromStdString(zanvo::testing::readFile(path.toStdString())); };
  auto xdgOpen = [&](const QString& url, const QString& log) {
    QProcess open;
    open.setProcessEnvironment(env);
    open.setStandardOutputFile(log, QIODevice::Append);
    open.setStandardErrorFile(log, QIODevice::Append);
    open.start("xdg-open", {url});
    EXPECT_TRUE(open.waitForStarted());
    EXPECT_TRUE(testing::runLoopUntil([&] { return open.state() == QProcess::NotRunning; }));
    return open.exitCode();
  };

  env.insert("XDG_CURRENT_DESKTOP", "GNOME");
  EXPECT_EQ(xdgOpen("zanvomac3://tab/three", firstLog), 0);
  ASSERT_TRUE(testing::runLoopUntil([&] { return logOf(firstLog).contains("show view: 2\n"); }))
      << logOf(firstLog).toStdString();
  EXPECT_TRUE(logOf(firstLog).contains("show view: 0\nshow view: 2\n")) << logOf(firstLog).toStdString();
  QDBusConnectionInterface* daemon = QDBusConnection::sessionBus().interface();
  const uint owner = daemon->servicePid(SingleInstance::kServiceName).value();
  ASSERT_GT(owner, 0u);

  // The second start ends at once, having handed its URL over.
  EXPECT_EQ(xdgOpen("zanvomac3://tab/eight", secondLog), 0);
  ASSERT_TRUE(testing::runLoopUntil([&] { return logOf(secondLog).contains("handed over 1 URL"); }))
      << logOf(secondLog).toStdString();
  ASSERT_TRUE(testing::runLoopUntil([&] { return logOf(firstLog).contains("show view: 7\n"); }))
      << logOf(firstLog).toStdString();
  EXPECT_EQ(daemon->servicePid(SingleInstance::kServiceName).value(), owner) << "the same process";
  EXPECT_FALSE(logOf(secondLog).contains("show view")) << "the second start showed no window";

  ::kill(static_cast<pid_t>(owner), SIGTERM);
  ASSERT_TRUE(
      testing::runLoopUntil([&] { return !daemon->isServiceRegistered(SingleInstance::kServiceName).value(); }));
}

}  // namespace
}  // namespace zanvo::setting

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
