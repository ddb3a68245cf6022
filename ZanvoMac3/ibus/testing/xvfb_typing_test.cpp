// Typing into real applications on a virtual X server (scripts/with-xvfb)
// through a private IBus daemon (dbus-run-session), keys sent by xdotool as a
// keyboard would: a Qt QLineEdit with Qt's IBus module, and GTK entries
// (zenity, and gtk_entry.py, which reports every change) with GTK's. The
// daemon starts ZanvoMac3 from the build's component file; its candidate
// window shows on the same X server, and its modifier tap hears the same
// keyboard. A screenshot of the entry with the composition and our window
// goes to <build>/screenshots.
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3/ibus/testing/our_engine.h"
#include "ZanvoMac3/ibus/testing/test_app.h"
#include "ZanvoMac3Setting/dialogs/scripted_dialogs.h"
#include "ZanvoMac3Setting/panes/input_mode_model.h"
#include "ZanvoMac3Setting/panes/pages.h"
#include "ZanvoMac3Setting/panes/sec_pri_model.h"
#include "ZanvoMac3Setting/shell/content_container.h"
#include "ZanvoMac3Setting/shell/setting_app.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "config/setting_config_manager.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"
#include "platform/desk/contrast.h"
#include "platform/desk/running_applications.h"
#include "platform/desk/testing/pixels.h"
#include "platform/dbus_command_bus.h"
#include "platform/ibus/testing/event_wait.h"
#include "platform/ibus/testing/ibus_client_process.h"
#include "platform/ibus/testing/private_ibus_daemon.h"
#include "platform/imhost/qt_main_queue.h"
#include "platform/testing/held_folder_turn.h"
#include "platform/utf8.h"
#include "tables/scheme_editor_model.h"
#include "tables/sqlite_db.h"
#include "tables/testing/scheme_files.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ibus::testing::PrivateIBusDaemon;
using ibus::testing::runLoopUntil;
using zanvo::testing::selectOurEngine;

using App = zanvo::testing::TestApp;

// Runs a tool to its end; its standard output.
std::string run(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForStarted() || !runLoopUntil([&] { return p.state() == QProcess::NotRunning; })) return {};
  return p.readAllStandardOutput().toStdString();
}

void xdotool(const QStringList& arguments) { run("xdotool", arguments); }

// The frame the line edit reported ("window <x> <y> <w> <h>").
std::optional<QRect> frameSaid(const std::string& output) {
  int x = 0, y = 0, w = 0, h = 0;
  const size_t at = ("\n" + output).find("\nwindow ");
  if (at == std::string::npos || std::sscanf(output.c_str() + at, "window %d %d %d %d", &x, &y, &w, &h) != 4) {
    return std::nullopt;
  }
  return QRect(x, y, w, h);
}

// The geometry of our shown candidate window (the largest window of its
// class: the program has no other on the screen while one types).
std::optional<QRect> candidateWindow() {
  std::optional<QRect> largest;
  const QString ids = QString::fromStdString(run("xdotool", {"search", "--sync", "--onlyvisible", "--class", "ZanvoMac3"}));
  for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
    QRect frame;
    for (const QString& line :
         QString::fromStdString(run("xdotool", {"getwindowgeometry", "--shell", id})).split('\n')) {
      const int value = line.section('=', 1).toInt();
      if (line.startsWith("X=")) frame.moveLeft(value);
      if (line.startsWith("Y=")) frame.moveTop(value);
      if (line.startsWith("WIDTH=")) frame.setWidth(value);
      if (line.startsWith("HEIGHT=")) frame.setHeight(value);
    }
    if (!largest || frame.width() * frame.height() > largest->width() * largest->height()) largest = frame;
  }
  return largest;
}

// The smallest rectangle of `area` holding the pixels of `colour`.
QRect colourBounds(const QImage& image, const QRect& area, const QColor& colour) {
  QRect bounds;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (pixels::near(image.pixelColor(x, y), colour, 10)) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

// Checks a picture (from the screen's top left) of the candidate window
// `bar` under the entry's window `entry`: inside the screen, below the
// caret's line; its first candidate on the desktop's accent (the program's
// highlight, both programs reading the same palette) and readable; text in
// the window; nothing drawn below it or right of it.
void expectCandidateWindow(const QImage& image, const QRect& bar, const QRect& entry, const QColor& accent) {
  EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(bar)) << "the candidate window leaves the screen";
  EXPECT_GE(bar.top(), entry.top() + 10) << "the candidate window is not below the caret";
  EXPECT_LE(bar.top(), entry.bottom() + 40) << "the candidate window is far below the entry";
  // Its first candidate's text under the caret: the window starts a little
  // left of it.
  EXPECT_TRUE(bar.left() >= entry.left() - 40 && bar.left() <= entry.right())
      << "the candidate window is not by the caret: it starts at " << bar.left() << ", the entry at " << entry.left();
  const QColor background = pixels::dominant(image, bar);
  EXPECT_GT(pixels::inkCount(image, bar, background), 200) << "no candidates drawn";
  EXPECT_GE(pixels::textContrast(image, bar), 4.5) << "the candidates are not readable on "
                                                   << pixels::describe(background).toStdString();
  // The highlight: a cell's size, at the window's first candidate, its text readable.
  const QRect highlight = colourBounds(image, bar, accent);
  EXPECT_GE(highlight.width(), 16);
  EXPECT_GE(highlight.height(), 16);
  EXPECT_LT(highlight.left() - bar.left(), bar.width() / 3) << "the highlight is not on the first candidate";
  EXPECT_GT(pixels::inkCount(image, highlight, accent), 20) << "no text on the highlight";
  EXPECT_GE(pixels::textContrast(image, highlight), desk::kReadableContrast) << "the highlighted candidate is not readable";
  // Only the root window below and right of the two windows.
  const QColor root = image.pixelColor(2, 2);
  const int right = std::max(bar.right(), entry.right());
  for (const QRect& empty : {QRect(0, bar.bottom() + 3, image.width(), image.height()),
                             QRect(right + 3, 0, image.width(), image.height())}) {
    const QRect ink = pixels::inkBounds(image, empty, root, 6);
    EXPECT_TRUE(ink.isEmpty()) << "drawn outside the windows at (" << ink.x() << ", " << ink.y() << ") "
                               << ink.width() << " x " << ink.height();
  }
}

class XvfbTypingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-xvfb";
    daemon_ = std::make_unique<PrivateIBusDaemon>(std::vector<std::string>{std::string(ZANVO_BUILD_DIR) +
                                                                           "/ibus/component"});
    std::string error;
    ASSERT_TRUE(daemon_->start(&error)) << error;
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
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));

  xdotool({"type", "nihao"});
  ASSERT_TRUE(entry.says("preedit nihao")) << entry.output() << daemon_->output();
  // Our candidate window, on the same server, below the caret, drawn; the
  // picture shows it with the entry.
  const std::optional<QRect> entryFrame = frameSaid(entry.output());
  ASSERT_TRUE(entryFrame) << entry.output();
  // The window may show before it moves under the caret: its place is read
  // again until it stays and is drawn with its highlight.
  // The accent under white text, darkened where pale (as the program does).
  const QColor accent =
      desk::fillBehind(QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight), Qt::white);
  std::optional<QRect> bar;
  QImage image;
  EXPECT_TRUE(runLoopUntil([&] {
    const std::optional<QRect> before = candidateWindow();
    if (!before) return false;
    const QRect area = QRect(0, 0, 1, 1).united(*entryFrame).united(*before).adjusted(0, 0, 40, 40);
    image = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    bar = candidateWindow();
    return bar == before && colourBounds(image, *bar, accent).width() > 10;
  })) << "the candidate window shows no highlight";
  ASSERT_TRUE(bar) << "no candidate window shows";
  fs::create_directories(fs::path(ZANVO_BUILD_DIR) / "screenshots");
  EXPECT_TRUE(image.save(QString(ZANVO_BUILD_DIR) + "/screenshots/ibus-qt-line-edit.png"));
  expectCandidateWindow(image, *bar, *entryFrame, accent);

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
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));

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
// the tap: 好 in Chinese, "hao " in English. The tap waits until the
// prelude's last key has come back to the entry: GTK answers Escape with a
// reset of the input method, which would otherwise reach us in the middle
// of a slow machine's "hao" and commit what was composed.
TEST_F(XvfbTypingTest, EveryShiftTapAfterAShortcutFlipsTheModeInAGtkEntry) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-shift-taps", "zanvo-shift-taps");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));

  struct Prelude {
    std::string name;
    std::vector<QStringList> keys;
    std::string lastKey;  // as the entry names it
    bool empties;         // the entry is empty after it
  };
  const std::vector<Prelude> preludes = {
      {"ctrl+c", {{"key", "ctrl+c"}}, "c", false},
      {"ctrl+z", {{"key", "ctrl+z"}}, "z", false},
      {"ctrl+a BackSpace", {{"key", "ctrl+a"}, {"key", "BackSpace"}}, "BackSpace", true},
      {"Escape", {{"key", "Escape"}}, "Escape", false},
  };
  constexpr int kTrials = 20;
  bool english = false;
  std::string text;
  for (const Prelude& prelude : preludes) {
    int flips = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
      size_t from = entry->mark();
      for (const QStringList& keys : prelude.keys) xdotool(keys);
      ASSERT_TRUE(entry->says("key " + prelude.lastKey, from)) << prelude.name << "\n" << entry->output();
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

// The visible windows of our program: their frames on the screen.
std::vector<QRect> ourWindows() {
  std::vector<QRect> frames;
  const QString ids = QString::fromStdString(run("xdotool", {"search", "--onlyvisible", "--class", "ZanvoMac3"}));
  for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
    QRect frame;
    const QString shell = QString::fromStdString(run("xdotool", {"getwindowgeometry", "--shell", id.trimmed()}));
    for (const QString& line : shell.split('\n', Qt::SkipEmptyParts)) {
      const QString value = line.section('=', 1);
      if (line.startsWith("X=")) frame.moveLeft(value.toInt());
      if (line.startsWith("Y=")) frame.moveTop(value.toInt());
      if (line.startsWith("WIDTH=")) frame.setWidth(value.toInt());
      if (line.startsWith("HEIGHT=")) frame.setHeight(value.toInt());
    }
    frames.push_back(frame);
  }
  return frames;
}

// Our visible windows that a window manager would manage (none may be: a
// managed window can be given the keyboard), by xwininfo's word.
std::vector<std::string> managedWindowsOfOurs() {
  std::vector<std::string> managed;
  const QString ids = QString::fromStdString(run("xdotool", {"search", "--onlyvisible", "--class", "ZanvoMac3"}));
  for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
    const std::string info = run("xwininfo", {"-id", id.trimmed()});
    if (info.find("Override Redirect State: yes") == std::string::npos) managed.push_back(info);
  }
  return managed;
}

