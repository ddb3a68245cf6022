// Typing into real applications on a virtual X server (scripts/with-xvfb)
// through a private IBus daemon (dbus-run-session), keys sent by xdotool as a
// keyboard would: a Qt QLineEdit with Qt's IBus module, and GTK entries
// (zenity, and gtk_entry.py, which reports every change) with GTK's. The
// daemon starts ZanvoMac3 from the build's component file; its candidate
// window shows on the same X server, and its modifier tap hears the same
// keyboard. A screenshot of the entry with the composition and our window
// goes to <build>/screenshots.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/testing/scoped_env.h"
#include "engine/utils/plist_tool.h"
#include "platform/desk/running_applications.h"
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
  // Where the output has come to: says() and saysOneOf() look from there.
  size_t mark() { return output().size(); }
  bool says(const std::string& line, size_t from) { return saysOneOf({line}, from).has_value(); }
  // The first of `lines` to come as a whole line after `from`.
  std::optional<std::string> saysOneOf(const std::vector<std::string>& lines, size_t from) {
    std::optional<std::string> found;
    runLoopUntil([&] {
      const std::string out = output();
      size_t first = std::string::npos;
      for (const std::string& line : lines) {
        const size_t at = ("\n" + out.substr(std::min(from, out.size()))).find("\n" + line + "\n");
        if (at < first) {
          first = at;
          found = line;
        }
      }
      return found.has_value() || ended();
    });
    return found;
  }
  void write(const std::string& line) { process_.write((line + "\n").c_str()); }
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

// A Qt program's environment on this X server with Qt's IBus module.
QProcessEnvironment qtOverIBus() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_IM_MODULE", "ibus");
  env.insert("QT_QPA_PLATFORM", "xcb");
  return env;
}

TEST_F(XvfbTypingTest, AQtLineEditTypesChinese) {
  App entry(ZANVO_LINE_EDIT, {}, qtOverIBus());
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

// A GTK 3 window of gtk_entry.py with the focus; `program` is the name GTK
// gives IBus and the window's class.
std::unique_ptr<App> startGtkEntry(const std::string& title, const std::string& program) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("GTK_IM_MODULE", "ibus");
  auto entry = std::make_unique<App>("/usr/bin/python3",
                                     QStringList{ZANVO_GTK_ENTRY, QString::fromStdString(title),
                                                 QString::fromStdString(program)},
                                     env);
  const std::string window =
      run("xdotool", {"search", "--sync", "--onlyvisible", "--name", QString::fromStdString(title)});
  if (window.empty()) return entry;
  xdotool({"windowfocus", "--sync", QString::fromStdString(window).trimmed()});
  return entry;
}

// Taps of Shift after what a typist does between words: each must flip the
// mode. The X tap and IBus both hear every key; a shortcut's keys once left
// a mark that spoiled the next tap. Each trial types "hao" and Space after
// the tap: 好 in Chinese, "hao " in English.
TEST_F(XvfbTypingTest, EveryShiftTapAfterAShortcutFlipsTheModeInAGtkEntry) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-shift-taps", "zanvo-shift-taps");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine());

  struct Prelude {
    std::string name;
    std::vector<QStringList> keys;
    bool empties;  // the entry is empty after it
  };
  const std::vector<Prelude> preludes = {
      {"ctrl+c", {{"key", "ctrl+c"}}, false},
      {"ctrl+z", {{"key", "ctrl+z"}}, false},
      {"ctrl+a BackSpace", {{"key", "ctrl+a"}, {"key", "BackSpace"}}, true},
      {"Escape", {{"key", "Escape"}}, false},
  };
  constexpr int kTrials = 20;
  bool english = false;
  std::string text;
  for (const Prelude& prelude : preludes) {
    int flips = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
      size_t from = entry->mark();
      for (const QStringList& keys : prelude.keys) xdotool(keys);
      if (prelude.empties && !text.empty()) {
        ASSERT_TRUE(entry->says("text ", from)) << prelude.name << "\n" << entry->output();
      }
      if (prelude.empties) text.clear();
      from = entry->mark();
      xdotool({"key", "Shift_L"});
      xdotool({"type", "hao"});
      xdotool({"key", "space"});
      const std::string chinese = "text " + text + "好";
      const std::string typed = "text " + text + "hao ";
      const std::optional<std::string> result = entry->saysOneOf({chinese, typed}, from);
      ASSERT_TRUE(result.has_value()) << prelude.name << " trial " << trial << "\n"
                                      << entry->output().substr(from) << daemon_->output();
      const bool nowEnglish = *result == typed;
      if (nowEnglish != english) ++flips;
      english = nowEnglish;
      text = result->substr(5);
    }
    EXPECT_EQ(flips, kTrials) << "Shift taps after " << prelude.name << " that flipped the mode";
  }
}

