// A test process that ends without stopping its PostgreSQL cluster (an
// abort, a kill at a time limit) leaves no server running and no folder: the
// cluster's watchdog stops and removes it.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "cloud/testing/postgres_cluster.h"
#include "engine/testing/child_process.h"

namespace zanvo::testing {
namespace {

// A descriptor that becomes readable when process `pid` ends (any process,
// not only a child); -1 when there is no such process.
int processHandle(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Waits (at most a minute) until the process of `handle` has ended.
bool ended(int handle) {
  pollfd fd{handle, POLLIN, 0};
  int rc;
  while ((rc = ::poll(&fd, 1, 60000)) < 0 && errno == EINTR) {
  }
  return rc == 1;
}

struct Ending {
  const char* name;
  bool abortItself;  // else killed by the test with SIGKILL
  int signal;
};

class ClusterWatchdogTest : public ::testing::TestWithParam<Ending> {};

TEST_P(ClusterWatchdogTest, TheServerStopsAndTheFolderGoesWhenTheProcessDies) {
  ChildProcess helper(ZANVO_CLUSTER_HELPER, {});
  std::optional<std::string> line = helper.readLine(std::chrono::seconds(120));
  ASSERT_TRUE(line) << "the helper made no cluster";
  std::istringstream fields(*line);
  std::string folder;
  pid_t postmaster = 0;
  pid_t watchdog = 0;
  ASSERT_TRUE(fields >> folder >> postmaster >> watchdog) << *line;
  ASSERT_TRUE(std::filesystem::is_directory(folder + "/data"));
  // Both still run: their handles cannot name another process later.
  const int server = processHandle(postmaster);
  const int keeper = processHandle(watchdog);
  ASSERT_GE(server, 0) << "no postmaster " << postmaster;
  ASSERT_GE(keeper, 0) << "no watchdog " << watchdog;

  const int status = GetParam().abortItself ? (helper.writeLine("go"), helper.wait()) : helper.kill();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam().signal);

  EXPECT_TRUE(ended(server)) << "the postmaster still runs";
  EXPECT_TRUE(ended(keeper)) << "the watchdog never finished";
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  ::close(server);
  ::close(keeper);
}

INSTANTIATE_TEST_SUITE_P(Endings, ClusterWatchdogTest,
                         ::testing::Values(Ending{"Abort", true, SIGABRT}, Ending{"Kill", false, SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cluster that its object stops leaves its watchdog nothing to do: it ends
// at once, and the object reaps it.
TEST(ClusterWatchdogTest, AnOrderlyEndEndsTheWatchdogToo) {
  std::string folder;
  int keeper = -1;
  {
    PostgresCluster cluster;
    folder = cluster.folder();
    keeper = processHandle(cluster.watchdogPid());
    ASSERT_GE(keeper, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  pollfd fd{keeper, POLLIN, 0};
  EXPECT_EQ(::poll(&fd, 1, 0), 1) << "the watchdog was reaped with the object";
  ::close(keeper);
}

}  // namespace
}  // namespace zanvo::testing