// The candidate window and the mode hint show without taking the keyboard
// from the entry, and no window manager could give it to them.
TEST_F(XvfbTypingTest, NoWindowOfOursTakesTheFocus) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-no-focus", "zanvo-no-focus");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  const std::string focused = run("xdotool", {"getwindowfocus"});
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));

  size_t from = entry->mark();
  xdotool({"type", "nihao"});
  ASSERT_TRUE(entry->says("preedit nihao", from)) << entry->output();
  ASSERT_TRUE(runLoopUntil([] { return candidateWindow().has_value(); })) << "no candidate window shows";
  EXPECT_THAT(managedWindowsOfOurs(), ::testing::IsEmpty());

  // The tap keeps the letters and shows the 22-point hint.
  from = entry->mark();
  xdotool({"key", "Shift_L"});
  ASSERT_TRUE(entry->says("text nihao", from)) << entry->output() << daemon_->output();
  EXPECT_TRUE(runLoopUntil([] {
    const std::vector<QRect> windows = ourWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QRect& w) { return w.width() == 22; });
  })) << "no hint shows";
  EXPECT_THAT(managedWindowsOfOurs(), ::testing::IsEmpty());
  xdotool({"type", "ok"});
  EXPECT_TRUE(entry->says("text nihaook")) << entry->output();

  EXPECT_EQ(run("xdotool", {"getwindowfocus"}), focused);
  EXPECT_THAT(entry->output(), ::testing::Not(HasSubstr("focus out")));
}

// Keys typed at full speed outrun GTK's reports of the caret, which come
// after it has drawn each preedit: the candidate window must end beside the
// caret of the last key, not stay where the first one put it.
TEST_F(XvfbTypingTest, TheCandidateWindowFollowsTheCaretOfFastKeys) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-caret", "zanvo-caret");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));

  const std::string keys = "nihaoshijiezhongguoren";
  const size_t typed = entry->mark();
  xdotool({"type", "--delay", "0", QString::fromStdString(keys)});
  ASSERT_TRUE(entry->says("preedit " + keys, typed)) << entry->output() << daemon_->output();

  // The window puts its first candidate's text under the caret: its left
  // edge a little before the caret, its top just under the line.
  QPoint caret;
  QRect under;
  const auto beside = [&] {
    const size_t asked = entry->mark();
    entry->write("caret");
    std::string answer;
    if (!runLoopUntil([&] {
          const std::string out = entry->output().substr(asked);
          const size_t at = out.find("caret ");
          if (at == std::string::npos || out.find('\n', at) == std::string::npos) return false;
          answer = out.substr(at + 6, out.find('\n', at) - at - 6);
          return true;
        })) {
      return false;
    }
    const QStringList xy = QString::fromStdString(answer).split(' ');
    caret = QPoint(xy.value(0).toInt(), xy.value(1).toInt());
    under = {};
    for (const QRect& frame : ourWindows()) {
      if (frame.top() >= caret.y() - 4 && frame.top() <= caret.y() + 40) under = frame;
    }
    return under.isValid() && under.left() <= caret.x() && under.left() >= caret.x() - 80;
  };
  // Each look waits for the entry's answer; GTK's report of the last caret
  // arrives within a few of them.
  bool found = false;
  for (int look = 0; look < 200 && !found; ++look) found = beside();
  EXPECT_TRUE(found) << "caret (" << caret.x() << ", " << caret.y() << "), window under it at (" << under.x()
                     << ", " << under.y() << ") " << under.width() << " wide";

  xdotool({"key", "space"});
  EXPECT_TRUE(entry->says("text 你好世界中国人")) << entry->output();
}

// The same after Qt's select-all and Backspace.
TEST_F(XvfbTypingTest, EveryShiftTapAfterSelectAllAndBackspaceFlipsTheModeInAQtLineEdit) {
  App entry(ZANVO_LINE_EDIT, {}, qtOverIBus());
  ASSERT_TRUE(entry.says("ready")) << entry.output() << entry.errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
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

// The focus moving on to the window's second entry mid-composition keeps the
// typed letters in the first, once (GTK's module commits a preedit sent for
// keeping, Qt's commits any preedit and resets us), and nothing of them
// reaches the second entry.
TEST_F(XvfbTypingTest, TheFocusMovingOnKeepsTheTypedLettersOnceInGtkAndQt) {
  for (const bool gtk : {true, false}) {
    SCOPED_TRACE(gtk ? "GTK" : "Qt");
    std::unique_ptr<App> entry = gtk ? startGtkEntry("zanvo-focus-out", "zanvo-focus-out")
                                     : std::make_unique<App>(ZANVO_LINE_EDIT, QStringList{}, qtOverIBus());
    ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
    ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));

    size_t from = entry->mark();
    xdotool({"type", "nihao"});
    ASSERT_TRUE(entry->says("preedit nihao", from)) << entry->output() << daemon_->output();
    entry->write("next");
    EXPECT_TRUE(entry->says("text nihao", from)) << entry->output().substr(from) << daemon_->output();
    // Whatever the focus change made us send has come before the next key's
    // commit.
    from = entry->mark();
    xdotool({"type", "hao"});
    xdotool({"key", "space"});
    EXPECT_TRUE(entry->says("other 好", from)) << entry->output().substr(from) << daemon_->output();
    EXPECT_THAT(entry->output(), ::testing::Not(HasSubstr("text nihaonihao")));
    EXPECT_THAT(entry->output(), ::testing::Not(HasSubstr("other nihao")));
  }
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
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));

  const size_t from = entry->mark();
  xdotool({"type", "hao"});
  xdotool({"key", "space"});
  EXPECT_TRUE(entry->says("text hao ", from)) << entry->output().substr(from) << daemon_->output();
  EXPECT_THAT(entry->output().substr(from), ::testing::Not(HasSubstr("preedit h")));
}

