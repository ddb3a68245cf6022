// Typing into real applications on a virtual X server (scripts/with-xvfb)
// through a private IBus daemon (dbus-run-session), keys sent by xdotool as a
// keyboard would: a Qt QLineEdit with Qt's IBus module, and GTK entries
// (zenity, and gtk_entry.py, which reports every change) with GTK's. The
// daemon starts ZanvoMac3 from the build's component file; its candidate
// window shows on the same X server, and its modifier tap hears the same
// keyboard. A screenshot of the entry with the composition and our window
// goes to <build>/screenshots. The settings program's side, changing what
// one types with, is xvfb_settings_typing_test.cpp.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3/ibus/testing/our_engine.h"
#include "ZanvoMac3/ibus/testing/xvfb_typing_support.h"
#include "engine/testing/sanitized_build.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "engine/testing/wait_limit.h"
#include "engine/utils/plist_tool.h"
#include "platform/desk/contrast.h"
#include "platform/desk/running_applications.h"
#include "platform/desk/testing/pixels.h"
#include "platform/ibus/testing/event_wait.h"
#include "platform/ibus/testing/private_ibus_daemon.h"
#include "platform/testing/held_folder_turn.h"
#include "platform/utf8.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ibus::testing::PrivateIBusDaemon;
using ibus::testing::runLoopUntil;
using zanvo::testing::selectOurEngine;

using App = zanvo::testing::TestApp;
using typing_testing::run;
using typing_testing::startGtkEntry;
using typing_testing::qtOverIBus;
using typing_testing::xdotool;
using XvfbTypingTest = typing_testing::XvfbTypingFixture;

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


