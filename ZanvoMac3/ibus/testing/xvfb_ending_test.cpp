// The input method ending with a word composed, on a virtual X server
// (scripts/with-xvfb) through a private IBus daemon that starts ZanvoMac3
// from the build's component file: told to end (SIGTERM, as at a logout),
// or for another version installed over it. Keys from xdotool into a GTK
// entry (gtk_entry.py) and a Qt line edit, each with Qt's or GTK's module.
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include "ZanvoMac3/ibus/testing/our_engine.h"
#include "ZanvoMac3/ibus/testing/xvfb_typing_support.h"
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
      for (const char* delay : {"0", "10"}) {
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

}  // namespace
}  // namespace zanvo
