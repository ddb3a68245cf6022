// The input method ending with a word composed, on a virtual X server
// (scripts/with-xvfb) through a private IBus daemon that starts ZanvoMac3
// from the build's component file: told to end (SIGTERM, as at a logout),
// or for another version installed over it. Keys from xdotool into a GTK
// entry (gtk_entry.py) and a Qt line edit, each with Qt's or GTK's module.
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include "ZanvoMac3/ibus/testing/our_engine.h"
#include "ZanvoMac3/ibus/testing/xvfb_typing_support.h"
#include "engine/testing/sanitized_build.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"
#include "platform/ibus/testing/event_wait.h"
#include "platform/ibus/testing/ibus_client_process.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using ibus::testing::runLoopUntil;
using typing_testing::startGtkEntry;
using typing_testing::qtOverIBus;
using typing_testing::xdotool;
using App = zanvo::testing::TestApp;
using XvfbEndingTest = typing_testing::XvfbTypingFixture;

// The input method ends with a word composed: told to (SIGTERM, as at a
// logout) or for another version installed over it (its information file
// changes and it hands over). The field keeps the letters as it would at a
// focus change; the daemon would drop the preedit of an engine that is
// gone. Keys at full speed and 10 ms apart.
TEST_F(XvfbEndingTest, AWordComposedAsTheInputMethodEndsReachesTheField) {
  // The resources as installed: the build's, but for an information file
  // of our own.
  zanvo::testing::ScratchDir installed;
  for (const fs::directory_entry& entry : fs::directory_iterator(std::string(ZANVO_BUILD_DIR) + "/resources")) {
    const fs::path to = installed.path() / entry.path().filename();
    if (entry.path().filename() == "Info.plist") {
      fs::copy_file(entry.path(), to);
    } else {
      fs::create_symlink(entry.path(), to);
    }
  }
  const std::string info = installed.file("Info.plist");
  zanvo::testing::ScopedEnv resources("ZANVO_RESOURCES", installed.path().string());
  // The user's runtime folder: the composition the ending instance left
  // there for a field that did not get it is not given twice.
  zanvo::testing::ScratchDir runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  zanvo::testing::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().string());
  ASSERT_NO_FATAL_FAILURE(startDaemon());
  const auto readies = [&] {
    const std::string out = daemon_->output();
    size_t n = 0;
    for (size_t at = out.find("ZanvoMac3 is ready"); at != std::string::npos; at = out.find("ZanvoMac3 is ready", at + 1)) {
      ++n;
    }
    return n;
  };
  int versions = 0;
  for (const bool gtk : {true, false}) {
    SCOPED_TRACE(gtk ? "GTK" : "Qt");
    std::unique_ptr<App> entry = gtk ? startGtkEntry("zanvo-ending", "zanvo-ending")
                                     : std::make_unique<App>(ZANVO_LINE_EDIT, QStringList{}, qtOverIBus());
    ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
    ASSERT_NO_FATAL_FAILURE(zanvo::testing::selectOurEngine(*daemon_));
    std::string text;
    for (const bool update : {false, true}) {
      for (const char* delay : zanvo::testing::keyDelays()) {
        SCOPED_TRACE(std::string(update ? "another version" : "SIGTERM") + ", keys " + delay + " ms apart");
        const std::optional<pid_t> pid = zanvo::testing::ourEngine(*daemon_);
        ASSERT_TRUE(pid) << daemon_->output();
        const size_t before = readies();
        const size_t from = entry->mark();
        xdotool({"type", "--delay", delay, "niha"});
        ASSERT_TRUE(entry->says("preedit niha", from)) << entry->output().substr(from) << daemon_->output();
        if (update) {
          PlistDict dict = getPlistTool()->readPlistDict(info);
          dict["CFBundleVersion"] = PlistValue("0.0." + std::to_string(++versions) + "-other");
          ASSERT_TRUE(getPlistTool()->writePlist(info + ".new", PlistValue(dict)));
          fs::rename(info + ".new", info);
        } else {
          ASSERT_EQ(::kill(*pid, SIGTERM), 0);
        }
        text += "niha";
        EXPECT_TRUE(entry->says("text " + text, from)) << entry->output().substr(from) << daemon_->output();
        ASSERT_TRUE(runLoopUntil([&] { return !fs::exists("/proc/" + std::to_string(*pid)); }, 60000))
            << daemon_->output();
        // The handed-over version is selected by itself; after a SIGTERM the
        // typist selects it again. The field types through it once it is the
        // daemon's engine.
        ibus::testing::IBusClientProcess user;
        ASSERT_TRUE(user.start());
        if (!update) ASSERT_TRUE(user.run("global zanvo"));
        ASSERT_TRUE(runLoopUntil([&] { return readies() > before; }, 60000)) << daemon_->output();
        ASSERT_TRUE(runLoopUntil([&] {
          const size_t at = user.mark();
          if (!user.run("global?")) return false;
          const std::vector<std::string> said = user.events(at);
          return std::find(said.begin(), said.end(), "global zanvo") != said.end();
        }, 60000)) << user.transcript() << daemon_->output();
      }
    }
  }
}