// Shift taps in a row: a fault that spoiled a tap showed in a few of twenty.
// Under a sanitizer two, one flip each way.
constexpr int kShiftTapTrials = zanvo::testing::kSanitizedBuild ? 2 : 20;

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
  const int trials = kShiftTapTrials;
  bool english = false;
  std::string text;
  for (const Prelude& prelude : preludes) {
    int flips = 0;
    for (int trial = 0; trial < trials; ++trial) {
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
    EXPECT_EQ(flips, trials) << "Shift taps after " << prelude.name << " that flipped the mode";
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
  const int trials = kShiftTapTrials;
  bool english = false;
  bool empty = true;
  int flips = 0;
  for (int trial = 0; trial < trials; ++trial) {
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
  EXPECT_EQ(flips, trials);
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

// A click from a GTK field into a Qt program mid-composition. Under load the
// Qt field's focus-in can reach the daemon before the GTK field's
// focus-out, and when GTK then handles the daemon's clearing of its preedit
// before its own loss of the focus, the typed letters are gone from it;
// here GTK handles its loss of the focus late (held), which makes that
// order certain. Either way the letters belong to the GTK field: they are
// in it, once, when the typist is back there, and never in the Qt field.
TEST_F(XvfbTypingTest, ACompositionLeftByAClickIntoQtStaysWithTheGtkField) {
  App qt(ZANVO_LINE_EDIT, {}, qtOverIBus());
  ASSERT_TRUE(qt.says("ready")) << qt.output() << qt.errors();
  std::unique_ptr<App> gtk = startGtkEntry("zanvo-click-away", "zanvo-click-away");
  ASSERT_TRUE(gtk->says("ready")) << gtk->output() << gtk->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  const QString gtkWindow = QString::fromStdString(
      run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "zanvo-click-away"})).trimmed();
  const QString qtWindow = QString::fromStdString(
      run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "zanvo-line-edit"})).trimmed();
  ASSERT_FALSE(gtkWindow.isEmpty());
  ASSERT_FALSE(qtWindow.isEmpty());

  std::string qtText;
  for (const bool gtkLate : {false, true}) {
    SCOPED_TRACE(gtkLate ? "GTK handles the focus change late" : "in order");
    xdotool({"windowfocus", "--sync", gtkWindow});
    size_t fromGtk = gtk->mark();
    gtk->write("clear");
    xdotool({"type", "--delay", "0", "nihao"});
    ASSERT_TRUE(gtk->says("preedit nihao", fromGtk)) << gtk->output().substr(fromGtk) << daemon_->output();
    if (gtkLate) {
      gtk->write("hold-focus-out");
      ASSERT_TRUE(gtk->says("holding", fromGtk));
    }
    const size_t fromQt = qt.mark();
    xdotool({"windowfocus", qtWindow});
    if (gtkLate) {
      // The engine serves the Qt field (its preedit shows) and the daemon
      // has cleared GTK's preedit, all before GTK handles its focus-out.
      ASSERT_TRUE(gtk->says("held", fromGtk)) << gtk->output().substr(fromGtk);
      xdotool({"type", "--delay", "0", "hao"});
      ASSERT_TRUE(qt.says("preedit hao", fromQt)) << qt.output().substr(fromQt) << daemon_->output();
      ASSERT_TRUE(gtk->says("preedit ", fromGtk)) << gtk->output().substr(fromGtk);
      gtk->write("release-focus-out");
    } else {
      xdotool({"type", "--delay", "0", "hao"});
      ASSERT_TRUE(qt.says("preedit hao", fromQt)) << qt.output().substr(fromQt) << daemon_->output();
    }
    ASSERT_TRUE(gtk->says("focus out", fromGtk)) << gtk->output().substr(fromGtk);
    xdotool({"key", "space"});
    qtText += "好";
    ASSERT_TRUE(qt.says("text " + qtText, fromQt)) << qt.output().substr(fromQt);

    // Back in the GTK field: a word typed there comes after the letters.
    xdotool({"windowfocus", "--sync", gtkWindow});
    xdotool({"type", "--delay", "0", "hao"});
    xdotool({"key", "space"});
    EXPECT_TRUE(gtk->says("text nihao好", fromGtk)) << gtk->output().substr(fromGtk) << daemon_->output();
    EXPECT_THAT(gtk->output().substr(fromGtk), ::testing::Not(HasSubstr("nihaonihao")));
    EXPECT_THAT(qt.output().substr(fromQt), ::testing::Not(HasSubstr("nihao")));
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

// A boot line that saves (;f, #繁简切换) while the settings program is inside
// its own save, the next word typed at once: the word comes while the save
// still waits for its turn on the data folder, and the save is written when
// the turn comes. The save's turn limit outlasts every wait of the test, so
// the held turn decides, not a clock: keys that waited for the save would
// not come at all.
TEST_F(XvfbTypingTest, KeysAfterABootLineThatSavesDoNotWaitForTheSave) {
  zanvo::testing::ScopedEnv longTurn("ZANVO_SAVE_TURN_LIMIT_MS", std::to_string(10 * zanvo::testing::kWaitLimitMs));
  ASSERT_NO_FATAL_FAILURE(startDaemon());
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
  ASSERT_TRUE(entry->says("text 学學", from)) << "the keys waited for the save\n"
                                              << entry->output() << daemon_->output();
  EXPECT_TRUE(runLoopUntil([&] { return turn.someoneWaits(); })) << "the save did not wait for its turn";
  EXPECT_FALSE(traditionalSaved()) << "saved without its turn";
  turn.release();
  EXPECT_TRUE(runLoopUntil(traditionalSaved)) << "the save was lost\n" << daemon_->output();
}

// The entry's text as its last "text" line after `from` says it.
std::string lastText(App& entry, size_t from) {
  const std::string out = entry.output().substr(std::min(from, entry.output().size()));
  const size_t at = ("\n" + out).rfind("\ntext ");
  if (at == std::string::npos) return {};
  const size_t start = at + 5;
  return out.substr(start, out.find('\n', start) - start);
}

// A boot line that puts the caret inside what it inserts (;h: 《》 and a
// Left key the input method sends), the word typed right after it, in a
// GTK program busy when the Left comes: GTK's module queues sent keys behind
// the program's events, while the word's preedit and commit reach the entry
// at once. The word waits until the entry has moved its caret, however long
// that takes, and lands inside. Three lines in a row: each caret move is
// waited for, not only the first after the focus came.
TEST_F(XvfbTypingTest, AWordAfterABootLineWaitsForItsCaretMoveInABusyGtkEntry) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-sent-keys", "zanvo-sent-keys");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  // Much later than a command interval (20 ms, the pause the keys once
  // waited for), well within the limit for programs that never report
  // (BootLineRun::kSentKeysLimit, 300 ms).
  constexpr int kLateMs = 100;
  entry->write("slow-sent-keys " + std::to_string(kLateMs));
  ASSERT_TRUE(entry->says("slow " + std::to_string(kLateMs))) << entry->output() << entry->errors();
  for (const std::string expected : {"《学》", "《学《学》》", "《学《学《学》》》"}) {
    const size_t from = entry->mark();
    xdotool({"key", "--delay", "0", "semicolon", "h", "x", "u", "e", "space"});
    // Every character there (right or not), then the late Left is in too.
    const bool whole = runLoopUntil([&] { return utf8Length(lastText(*entry, from)) == utf8Length(expected); });
    ASSERT_TRUE(whole) << entry->output().substr(from) << daemon_->output();
    ASSERT_TRUE(entry->says("key Left", from)) << entry->output().substr(from);
    ASSERT_EQ(lastText(*entry, from), expected) << entry->output().substr(from);
  }
}