// Settings changed in the settings program while the input method runs:
// the input-mode pane's model, made as the program makes it, on the session
// bus. The mode switched to 双拼 and 自然码 chosen; then 双拼方案 → 智能ABC
// and 重新载入; then a copy of 自然码 that the scheme editor saved, taken
// with 使用此方案. The next keys type with what was chosen: "ai" is 爱 (ai)
// in 自然码 and 之 (zhi) in 智能ABC.
// The settings program's side of these tests, made as the program makes it,
// on the session bus, with scripted dialogs that stay open until the test
// answers them.
struct SettingsProgram {
  explicit SettingsProgram(const fs::path& folder)
      : bus(QDBusConnection::sessionBus()),
        config(PlatformPaths::fromEnvironment(), bus),
        tables(config, config.sender(), main, mainQueue()),
        userDefaults(QString::fromStdString((folder / "ZanvoMac3Setting.ini").string()), QSettings::IniFormat),
        context{config, dialogs, workspace, mainQueue(), editors, tables, userDefaults, appearance} {
    config.loadConfig();
    bus.subscribe(std::string(kSettingsReplyChannel), [this](const BusMessage& m) {
      if (m.object == kPlanReloadedReply) ++answers;
      if (m.object == "pong") ++pongs;
    });
  }
  // Whether the input method has acted on every command sent so far.
  bool heard() {
    const int before = pongs;
    config.sender().post(SettingsCommand::ping);
    return runLoopUntil([&] { return pongs > before; });
  }
  // The input method has heard every command sent before an answer.
  bool answered(int count) { return runLoopUntil([&] { return answers == count; }); }
  std::string said() const { return dialogs.messages().join(" / ").toStdString(); }
  // The saved settings, as the input method reads them at its start.
  std::string savedPlan() const {
    const PlistDict saved = getPlistTool()->readPlistDict(config.paths().dataFolder() + "config.plist");
    auto it = saved.find("InputPlanName");
    return it != saved.end() && it->second.string() ? *it->second.string() : "<none>";
  }
  std::string activeCopy() const { return zanvo::testing::readFile(config.paths().dataFolder() + "spScheme.plist"); }

  DBusCommandBus bus;
  setting::ConfigManager config;
  setting::ScriptedDialogs dialogs;
  desk::FakeWorkspace workspace;
  setting::EditorRegistry editors;
  tables::InlineMainThread main;
  setting::LittleCommonOperations tables;
  QSettings userDefaults;
  desk::FixedAppearance appearance;
  setting::SettingContext context;
  int answers = 0;  // planReloaded
  int pongs = 0;
};

TEST_F(XvfbTypingTest, ASchemeChangedInTheSettingsTypesFromTheNextKey) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-scheme", "zanvo-scheme");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));

  SettingsProgram side(daemon_->folder());
  ASSERT_TRUE(side.bus.isConnected());
  side.config.setSuperSP(false);  // no offer about it
  setting::InputModeModel pane(side.context);
  setting::ScriptedDialogs& dialogs = side.dialogs;
  const auto answered = [&](int count) { return side.answered(count); };
  std::string text;
  const auto type = [&](const char* keys, const std::string& word) {
    const size_t from = entry->mark();
    xdotool({"type", keys});
    xdotool({"key", "space"});
    text += word;
    return entry->says("text " + text, from);
  };

  pane.inputModeIndex.set(setting::InputModeModel::shuangpin);
  pane.selectedSpPlan.set("自然码");
  ASSERT_TRUE(answered(1)) << daemon_->output();
  EXPECT_TRUE(dialogs.shown().empty()) << dialogs.messages().join(" / ").toStdString() << " "
                                       << dialogs.shown()[0].alert.informative.toStdString();
  EXPECT_TRUE(type("ai", "爱")) << entry->output() << daemon_->output();

  pane.selectedSpPlan.set("智能ABC");
  pane.reloadButtonDidClick(setting::InputModeModel::reloadScheme);
  ASSERT_TRUE(runLoopUntil([&] { return !dialogs.shown().empty(); })) << daemon_->output();
  const auto said = [&] { return side.said(); };
  ASSERT_EQ(said(), "双拼方案已重新载入") << dialogs.shown()[0].alert.informative.toStdString();
  EXPECT_EQ(side.answers, 3) << "told when the reload's own command was answered";
  EXPECT_TRUE(type("ai", "之")) << entry->output() << daemon_->output();
  ASSERT_TRUE(dialogs.answer(0));

  tables::SchemeEditorModel editor(pane.keyMapsFolder(), {"自然码", "智能ABC"});
  editor.open("自然码");
  ASSERT_EQ(editor.save("", "自然码（我的）").error, "");
  pane.schemeSaved("自然码（我的）");
  ASSERT_EQ(dialogs.messages().back().toStdString(), "双拼方案“自然码（我的）”已保存");
  ASSERT_EQ(dialogs.shown().back().alert.buttons.value(1).toStdString(), "使用此方案");
  ASSERT_TRUE(dialogs.answer(1));
  ASSERT_TRUE(answered(4)) << daemon_->output();
  EXPECT_EQ(dialogs.shown().size(), 2u) << said();
  EXPECT_EQ(side.config.inputPlanName(), "自然码（我的）");
  EXPECT_TRUE(type("ai", "爱")) << entry->output() << daemon_->output();
}

// The text the entry says last after `from`, once it has said one other than
// `before`; none when it says none.
std::optional<std::string> nextText(App& entry, size_t from, const std::string& before) {
  std::optional<std::string> last;
  const auto said = [&] {
    const std::string out = entry.output().substr(std::min(from, entry.output().size()));
    last.reset();
    for (size_t at = ("\n" + out).find("\ntext "); at != std::string::npos; at = ("\n" + out).find("\ntext ", at + 1)) {
      const size_t end = out.find('\n', at);
      if (end == std::string::npos) break;  // not whole yet
      last = out.substr(at + 5, end - at - 5);
    }
    return last && *last != before;
  };
  if (!runLoopUntil(said)) return std::nullopt;
  return last;
}