// How many times the input method said it is ready.
size_t readiesOf(const std::string& output) {
  size_t n = 0;
  for (size_t at = output.find("ZanvoMac3 is ready"); at != std::string::npos;
       at = output.find("ZanvoMac3 is ready", at + 1)) {
    ++n;
  }
  return n;
}

// "ibus restart" (as after an update of IBus) with a word composed: the
// daemon closes every context, ends us and starts again; the toolkits'
// modules drop the preedit of a closed context. The next instance gives the
// letters to the same field as it focuses in again with the same text
// before its caret, once, and typing goes on; a restart with nothing
// composed gives nothing. No panel runs: the typist's choosing the engine
// again stands in for the panel's at its start. Keys at full speed and
// 10 ms apart. GTK only: Qt's module focuses in again only as the next key
// comes and the daemon's order of ending its engine varies, so Qt's field
// gets the letters in most restarts but not all.
TEST_F(XvfbEndingTest, AWordComposedAsIBusRestartsReachesTheFieldOnce) {
  zanvo::testing::ScratchDir runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  zanvo::testing::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().string());
  ASSERT_NO_FATAL_FAILURE(startDaemon());
  const auto restartIBus = [&] {
    const std::optional<pid_t> pid = zanvo::testing::ourEngine(*daemon_);
    ASSERT_TRUE(pid) << daemon_->output();
    const std::string address = zanvo::testing::readFile(daemon_->addressFile());
    const size_t readies = readiesOf(daemon_->output());
    typing_testing::run("ibus", {"restart"});
    ASSERT_TRUE(runLoopUntil([&] { return !fs::exists("/proc/" + std::to_string(*pid)); }, 60000))
        << daemon_->output();
    // The restarted daemon writes its address anew (a new guid) once it listens.
    ASSERT_TRUE(runLoopUntil([&] {
      const std::string now = fs::exists(daemon_->addressFile()) ? zanvo::testing::readFile(daemon_->addressFile()) : "";
      return now.find("guid=") != std::string::npos && now != address;
    }, 60000)) << daemon_->output();
    ibus::testing::IBusClientProcess user;
    ASSERT_TRUE(user.start());
    ASSERT_TRUE(user.run("global zanvo"));
    ASSERT_TRUE(runLoopUntil(
        [&] { return readiesOf(daemon_->output()) > readies; }, 60000))
        << daemon_->output();
  };
  {
    std::unique_ptr<App> entry = startGtkEntry("zanvo-restart", "zanvo-restart");
    ASSERT_TRUE(entry->says("ready")) << entry->output() << entry->errors();
    ASSERT_NO_FATAL_FAILURE(zanvo::testing::selectOurEngine(*daemon_));
    size_t from = entry->mark();
    xdotool({"type", "--delay", "10", "ab "});
    std::string text = "阿宝";
    ASSERT_TRUE(entry->says("text " + text, from)) << entry->output().substr(from) << daemon_->output();
    for (const char* delay : zanvo::testing::keyDelays()) {
      SCOPED_TRACE(std::string("keys ") + delay + " ms apart");
      from = entry->mark();
      xdotool({"type", "--delay", delay, "niha"});
      ASSERT_TRUE(entry->says("preedit niha", from)) << entry->output().substr(from) << daemon_->output();
      ASSERT_NO_FATAL_FAILURE(restartIBus());
      xdotool({"type", "--delay", delay, "ma "});
      text += "niha吗";
      EXPECT_TRUE(entry->says("text " + text, from)) << entry->output().substr(from) << daemon_->output();
      // Nothing composed: nothing comes.
      ASSERT_NO_FATAL_FAILURE(restartIBus());
      from = entry->mark();
      xdotool({"type", "--delay", delay, "ma "});
      text += "吗";
      EXPECT_TRUE(entry->says("text " + text, from)) << entry->output().substr(from) << daemon_->output();
    }
  }
}

}  // namespace
}  // namespace zanvo
