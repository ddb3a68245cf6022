// Typing into real applications on a virtual X server (scripts/with-xvfb)
// through a private IBus daemon (dbus-run-session), keys sent by xdotool as a
// keyboard would: a Qt QLineEdit with Qt's IBus module, and a GTK entry
// (zenity) with GTK's. The daemon starts ZanvoMac3 from the build's component
// file; its candidate window shows on the same X server. A screenshot of the
// entry with the composition and our window goes to <build>/screenshots.
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/testing/scoped_env.h"
#include "platform/ibus/testing/event_wait.h"
#include "platform/ibus/testing/ibus_client_process.h"
#include "platform/ibus/testing/private_ibus_daemon.h"
#include "platform/imhost/qt_main_queue.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ibus::testing::IBusClientProcess;
using ibus::testing::PrivateIBusDaemon;
using ibus::testing::runLoopUntil;

// A program of the test with its output gathered line by line.
class App {
 public:
  App(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, arguments);
  }
  ~App() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  std::string output() {
    output_ += process_.readAllStandardOutput().toStdString();
    return output_;
  }
  std::string errors() { return process_.readAllStandardError().toStdString(); }
  bool says(const std::string& line) {
    return runLoopUntil([&] { return has(line) || process_.state() == QProcess::NotRunning; }) && has(line);
  }
  bool has(const std::string& line) { return ("\n" + output()).find("\n" + line + "\n") != std::string::npos; }
  bool ended() const { return process_.state() == QProcess::NotRunning; }
  bool waitForEnd() { return runLoopUntil([&] { return ended(); }); }

 private:
  QProcess process_;
  std::string output_;
};

// Runs a tool to its end; its standard output.
std::string run(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForStarted() || !runLoopUntil([&] { return p.state() == QProcess::NotRunning; })) return {};
  return p.readAllStandardOutput().toStdString();
}

void xdotool(const QStringList& arguments) { run("xdotool", arguments); }

class XvfbTypingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-xvfb";
    daemon_ = std::make_unique<PrivateIBusDaemon>(std::vector<std::string>{std::string(ZANVO_BUILD_DIR) +
                                                                           "/ibus/component"});
    std::string error;
    ASSERT_TRUE(daemon_->start(&error)) << error;
  }

  // Our engine for the focused context: the daemon starts the program.
  void selectOurEngine() {
    IBusClientProcess client;
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(client.run("global zanvo"));
    ASSERT_TRUE(runLoopUntil([&] { return daemon_->output().find("ZanvoMac3 is ready") != std::string::npos; }))
        << daemon_->output();
  }

  zanvo::testing::ScopedEnv resources_{"ZANVO_RESOURCES", std::string(ZANVO_BUILD_DIR) + "/resources"};
  std::unique_ptr<PrivateIBusDaemon> daemon_;
};

TEST_F(XvfbTypingTest, AQtLineEditTypesChinese) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_IM_MODULE", "ibus");
  env.insert("QT_QPA_PLATFORM", "xcb");
  App entry(ZANVO_LINE_EDIT, {}, env);
  ASSERT_TRUE(entry.says("ready")) << entry.output() << entry.errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine());

  xdotool({"type", "nihao"});
  ASSERT_TRUE(entry.says("preedit nihao")) << entry.output() << daemon_->output();
  // Our candidate window, on the same server, beside the caret.
  const std::string windows = run("xdotool", {"search", "--sync", "--onlyvisible", "--class", "ZanvoMac3"});
  EXPECT_FALSE(windows.empty());

  fs::create_directories(fs::path(ZANVO_BUILD_DIR) / "screenshots");
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, 64, 64, 420, 96);
  EXPECT_TRUE(screen.save(QString(ZANVO_BUILD_DIR) + "/screenshots/ibus-qt-line-edit.png"));

  xdotool({"key", "space"});
  EXPECT_TRUE(entry.says("text 你好")) << entry.output() << daemon_->output();

  // A Shift tap (heard both through IBus and by the X tap) switches to
  // English once: the letters reach the entry as they are.
  xdotool({"key", "shift"});
  xdotool({"type", "ok"});
  EXPECT_TRUE(entry.says("text 你好ok")) << entry.output() << daemon_->output();
  // Showing our window never took the entry's focus.
  EXPECT_THAT(entry.output(), ::testing::Not(HasSubstr("focus out")));
}

TEST_F(XvfbTypingTest, AGtkEntryTypesChinese) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("GTK_IM_MODULE", "ibus");
  App zenity("zenity", {"--entry", "--title=zanvo-gtk-entry", "--text=zanvo"}, env);
  const std::string window = run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "zanvo-gtk-entry"});
  ASSERT_FALSE(window.empty()) << zenity.errors();
  xdotool({"windowfocus", "--sync", QString::fromStdString(window).trimmed()});
  ASSERT_NO_FATAL_FAILURE(selectOurEngine());

  xdotool({"type", "nihao"});
  xdotool({"key", "space"});
  xdotool({"key", "Return"});
  ASSERT_TRUE(zenity.waitForEnd()) << zenity.errors();
  EXPECT_EQ(zenity.output(), "你好\n") << zenity.errors() << daemon_->output();
}

}  // namespace
}  // namespace zanvo

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zanvo::QtMainQueue queue;
  zanvo::ScopedMainQueue installed(queue);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