// A scheme edited in the scheme editor under its own name: "hc" typed hao
// (c was ao), and a word chosen there twice came first; after c is changed
// to ai, "hc" types hai's first character, and once the edit is undone the
// learned word is first again (the user's words are kept).
TEST_F(XvfbTypingTest, AWordLearnedUnderAnEditedKeyIsNotFirstAfterTheEdit) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-relearn", "zanvo-relearn");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  SettingsProgram side(daemon_->folder());
  side.config.setSuperSP(false);  // no offer about it
  setting::InputModeModel pane(side.context);
  const fs::path keyMaps = pane.keyMapsFolder();
  zanvo::testing::writeFile(keyMaps / "我的.plist", zanvo::testing::readFile(keyMaps / "小鹳双拼.plist"));
  pane.inputModeIndex.set(setting::InputModeModel::shuangpin);
  pane.selectedSpPlan.set("我的");
  ASSERT_TRUE(side.answered(1)) << daemon_->output();
  ASSERT_TRUE(side.dialogs.shown().empty()) << side.said();

  std::string text;
  // "hc" and `key`; what it committed.
  const auto type = [&](const char* key) -> std::string {
    const size_t from = entry->mark();
    xdotool({"type", "hc"});
    xdotool({"key", key});
    const std::optional<std::string> now = nextText(*entry, from, text);
    if (!now || !now->starts_with(text)) return "<nothing>";
    std::string word = now->substr(text.size());
    text = *now;
    return word;
  };
  // The Weight of the user's word under "hc" in the scheme's table.
  const std::string userDb = side.config.paths().dataFolder() + "user.db";
  const auto weight = [&](const std::string& word) -> double {
    tables::SqliteDb db(userDb, tables::SqliteDb::Mode::readOnly);
    tables::SqliteStatement row = db.prepare("SELECT Weight FROM \"我的\" WHERE Py = 'hc' AND Word = ?");
    if (!row.isValid()) return -1;
    row.bind(1, word);
    return row.step() == tables::SqliteStatement::Step::row ? row.real(0) : -1;
  };

  // The second candidate, chosen twice: learned (a first choice is kept
  // with weight 0, offered from 1 on).
  const std::string second = type("2");
  ASSERT_NE(second, "<nothing>") << entry->output() << daemon_->output();
  ASSERT_EQ(type("2"), second);
  ASSERT_TRUE(runLoopUntil([&] { return weight(second) >= 1; })) << weight(second);
  ASSERT_EQ(type("space"), second) << "learned under hao";

  // The editor: c types ai, saved under the same name, which is in use.
  tables::SchemeEditorModel editor(keyMaps.string(), {"小鹳双拼"});
  const auto editC = [&](const std::string& finals) {
    editor.open("我的");
    const auto& keys = editor.alphaKeys();
    const int row = static_cast<int>(std::find(keys.begin(), keys.end(), "c") - keys.begin());
    ASSERT_LT(row, tables::SchemeEditorModel::kKeyRows);
    editor.editKeyCell(row, tables::SchemeEditorModel::yunColumn, finals);
    ASSERT_EQ(editor.save("", "我的").error, "");
    pane.schemeSaved("我的");
  };
  ASSERT_NO_FATAL_FAILURE(editC("ai"));
  ASSERT_TRUE(side.answered(2)) << daemon_->output();
  const std::string now = type("space");
  EXPECT_NE(now, second) << "still first after the key's meaning changed";
  EXPECT_EQ(now, "还");

  ASSERT_NO_FATAL_FAILURE(editC("ao"));
  ASSERT_TRUE(side.answered(3)) << daemon_->output();
  EXPECT_EQ(type("space"), second) << "the user's word came back with the meaning";
  EXPECT_GE(weight(second), 1) << "kept";
}

// The input method the daemon started (none when it is not running).
std::optional<pid_t> ourEngine(const PrivateIBusDaemon& daemon) {
  for (pid_t pid : daemon.programsStarted()) {
    std::string name = zanvo::testing::readFile("/proc/" + std::to_string(pid) + "/comm");
    if (name == "ZanvoMac3\n") return pid;
  }
  return std::nullopt;
}

// Ends the input method in order and has the daemon start it again, as at
// the next login: it reads the saved settings and the scheme files afresh.
void restartOurEngine(PrivateIBusDaemon& daemon) {
  const std::optional<pid_t> pid = ourEngine(daemon);
  ASSERT_TRUE(pid) << daemon.output();
  ASSERT_EQ(::kill(*pid, SIGTERM), 0);
  ASSERT_TRUE(runLoopUntil([&] { return !fs::exists("/proc/" + std::to_string(*pid)); })) << daemon.output();
  const auto readies = [&] {
    const std::string out = daemon.output();
    size_t n = 0;
    for (size_t at = out.find("ZanvoMac3 is ready"); at != std::string::npos; at = out.find("ZanvoMac3 is ready", at + 1)) ++n;
    return n;
  };
  const size_t before = readies();
  ibus::testing::IBusClientProcess client;
  ASSERT_TRUE(client.start());
  ASSERT_TRUE(client.run("global zanvo"));
  ASSERT_TRUE(runLoopUntil([&] { return readies() > before; })) << daemon.output();
}

