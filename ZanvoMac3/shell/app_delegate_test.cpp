#include "ZanvoMac3/shell/app_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ZanvoMac3/shell/document_folders.h"
#include "ZanvoMac3/shell/event_tap.h"
#include "ZanvoMac3/shell/testing/shell_fixture.h"

namespace zanvo::shell {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

using DelegateTest = testing::ShellTest;

TEST_F(DelegateTest, StartUpRunsItsStepsInOrder) {
  writeInfo("3.0.1");
  fs::create_directories(home.paths.documentsDir);
  AppDelegate& shell = start();
  // The server leaves no entry in the log, so its making is checked through the delegate, as are
  // the two names handed to the factory.
  ASSERT_NE(shell.server(), nullptr);
  EXPECT_EQ(shell.server()->connectionName(), "ZanvoMac_4_Connection");
  EXPECT_EQ(shell.server()->programName(), "com.qerdo.inputmethod.ZanvoMac3");
  EXPECT_THAT(log, ElementsAre("composition ended", "touch bar item", "status item", "tap installed", "warm-up"));
  EXPECT_EQ(notifications.removals, 1);
  EXPECT_TRUE(fs::is_directory(config->userDocumentPath("KeyMaps")));
}

TEST_F(DelegateTest, TouchBarItemOnlyWithTouchBarSupport) {
  config = home.makeConfig();
  // Must be set before start(), which reads it once to decide on the item.
  config->setTouchBarSupport(false);
  start();
  EXPECT_THAT(log, ElementsAre("composition ended", "status item", "tap installed", "warm-up"));
}

TEST_F(DelegateTest, ThePermissionWindowAndTheTapFollowTrust) {
  struct Case {
    bool trusted;
    bool noNeedAccess;
    bool grantable;
    int windows;
    int taps;
  };
  const std::string fieldsOnly = std::string("console ") + AppDelegate::kTapsInFieldsOnlyLine;
  // Untrusted but grantable opens one window; noNeedAccess silences that; trust gives one tap and
  // no window. In none of the untrusted rows is a tap installed.
  for (const Case& c : std::vector<Case>{{false, false, true, 1, 0},
                                         {false, true, true, 0, 0},
                                         {true, false, true, 0, 1},
                                         // Wayland: nothing the user could grant, so nothing asks.
                                         {false, false, false, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.trusted) + " " + std::to_string(c.noNeedAccess) + " " +
                 std::to_string(c.grantable));
    log.clear();
    tap.installs = 0;
    tap.installed = false;
    // The old delegate logs its closing after the log was cleared, so this test counts single
    // entries instead of comparing the whole log.
    delegate.reset();
    config = home.makeConfig();
    config->setNoNeedAccess(c.noNeedAccess);
    trusted = c.trusted;
    grantable = c.grantable;
    AppDelegate& shell = start();
    EXPECT_EQ(std::count(log.begin(), log.end(), "access window"), c.windows);
    // The right side is true, and so 1, in the last row only: the console line appears once there
    // and nowhere else.
    EXPECT_EQ(std::count(log.begin(), log.end(), fieldsOnly), !c.trusted && !c.noNeedAccess && !c.grantable);
    EXPECT_EQ(tap.installs, c.taps);
    // A second installation leaves a working tap alone.
    shell.installEventTap();
    EXPECT_EQ(tap.installs, c.taps);
    EXPECT_EQ(tap.installed, c.taps == 1);
  }
}

// An empty DISPLAY counts as none, and a sign of Wayland in either variable outweighs a DISPLAY
// that is set.
TEST(KeyboardWatchTest, AllowedInAnX11SessionOnly) {
  struct Case {
    std::map<std::string, std::string> env;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {{{"DISPLAY", ":0"}}, true},
      {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, true},
      // XWayland's DISPLAY does not see the other programs' keys.
      {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}}, false},
      {{{"DISPLAY", ""}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    // Behaves like getenv, with null for a variable that is not set. The pointers stay valid
    // because the cases outlive the calls.
    auto env = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(keyboardWatchAllowed(env), c.allowed) << c.env.size();
  }
}

TEST_F(DelegateTest, AnotherInstalledVersionEndsTheProcessWithinTwoAndAHalfSeconds) {
  // An older version counts as well as a newer one: what matters is that it differs from the one
  // found at start.
  for (const std::string installed : {"3.0.2", "2.9"}) {
    SCOPED_TRACE(installed);
    delegate.reset();
    log.clear();
    notifications.delivered.clear();
    terminatedAt.reset();
    // Written before start() so that the watch has 3.0.1 to compare later readings with.
    writeInfo("3.0.1");
    start();
    const auto started = queue.now();
    writeInfo(installed);
    queue.advance(2s);
    // The check falls due at 2 s but runs only here. Its finding takes another 500 ms to end the
    // process, so 499 ms must not be enough and 1 ms more must be.
    EXPECT_EQ(checks.runAll(), 1u);
    queue.advance(499ms);
    EXPECT_FALSE(terminatedAt);
    queue.advance(1ms);
    ASSERT_TRUE(terminatedAt);
    EXPECT_EQ(*terminatedAt - started, 2500ms);
    ASSERT_EQ(notifications.delivered.size(), 1u);
    EXPECT_EQ(notifications.delivered[0].title, "尝试进行免注销更新");
    EXPECT_EQ(notifications.delivered[0].body, "如果输入法更新后出现异常或无法使用，请注销系统重新登录以注册输入法。");
    // Noticed once: no further checks.
    queue.advance(10s);
    EXPECT_EQ(checks.runAll(), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "terminate"), 1);
    // The new version is handed the typist before the end.
    const auto handOver = std::find(log.begin(), log.end(), "hand over");
    // If "hand over" were missing, find would give the end of the log and this comparison would
    // fail.
    EXPECT_LT(handOver, std::find(log.begin(), log.end(), "terminate"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "hand over"), 1);
  }
}