// The same after Qt's select-all and Backspace.
TEST_F(XvfbTypingTest, EveryShiftTapAfterSelectAllAndBackspaceFlipsTheModeInAQtLineEdit) {
  App entry(ZANVO_LINE_EDIT, {}, qtOverIBus());
  ASSERT_TRUE(entry.says("ready")) << entry.output() << entry.errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine());
  constexpr int kTrials = 20;
  bool english = false;
  bool empty = true;
  int flips = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    size_t from = entry.mark();
    xdotool({"key", "ctrl+a"});
    xdotool({"key", "BackSpace"});
    if (!empty) ASSERT_TRUE(entry.says("text ", from)) << entry.output();
    from = entry.mark();
    xdotool({"key", "Shift_L"});
    xdotool({"type", "hao"});
    xdotool({"key", "space"});
    const std::optional<std::string> result = entry.saysOneOf({"text 好", "text hao "}, from);
    ASSERT_TRUE(result.has_value()) << "trial " << trial << "\n" << entry.output().substr(from);
    const bool nowEnglish = *result == "text hao ";
    if (nowEnglish != english) ++flips;
    english = nowEnglish;
    empty = false;
  }
  EXPECT_EQ(flips, kTrials);
}

// A program the settings editor lists among the silent applications starts
// in English. The editor lists a running program by its window's class
// ("Zanvo-gedit" here), GTK names the program to IBus by its program name
// ("zanvo-gedit"): both name the same program.
TEST_F(XvfbTypingTest, ASilentGtkProgramStartsInEnglish) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-silent-gtk", "zanvo-gedit");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  // What the editor's "从当前运行的 App 中选择" offers for the window.
  std::string windowClass;
  desk::X11RunningApplications running;
  for (const desk::RunningWindow& window : running.windows()) {
    if (window.windowClass.compare("zanvo-gedit", Qt::CaseInsensitive) == 0) {
      windowClass = window.windowClass.toStdString();
    }
  }
  ASSERT_EQ(windowClass, "Zanvo-gedit");
  // Saved as the settings program saves them: silent applications start in
  // English (StartingMode 1).
  const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "ZanvoMac3";
  fs::create_directories(data);
  ASSERT_TRUE(getPlistTool()->writePlist((data / "silence.plist").string(),
                                         PlistValue(PlistDict{{windowClass, PlistValue(std::string("文本编辑器"))}})));
  ASSERT_TRUE(getPlistTool()->writePlist((data / "config.plist").string(),
                                         PlistValue(PlistDict{{"StartingMode", PlistValue(int64_t{1})}})));
  ASSERT_NO_FATAL_FAILURE(selectOurEngine());

  const size_t from = entry->mark();
  xdotool({"type", "hao"});
  xdotool({"key", "space"});
  EXPECT_TRUE(entry->says("text hao ", from)) << entry->output().substr(from) << daemon_->output();
  EXPECT_THAT(entry->output().substr(from), ::testing::Not(HasSubstr("preedit h")));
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