// A scheme file the input method cannot type with (empty, cut off, random
// bytes, one that maps no syllable) put through each way the settings
// program puts a scheme in force: 双拼方案, 重新载入 after the file in use
// broke, the editor's save of the scheme in use. None takes the place of
// the scheme in use: not in the saved settings, not in "spScheme.plist",
// not in the control; the user is told which file and why. After the input
// method's restart (the next login) the scheme in use still types, even
// with its own file broken since.
TEST_F(XvfbTypingTest, ABrokenSchemeNeverTakesThePlaceOfTheOneInUse) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-broken-scheme", "zanvo-broken-scheme");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  SettingsProgram side(daemon_->folder());
  side.config.setSuperSP(false);  // no offer about it
  setting::InputModeModel pane(side.context);
  std::string text;
  const auto type = [&](const char* keys, const std::string& word) {
    const size_t from = entry->mark();
    xdotool({"type", keys});
    xdotool({"key", "space"});
    text += word;
    return entry->says("text " + text, from);
  };

  // The user's own copy of 自然码 is the scheme in use: "ai" is 爱.
  const fs::path keyMaps = pane.keyMapsFolder();
  const std::string mine = zanvo::testing::readFile(keyMaps / "自然码.plist");
  ASSERT_FALSE(mine.empty());
  zanvo::testing::writeFile(keyMaps / "我的.plist", mine);
  pane.inputModeIndex.set(setting::InputModeModel::shuangpin);
  pane.selectedSpPlan.set("我的");
  ASSERT_TRUE(side.answered(1)) << daemon_->output();
  ASSERT_TRUE(side.dialogs.shown().empty()) << side.said();
  EXPECT_TRUE(type("ai", "爱")) << entry->output() << daemon_->output();
  const std::string copy = side.activeCopy();
  ASSERT_EQ(copy, mine);

  const auto expectNothingChanged = [&](const std::string& file) {
    EXPECT_EQ(side.savedPlan(), "我的");
    EXPECT_EQ(side.activeCopy(), copy);
    EXPECT_EQ(pane.selectedSpPlan.get(), "我的") << "the control shows the scheme in use";
    ASSERT_EQ(side.dialogs.openSheets(), 1) << side.said();
    EXPECT_EQ(side.dialogs.shown().back().alert.message.toStdString(), "无法使用这个双拼方案");
    EXPECT_THAT(side.dialogs.shown().back().alert.informative.toStdString(), HasSubstr(file + " 不能用："));
    ASSERT_TRUE(side.dialogs.answer(0));
  };
  for (const auto& [what, bytes] : tables::testing::brokenSchemeFiles()) {
    SCOPED_TRACE(what);
    zanvo::testing::writeFile(keyMaps / "坏.plist", bytes);
    pane.selectedSpPlan.set("坏");
    expectNothingChanged("坏.plist");

    zanvo::testing::writeFile(keyMaps / "我的.plist", bytes);
    pane.reloadButtonDidClick(setting::InputModeModel::reloadScheme);
    expectNothingChanged("我的.plist");
    zanvo::testing::writeFile(keyMaps / "我的.plist", mine);
  }
  // The editor's 保存 of the scheme in use, emptied: nothing is written.
  tables::SchemeEditorModel editor(pane.keyMapsFolder(), {"自然码", "智能ABC"});
  editor.open("我的");
  editor.resetToNewScheme();
  const tables::SchemeEditorModel::SaveResult empty = editor.save("", "我的");
  EXPECT_EQ(empty.kind, tables::SchemeEditorModel::SaveResult::Kind::badValue);
  EXPECT_THAT(empty.error, HasSubstr("没有映射任何音节"));
  EXPECT_EQ(zanvo::testing::readFile(keyMaps / "我的.plist"), mine);
  EXPECT_EQ(side.answers, 1) << "the input method was told nothing";
  EXPECT_TRUE(type("ai", "爱")) << entry->output() << daemon_->output();

  // The next login, with the file in use broken by hand meanwhile: the
  // settings still name 我的, and the input method types with the copy of
  // it that was last applied.
  zanvo::testing::writeFile(keyMaps / "我的.plist", tables::testing::brokenSchemeFiles()[1].second);
  ASSERT_NO_FATAL_FAILURE(restartOurEngine(*daemon_));
  EXPECT_TRUE(type("ai", "爱")) << entry->output() << daemon_->output();
  EXPECT_TRUE(type("vs", "中")) << entry->output() << daemon_->output();
}

// A slow input method (stopped for longer than the settings program waits,
// as on a loaded machine): the warning that it did not answer says the
// program still waits, and its late answer replaces the warning with the
// truth; the scheme types.
TEST_F(XvfbTypingTest, ALateAnswerOfASlowInputMethodReplacesTheWarning) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-slow", "zanvo-slow");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  SettingsProgram side(daemon_->folder());
  side.config.setSuperSP(false);  // no offer about it
  setting::InputModeModel pane(side.context);
  pane.inputModeIndex.set(setting::InputModeModel::shuangpin);
  pane.selectedSpPlan.set("自然码");
  ASSERT_TRUE(side.answered(1)) << daemon_->output();

  const std::optional<pid_t> engine = ourEngine(*daemon_);
  ASSERT_TRUE(engine);
  ASSERT_EQ(::kill(*engine, SIGSTOP), 0);
  pane.selectedSpPlan.set("智能ABC");
  const bool warned = runLoopUntil([&] { return !side.dialogs.shown().empty(); });
  ::kill(*engine, SIGCONT);
  ASSERT_TRUE(warned);
  ASSERT_EQ(side.said(), "输入法没有回应");
  EXPECT_THAT(side.dialogs.shown()[0].alert.informative.toStdString(), HasSubstr("仍在等待"));

  ASSERT_TRUE(side.answered(2)) << daemon_->output();
  ASSERT_TRUE(runLoopUntil([&] { return side.dialogs.shown().size() == 2; })) << side.said();
  EXPECT_EQ(side.said(), "输入法没有回应 / 双拼方案“智能ABC”已生效");
  EXPECT_EQ(side.dialogs.openSheets(), 1) << "the warning was taken back";

  const size_t from = entry->mark();
  xdotool({"type", "ai"});
  xdotool({"key", "space"});
  EXPECT_TRUE(entry->says("text 之", from)) << entry->output() << daemon_->output();
}