// Another build of the same version, or a package's next revision: the
// program's files change, the version does not.
TEST_F(DelegateTest, AnotherInstallOfTheSameVersionEndsTheProcess) {
  const fs::path program = home.dir.path() / "lib" / "ZanvoMac3";
  const fs::path library = home.dir.path() / "lib" / "libZanvoEngine.so";
  struct Case {
    const char* name;
    std::function<void()> install;
  };
  const std::vector<Case> cases = {
      // Written over in place (an install of a newer build).
      {"rewritten", [&] { zanvo::testing::writeFile(library, "engine of the next commit"); }},
      // A new file put in its place, alike to the byte and to the second.
      {"replaced",
       [&] {
         // Made beside the program, so that the rename stays within one file system and replaces
         // the old file in a single step.
         const fs::path next = program.string() + ".new";
         fs::copy_file(program, next);
         // With content, size and time stamp all equal, only the file's identity on disk can tell
         // the two apart.
         fs::last_write_time(next, fs::last_write_time(program));
         fs::rename(next, program);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.reset();
    log.clear();
    terminatedAt.reset();
    fs::create_directories(program.parent_path());
    zanvo::testing::writeFile(program, "program");
    zanvo::testing::writeFile(library, "engine");
    writeInfo("3.0.1");
    // The watch is pointed at these two files in place of the test program's own.
    start([&](ShellServices& s) { s.programFiles = {program.string(), library.string()}; });
    queue.advance(2s);
    EXPECT_EQ(checks.runAll(), 1u);
    // A first check with nothing altered shows that the end below comes from the install and not
    // from the watch's first look at the files.
    EXPECT_FALSE(terminatedAt) << "nothing changed yet";
    c.install();
    queue.advance(2s);
    EXPECT_EQ(checks.runAll(), 1u);
    queue.advance(500ms);
    ASSERT_TRUE(terminatedAt);
    EXPECT_EQ(std::count(log.begin(), log.end(), "hand over"), 1);
  }
}

TEST_F(DelegateTest, TheSameOrAnUnreadableVersionChangesNothing) {
  const fs::path program = home.dir.path() / "ZanvoMac3";
  zanvo::testing::writeFile(program, "program");
  writeInfo("3.0.1");
  start([&](ShellServices& s) { s.programFiles = {program.string()}; });
  queue.advance(2s);
  EXPECT_EQ(checks.runAll(), 1u);
  // A plist cut off in the middle has no version to read; that must not pass for a different one.
  zanvo::testing::writeFile(home.dir.file("Info.plist"), "<plist><dict><key>CFBundle");  // mid-install
  queue.advance(2s);
  EXPECT_EQ(checks.runAll(), 1u);
  fs::remove(home.dir.file("Info.plist"));
  // Six seconds hold three checks, so a reading that stays missing neither ends the process nor
  // stops the watch.
  queue.advance(6s);
  EXPECT_EQ(checks.runAll(), 3u);
  // A program file missing in the middle of an install, or removed.
  fs::remove(program);
  // A missing program file is treated like an unreadable version: the check runs and draws no
  // conclusion.
  queue.advance(2s);
  EXPECT_EQ(checks.runAll(), 1u);
  EXPECT_FALSE(terminatedAt);
  EXPECT_TRUE(notifications.delivered.empty());
}

TEST_F(DelegateTest, DocumentFolders) {
  const fs::path folder = fs::path(home.paths.documentsDir) / std::string(kDocumentFolderName);
  // An existing document folder still gets its subfolders.
  fs::create_directories(folder);
  start();
  for (std::string_view sub : kDocumentSubfolders) EXPECT_TRUE(fs::is_directory(folder / std::string(sub))) << sub;

  // A new user has no documents folder yet: it is made with its parents.
  const fs::path away = home.dir.path() / "new" / "Documents";
  home.paths.documentsDir = away.string();
  auto elsewhere = home.makeConfig();
  // Calls the free function with a second configuration, since the delegate keeps the one it was
  // started with.
  prepareDocumentFolders(*elsewhere);
  for (std::string_view sub : kDocumentSubfolders) {
    EXPECT_TRUE(fs::is_directory(away / std::string(kDocumentFolderName) / std::string(sub))) << sub;
  }

  // The subfolder that exists as a file is skipped; the others are made.
  fs::remove_all(folder);
  fs::create_directories(folder);
  zanvo::testing::writeFile(folder / "KeyMaps", "not a folder");
  // The delegate's own configuration still names the first folder, so this works there and not
  // under the new path. A file in the way of KeyMaps must neither be replaced nor stop KeySound
  // from being made.
  delegate->prepareDocumentFolders();
  EXPECT_TRUE(fs::is_regular_file(folder / "KeyMaps"));
  EXPECT_TRUE(fs::is_directory(folder / "KeySound"));
}

TEST_F(DelegateTest, SleepAndWake) {
  start();
  // Drops the start-up entries so that the lists below hold only what sleep and wake do.
  log.clear();
  sleepMonitor.sleep();
  EXPECT_THAT(log, ElementsAre("console " + std::string(AppDelegate::kSleepLine), "close databases", "tap removed"));
  log.clear();
  sleepMonitor.wake();
  // No "tap removed" is expected on waking, because sleep has already taken the tap away. The
  // dark-mode refresh and the reload of the configuration leave no entry either.
  EXPECT_THAT(log, ElementsAre("console " + std::string(AppDelegate::kWakeLine), "reopen databases",
                               "tap installed", "new strategy", "database caches emptied", "click sound loaded"));
}

TEST_F(DelegateTest, LosingTheInputMethodBusEndsInOrder) {
  start();
  log.clear();
  delegate->inputMethodBusLost();
  // Unlike a version change, this hands over to no one: the exact list would fail on a "hand over"
  // entry.
  EXPECT_THAT(log, ElementsAre("console the input method bus is gone: ending", "terminate"));
}

TEST_F(DelegateTest, OnlyAClickOnTheUpdateNoticeAsksTheUpdater) {
  start();
  log.clear();
  notifications.click("something else");
  // An empty identifier must not count as a match for the update notice.
  notifications.click("");
  EXPECT_THAT(log, IsEmpty());
  notifications.click("update_alert");
  EXPECT_THAT(log, ElementsAre("update check"));
}

TEST_F(DelegateTest, TheDestructorClosesTheDatabasesAndStopsListening) {
  // Gives the watch a version to start from, so that the later "2" is a change a living watch
  // would act on.
  writeInfo("1");
  start();
  delegate.reset();
  EXPECT_EQ(log.back(), "close databases");
  log.clear();
  // A settings command, a sleep signal and a new version are tried in turn on the dead delegate;
  // the empty log shows that none gets through.
  send("closeDatabase");
  sleepMonitor.sleep();
  writeInfo("2");
  // Long enough for five checks at one every 2 s, had the watch survived.
  queue.advance(10s);
  EXPECT_EQ(checks.runAll(), 0u);
  EXPECT_THAT(log, IsEmpty());
}

}  // namespace
}  // namespace zanvo::shell