// The key lines the entry logged after `from`: what reached it as keys
// ("key", "release") and what its handler took ("took").
std::vector<std::string> keyLines(App& entry, size_t from) {
  std::vector<std::string> keys;
  const QString out = QString::fromStdString(entry.output().substr(std::min(from, entry.output().size())));
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith("key ") || line.startsWith("release ") || line.startsWith("took ")) {
      keys.push_back(line.toStdString());
    }
  }
  return keys;
}

// Keys the input method does not take reach the program as the keyboard
// typed them, a press and a release each, in order: its key handler sees
// them (an editor's single-key commands take j and k, which then type
// nothing), and what it leaves types its character. English mode, and
// Chinese mode's keys that type their own text, typed at full speed.
TEST_F(XvfbTypingTest, KeysTheInputMethodPassesReachTheProgramsKeyHandlerAsKeys) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-key-handler", "zanvo-key-handler");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  entry->write("take-keys j k");
  ASSERT_TRUE(entry->says("taking j k")) << entry->output();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  // Into English: a Shift tap, then a key to see it took.
  size_t from = entry->mark();
  xdotool({"key", "Shift_L"});
  xdotool({"key", "x"});
  ASSERT_TRUE(entry->says("text x", from)) << entry->output().substr(from) << daemon_->output();
  ASSERT_TRUE(entry->says("release x", from)) << entry->output().substr(from);

  from = entry->mark();
  xdotool({"type", "--delay", "0", "jk a."});
  const std::vector<std::string> reached = {"key j",     "took j",        "release j", "key k",
                                            "took k",    "release k",     "key space", "release space",
                                            "key a",     "release a",     "key period", "release period"};
  ASSERT_TRUE(entry->says(reached.back(), from)) << entry->output().substr(from) << daemon_->output();
  ASSERT_TRUE(entry->says("text x a.", from)) << entry->output().substr(from);
  EXPECT_EQ(keyLines(*entry, from), reached) << entry->output().substr(from);
  EXPECT_EQ(lastText(*entry, from), "x a.") << entry->output().substr(from);

  // Back into Chinese (a comma to see it took): with nothing composed the
  // digit row types its own text, so it goes on as keys too.
  from = entry->mark();
  xdotool({"key", "Shift_L"});
  xdotool({"key", "comma"});
  ASSERT_TRUE(entry->says("text x a.，", from)) << entry->output().substr(from) << daemon_->output();
  from = entry->mark();
  xdotool({"type", "--delay", "0", "1234567890-="});
  std::vector<std::string> digits;
  for (const char* name : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "minus", "equal"}) {
    digits.push_back(std::string("key ") + name);
    digits.push_back(std::string("release ") + name);
  }
  ASSERT_TRUE(entry->says(digits.back(), from)) << entry->output().substr(from) << daemon_->output();
  ASSERT_TRUE(entry->says("text x a.，1234567890-=", from)) << entry->output().substr(from);
  EXPECT_EQ(keyLines(*entry, from), digits) << entry->output().substr(from);
}