// 安全与隐私 → 导出用户词库… and 导入用户词库…: while their choosers, and the
// question before the import, stay open, "nihao" and Space type 你好 in
// another window; the copy and the replace alone lock the input method out.
TEST_F(XvfbTypingTest, TypingGoesOnWhileAUserDictionaryChooserIsOpen) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-user-dict", "zanvo-user-dict");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  SettingsProgram settings(daemon_->folder());
  setting::SecPriModel pane(settings.context, {});
  std::string text;
  const auto type = [&] {
    EXPECT_TRUE(settings.heard()) << daemon_->output();
    const size_t from = entry->mark();
    xdotool({"type", "nihao"});
    xdotool({"key", "space"});
    const std::string typed = "text " + text + "你好";
    const std::optional<std::string> said =
        entry->saysOneOf({typed, "text " + text + "坐等系统部署完毕……"}, from);
    text += "你好";
    return said == typed;
  };
  setting::ScriptedDialogs& dialogs = settings.dialogs;

  pane.gotoExportUserdict();
  ASSERT_EQ(dialogs.openPathChoosers(), 1);
  ASSERT_TRUE(type()) << entry->output() << daemon_->output();
  const fs::path exported = daemon_->folder() / "exported.db";
  ASSERT_TRUE(dialogs.answerPathChooser(QString::fromStdString(exported.string())));
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0] == "用户词库已导出" || dialogs.messages()[0] == "没有可导出的用户词库")
      << dialogs.messages()[0].toStdString();
  ASSERT_TRUE(dialogs.answer(0));
  dialogs.clear();
  ASSERT_TRUE(type()) << entry->output() << daemon_->output();

  const fs::path chosen = daemon_->folder() / "chosen.db";
  {
    tables::SqliteDb db(chosen.string(), tables::SqliteDb::Mode::readWriteCreate);
    ASSERT_TRUE(db.exec("CREATE TABLE Quanpin (Py TEXT NOT NULL, Word TEXT NOT NULL, Weight double NOT NULL, "
                        "New BOOL NOT NULL DEFAULT true)"))
        << db.error();
    ASSERT_TRUE(db.exec("INSERT INTO Quanpin (Py, Word, Weight) VALUES ('shurufa', '输入法', 1)")) << db.error();
  }
  pane.gotoImportUserdict();
  ASSERT_EQ(dialogs.openPathChoosers(), 1);
  ASSERT_TRUE(type()) << entry->output() << daemon_->output();
  ASSERT_TRUE(dialogs.answerPathChooser(QString::fromStdString(chosen.string())));
  ASSERT_EQ(dialogs.messages(), QStringList{"用“chosen.db”替换当前的用户词库？"});
  ASSERT_TRUE(type()) << "the question holds typing back: " << entry->output() << daemon_->output();
  ASSERT_TRUE(dialogs.answer(0));
  ASSERT_EQ(dialogs.messages().back().toStdString(), "用户词库已导入");
  ASSERT_TRUE(dialogs.answer(0));
  EXPECT_TRUE(type()) << entry->output() << daemon_->output();
  EXPECT_THAT(entry->output(), ::testing::Not(HasSubstr("坐等")));
}

// While the databases are closed the candidate list shows the waiting text
// in place of candidates: Space, a digit and Return type nothing and the
// letters stay; once the input method may use its databases again the same
// letters give their words.
TEST_F(XvfbTypingTest, TheWaitingTextIsNeverTyped) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-waiting", "zanvo-waiting");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  SettingsProgram settings(daemon_->folder());

  auto handshake = std::make_unique<DatabaseHandshake>(settings.config.sender(), DatabaseClosing::okThenReload);
  ASSERT_TRUE(settings.heard());
  size_t from = entry->mark();
  xdotool({"type", "nihao"});
  ASSERT_TRUE(entry->says("preedit nihao", from)) << entry->output() << daemon_->output();
  for (const char* key : {"space", "1", "Return"}) xdotool({"key", key});
  xdotool({"type", "a"});
  EXPECT_EQ(entry->saysOneOf({"preedit nihaoa", "preedit a"}, from), "preedit nihaoa")
      << entry->output() << daemon_->output();

  handshake->close();
  ASSERT_TRUE(settings.heard());
  from = entry->mark();
  xdotool({"key", "BackSpace"});
  EXPECT_TRUE(entry->says("preedit nihao", from)) << entry->output() << daemon_->output();
  xdotool({"key", "space"});
  EXPECT_TRUE(entry->says("text 你好", from)) << entry->output() << daemon_->output();
  EXPECT_THAT(entry->output(), ::testing::Not(HasSubstr("坐等")));
}

// 功能定制 shows what is in force: `;f` (the boot button #繁简切换) typed into
// a GTK entry switches traditional output, the next word comes as 學, and
// the settings program's 繁体输出 follows at once, also after another page
// was shown; `;f` again switches it back.
TEST_F(XvfbTypingTest, TheFunctionsPaneFollowsTheBootButtonsTraditionalSwitch) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-traditional", "zanvo-traditional");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  std::string text;
  // The keys in one go, as a quick typist: after a boot line the letters
  // may come before its commands had their turn on the input method's loop.
  const auto type = [&](const QStringList& keys, const std::string& word) {
    const size_t from = entry->mark();
    xdotool(QStringList{"key"} + keys);
    text += word;
    return entry->says("text " + text, from);
  };
  ASSERT_TRUE(type({"x", "u", "e", "space"}, "学")) << entry->output() << daemon_->output();

  // The settings program, opened at 功能定制 while the input method runs.
  SettingsProgram settings(daemon_->folder());
  ASSERT_TRUE(settings.bus.isConnected());
  setting::SettingApp app(settings.context, settings.bus, setting::defaultPages(), [] {});
  app.launch({});
  const auto traditional = [&]() -> QCheckBox* {
    QWidget* pane = app.window() ? app.window()->content()->currentShowingView() : nullptr;
    if (!pane) return nullptr;
    for (QCheckBox* box : pane->findChildren<QCheckBox*>()) {
      if (box->text() == "繁体输出") return box;
    }
    return nullptr;
  };
  app.window()->selectPage(1);  // 功能定制, as a click on the side list
  ASSERT_TRUE(runLoopUntil([&] { return traditional() != nullptr; }));
  ASSERT_FALSE(traditional()->isChecked());
  // Back to the entry, as a user clicks into it.
  const std::string window = run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "zanvo-traditional"});
  xdotool({"windowfocus", "--sync", QString::fromStdString(window).trimmed()});

  ASSERT_TRUE(type({"semicolon", "f", "x", "u", "e", "space"}, "學")) << entry->output() << daemon_->output();
  EXPECT_TRUE(runLoopUntil([&] { return traditional() && traditional()->isChecked(); }))
      << "繁体输出 does not show what the input method put in force " << daemon_->output();
  EXPECT_TRUE(settings.config.s2t());
  fs::create_directories(fs::path(ZANVO_BUILD_DIR) / "screenshots");
  app.window()->grab().save(QString(ZANVO_BUILD_DIR) + "/screenshots/settings-functions-follow-s2t.png");

  app.window()->selectPage(0);
  ASSERT_TRUE(runLoopUntil([&] { return traditional() == nullptr; }));
  app.window()->selectPage(1);
  ASSERT_TRUE(runLoopUntil([&] { return traditional() != nullptr; }));
  EXPECT_TRUE(traditional()->isChecked()) << "the pane made again";

  xdotool({"windowfocus", "--sync", QString::fromStdString(window).trimmed()});
  ASSERT_TRUE(type({"semicolon", "f", "x", "u", "e", "space"}, "学")) << entry->output() << daemon_->output();
  EXPECT_TRUE(runLoopUntil([&] { return traditional() && !traditional()->isChecked(); }));
  EXPECT_TRUE(settings.dialogs.shown().empty()) << settings.said();
}


