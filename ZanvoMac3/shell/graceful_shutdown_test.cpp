// The orderly end: its steps, and the program's end on SIGTERM in a child
// process whose learning write is still held when the signal comes.
#include "ZanvoMac3/shell/graceful_shutdown.h"

#include <signal.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZanvoMac3/controller/controller_test_support.h"
#include "engine/testing/child_process.h"
#include "engine/testing/scoped_env.h"

namespace zanvo::shell {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

TEST(GracefulShutdownTest, StepsRunOnceInOrder) {
  std::vector<std::string> log;
  bool drained = true;
  GracefulShutdown shutdown({
      .endComposition = [&] { log.push_back("composition"); },
      .flushKeyStatistics = [&] { log.push_back("flush"); },
      .drainLearning =
          [&](std::chrono::milliseconds limit) {
            log.push_back("drain " + std::to_string(limit.count()));
            return drained;
          },
      .closeDatabases = [&] { log.push_back("close"); },
      .quit = [&](int code) { log.push_back("quit " + std::to_string(code)); },
      .beginning = [&] { log.push_back("beginning"); },
      .console = [&](const std::string& line) { log.push_back(line); },
  });
  shutdown.run("SIGTERM");
  shutdown.run("SIGINT");
  EXPECT_THAT(log, ElementsAre("ending: SIGTERM", "beginning", "composition", "flush", "drain 3000", "close", "quit 0",
                               "already ending (SIGINT)"));
  EXPECT_TRUE(shutdown.learningDrained());
}

TEST(GracefulShutdownTest, AStuckWriteOrAFailedFlushStillClosesAndQuits) {
  std::vector<std::string> log;
  GracefulShutdown shutdown({
      .flushKeyStatistics = [] { throw std::runtime_error("disk full"); },
      .drainLearning = [](std::chrono::milliseconds) { return false; },
      .closeDatabases = [&] { log.push_back("close"); },
      .quit = [&](int code) { log.push_back("quit " + std::to_string(code)); },
      .beginning = {},
      .console = [&](const std::string& line) { log.push_back(line); },
  });
  shutdown.run("lost the input method bus");
  EXPECT_THAT(log, ElementsAre("ending: lost the input method bus", "key statistics not saved: disk full",
                               "learning writes still running after 3000 ms", "close", "quit 0"));
  EXPECT_FALSE(shutdown.learningDrained());
}

class ProgramEndTest : public zanvo::testing::ControllerTest {};

TEST_F(ProgramEndTest, SigtermLetsAHeldLearningWriteFinishAndExitsZero) {
  using zanvo::testing::ScopedEnv;
  ScopedEnv data("XDG_DATA_HOME", home.paths.dataHome);
  ScopedEnv documents("XDG_DOCUMENTS_DIR", home.paths.documentsDir);
  ScopedEnv config("XDG_CONFIG_HOME", home.dir.file("config"));
  int status = -1;
  {
    zanvo::testing::ChildProcess child(ZANVO_SHELL_HELPER, {});
    auto ask = [&](const std::string& command) {
      EXPECT_TRUE(child.writeLine(command));
      return child.readLine().value_or("<no answer>");
    };
    // The process serves only its own clients: ours is the selected input
    // source, so the modifier tap counts.
    EXPECT_EQ(ask("selected"), "yes");
    EXPECT_EQ(ask("type nihao "), "ok");
    EXPECT_EQ(ask("text"), "你好");
    // The commit is done; its learning write waits at the gate.
    EXPECT_EQ(ask("held"), "1");
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    EXPECT_THAT(child.readRemainingLines(), Contains("ended 0"));
    status = child.wait();
  }
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // A fresh input method finds the word.
  start();
  EXPECT_THAT(learned("你好"), Contains(std::vector<std::string>{"nihao", "你好", "0"}));
}

}  // namespace
}  // namespace zanvo::shell