// Letters typed in English between two words, in a GTK program busy when
// they come back to it: GTK's module queues the keys the input method
// passes behind the program's events, while the next word's commit reaches
// the entry at once. The word waits until the entry has typed the letters,
// however long that takes; the keys still reach the entry as keys.
TEST_F(XvfbTypingTest, AWordAfterEnglishLettersWaitsForThemInABusyGtkEntry) {
  std::unique_ptr<App> entry = startGtkEntry("zanvo-passed-keys", "zanvo-passed-keys");
  ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
  ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
  // Much later than the keys come at full speed, within the limit of a
  // wait for keys that never show (PassedKeyOrder::kLimit, 300 ms).
  constexpr int kLateMs = 100;
  entry->write("slow-sent-keys " + std::to_string(kLateMs));
  ASSERT_TRUE(entry->says("slow " + std::to_string(kLateMs))) << entry->output() << entry->errors();
  const size_t from = entry->mark();
  xdotool({"key", "--delay", "0", "n", "i", "h", "a", "o", "space", "Shift_L", "h", "e", "l", "l", "o", "space",
           "Shift_L", "n", "i", "h", "a", "o", "space"});
  const std::string expected = "你好hello 你好";
  const bool whole = runLoopUntil([&] { return utf8Length(lastText(*entry, from)) == utf8Length(expected); });
  ASSERT_TRUE(whole) << entry->output().substr(from) << daemon_->output();
  EXPECT_EQ(lastText(*entry, from), expected) << entry->output().substr(from);
  EXPECT_TRUE(entry->says("release space", from)) << entry->output().substr(from);
  const std::vector<std::string> keys = keyLines(*entry, from);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "key l"), 2) << entry->output().substr(from);
}

// Ctrl+V while letters are composed: the letters stay in the field as typed
// and the clipboard's text follows them, in GTK and in Qt.
TEST_F(XvfbTypingTest, PastingMidCompositionKeepsTheLettersAndPastes) {
  for (const bool gtk : {true, false}) {
    SCOPED_TRACE(gtk ? "GTK" : "Qt");
    std::unique_ptr<App> entry = gtk ? startGtkEntry("zanvo-paste", "zanvo-paste")
                                     : std::make_unique<App>(ZANVO_LINE_EDIT, QStringList{}, qtOverIBus());
    ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
    ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
    size_t from = entry->mark();
    entry->write("copy 你好");
    ASSERT_TRUE(entry->says("copied", from)) << entry->output() << entry->errors();
    xdotool({"type", "--delay", "0", "zhong"});
    ASSERT_TRUE(entry->says("preedit zhong", from)) << entry->output().substr(from) << daemon_->output();
    xdotool({"key", "ctrl+v"});
    EXPECT_TRUE(entry->says("text zhong你好", from)) << entry->output().substr(from) << daemon_->output();
  }
}