// The entry's text as its last "text" line after `from` says it.
std::string lastText(App& entry, size_t from) {
  const std::string out = entry.output();
  const size_t at = ("\n" + out.substr(std::min(from, out.size()))).rfind("\ntext ");
  if (at == std::string::npos) return {};
  const size_t start = std::min(from, out.size()) + at + 5;
  return out.substr(start, out.find('\n', start) - start);
}

// Keys the input method passes back to a GTK entry, the caret moves it sends
// and its own commits reach the entry in the order typed. GTK's module puts
// a passed-back or forwarded key behind every key still queued in the
// program, while a commit reaches the entry at once; a program that reads
// the keys late (stopped while they are typed, as a busy one) has them all
// queued.
TEST_F(XvfbTypingTest, PassedKeysCaretMovesAndCommitsKeepTheirOrderInAGtkEntry) {
  // Our engine first: the entry's focus-in then names its context's module.
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  std::unique_ptr<App> entry = startGtkEntry("zanvo-key-order", "zanvo-key-order");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  struct Case {
    const char* name;
    QStringList keys;
    std::string text;
    bool late;  // the program reads the keys only once all are typed
  };
  const std::vector<Case> cases = {
      {"a boot line's caret move, then a word", {"semicolon", "h", "x", "u", "e", "space"}, "《学》", true},
      {"digits between words",
       {"n", "i", "h", "a", "o", "space", "1", "2", "3", "n", "i", "h", "a", "o", "space"},
       "你好123你好",
       true},
      {"English between words",
       {"n", "i", "h", "a", "o", "space", "Shift_L", "h", "e", "l", "l", "o", "space", "Shift_L", "n", "i", "h", "a",
        "o", "space"},
       "你好hello 你好",
       false},
  };
  constexpr int kTrials = 10;
  std::string text;
  for (const Case& c : cases) {
    int right = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
      if (!text.empty()) {
        const size_t cleared = entry->mark();
        entry->write("clear");
        ASSERT_TRUE(entry->says("text ", cleared)) << entry->output();
      }
      const size_t from = entry->mark();
      if (c.late) ASSERT_EQ(::kill(static_cast<pid_t>(entry->pid()), SIGSTOP), 0);
      xdotool(QStringList{"key", "--delay", "0"} + c.keys);
      if (c.late) ASSERT_EQ(::kill(static_cast<pid_t>(entry->pid()), SIGCONT), 0);
      // Every key's character there, in whatever order.
      const bool whole = runLoopUntil([&] { return utf8Length(lastText(*entry, from)) == utf8Length(c.text); });
      text = lastText(*entry, from);
      if (!whole) ADD_FAILURE() << c.name << ": characters lost: " << text << "\n" << entry->output().substr(from);
      if (!whole) break;
      if (text == c.text) {
        ++right;
      } else {
        ADD_FAILURE() << c.name << ": " << text;
      }
    }
    EXPECT_EQ(right, kTrials) << c.name << " typed right";
  }
}

// A boot line that saves (;f, #繁简切换) while the settings program is inside
// its own save, the next word typed at once: the word comes while the save
// still waits for its turn on the data folder, and the save is written when
// the turn comes.
TEST_F(XvfbTypingTest, KeysAfterABootLineThatSavesDoNotWaitForTheSave) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-save-waits", "zanvo-save-waits");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  size_t from = entry->mark();
  xdotool({"key", "--delay", "0", "x", "u", "e", "space"});
  ASSERT_TRUE(entry->says("text 学", from)) << entry->output() << daemon_->output();

  const fs::path data = daemon_->folder() / "data/ZanvoMac3";
  const auto traditionalSaved = [&] {
    const PlistDict saved = getPlistTool()->readPlistDict((data / "config.plist").string());
    const auto it = saved.find("S2T");
    return it != saved.end() && it->second.boolean() == true;
  };
  ASSERT_FALSE(traditionalSaved());
  zanvo::testing::HeldFolderTurn turn(data.string());
  ASSERT_TRUE(turn.held());
  from = entry->mark();
  xdotool({"key", "--delay", "0", "semicolon", "f", "x", "u", "e", "space"});
  ASSERT_TRUE(entry->says("text 学學", from)) << entry->output() << daemon_->output();
  EXPECT_TRUE(turn.someoneWaits()) << "the keys waited for the save";
  EXPECT_FALSE(traditionalSaved()) << "saved without its turn";
  turn.release();
  EXPECT_TRUE(runLoopUntil(traditionalSaved)) << "the save was lost\n" << daemon_->output();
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