// Keys at full speed, in GTK and in Qt. A key that ends a composition whose
// first candidate covers only its start types after all of it: the
// candidate, the letters it leaves as typed, then the punctuation. A boot
// key and a letter whose line types nothing (;n moves the caret to the end,
// where it is), then a word whose last key has no candidates, ended by
// punctuation: every letter arrives, and the word typed again arrives the
// same (nothing of the first was learned).
TEST_F(XvfbTypingTest, AKeyThatEndsACompositionComesAfterAllOfItInGtkAndQt) {
  for (const bool gtk : {true, false}) {
    SCOPED_TRACE(gtk ? "GTK" : "Qt");
    std::unique_ptr<App> entry = gtk ? startGtkEntry("zanvo-ending-keys", "zanvo-ending-keys")
                                     : std::make_unique<App>(ZANVO_LINE_EDIT, QStringList{}, qtOverIBus());
    ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
    ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
    const size_t from = entry->mark();
    xdotool({"type", "--delay", "0", "zhongguoxyz,womenqux.;nihao:ihao:"});
    const std::string expected = "中国心yz，我们qux。ihao：ihao：";
    const bool whole = runLoopUntil([&] { return utf8Length(lastText(*entry, from)) >= utf8Length(expected); });
    EXPECT_TRUE(whole) << entry->output().substr(from) << daemon_->output();
    EXPECT_EQ(lastText(*entry, from), expected) << entry->output().substr(from);
  }
}

// A Shift tap between a long line and a capital, sent at once: the X tap
// hears the next hold (Shift down, B) before the key events report the
// tap's release, as when the engine lags behind a fast typist or a program
// typing for the user. The tap switches, and the line after it arrives as
// typed; a tap on its own then switches back.
TEST_F(XvfbTypingTest, AShiftTapRightBeforeACapitalSwitchesInGtkAndQt) {
  // xdotool's names of the keys that type `text`.
  const auto keys = [](const std::string& text) {
    const std::map<char, QString> named = {{' ', "space"},   {':', "colon"},     {'/', "slash"},
                                           {'.', "period"},  {'?', "question"},  {'=', "equal"},
                                           {'&', "ampersand"}, {'-', "minus"}, {'_', "underscore"}};
    QStringList names;
    for (char c : text) names << (named.count(c) ? named.at(c) : QString(QChar(c)));
    return names;
  };
  const std::string line = "https://example.com/a?id=123&x=4-b_c:d";
  for (const bool gtk : {true, false}) {
    SCOPED_TRACE(gtk ? "GTK" : "Qt");
    std::unique_ptr<App> entry = gtk ? startGtkEntry("zanvo-tap-capital", "zanvo-tap-capital")
                                     : std::make_unique<App>(ZANVO_LINE_EDIT, QStringList{}, qtOverIBus());
    ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
    ASSERT_NO_FATAL_FAILURE(selectOurEngine(*daemon_));
    for (const char* delay : zanvo::testing::keyDelays()) {
      for (int trial = 0; trial < zanvo::testing::repeats(3); ++trial) {
        SCOPED_TRACE(std::string("keys ") + delay + " ms apart, trial " + std::to_string(trial));
        size_t from = entry->mark();
        xdotool(QStringList{"key", "--delay", delay} << keys("woshizhongguoren " + line + " ") << "Shift_L"
                                                      << keys("BOOT_IMAGE=/vm "));
        const std::string typed = "我是中国人" + line + "BOOT_IMAGE=/vm ";
        EXPECT_TRUE(runLoopUntil([&] {
          const std::string text = lastText(*entry, from);
          return text.size() >= typed.size() && text.compare(text.size() - typed.size(), typed.size(), typed) == 0;
        })) << entry->output().substr(from) << daemon_->output();
        // Chinese again, whatever the mode was.
        for (bool chinese = false; !chinese;) {
          from = entry->mark();
          xdotool({"key", "Shift_L"});
          xdotool({"type", "hao "});
          ASSERT_TRUE(runLoopUntil([&] {
            const std::string text = lastText(*entry, from);
            chinese = text.size() >= 3 && text.compare(text.size() - 3, 3, "好") == 0;
            return chinese || (text.size() >= 4 && text.compare(text.size() - 4, 4, "hao ") == 0);
          })) << entry->output().substr(from);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zanvo
