// zanvo-cloudd under a crowd of connections: it takes the file descriptors
// it needs or says why, a crowd at its descriptor limit leaves newcomers
// answered, out of descriptors it waits and frees one rather than spinning,
// accepting goes on while every I/O thread waits on the store, and the
// listen queue holds a table's worth of connections arriving at once.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/crypto.h"
#include "cloud/server/pg_connection.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/loopback.h"

namespace zanvo {
namespace {

using testing::accountRequest;
using testing::ask;
using testing::cloudEnvironment;
using testing::readStatus;
using testing::sendAll;

// The rows of /proc/net/tcp whose local end is 127.0.0.1:`port`: the
// remote end ("%08X:%04X"), the state, the receive queue and the inode.
struct TcpRow {
  std::string remote;
  int state = 0;
  long received = 0;
  bool hasInode = false;
};
std::vector<TcpRow> crowdTcpRows(int port) {
  char local[32];
  std::snprintf(local, sizeof local, "%08X:%04X", htonl(INADDR_LOOPBACK) + 0u, port);
  std::vector<TcpRow> rows;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream row(line);
    std::string slot, from, to, state, queues, timer, retransmits, uid, timeout, inode;
    row >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (from != local) continue;
    rows.push_back({to, std::stoi(state, nullptr, 16), std::stol(queues.substr(queues.find(':') + 1), nullptr, 16),
                    inode != "0"});
  }
  return rows;
}

// Whether the server accepted the client connection `fd` to `port` (a
// socket still in the listen queue has no inode).
bool crowdAccepted(int port, int fd) {
  sockaddr_in client{};
  socklen_t size = sizeof client;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&client), &size) != 0) return false;
  char remote[32];
  std::snprintf(remote, sizeof remote, "%08X:%04X", client.sin_addr.s_addr + 0u, ntohs(client.sin_port) + 0u);
  for (const TcpRow& row : crowdTcpRows(port))
    if (row.remote == remote) return row.hasInode;
  return false;
}

// How many connections wait in the listen queue of `port`.
long crowdListenQueue(int port) {
  constexpr int kListen = 0x0A;
  for (const TcpRow& row : crowdTcpRows(port))
    if (row.state == kListen) return row.received;
  return -1;
}

// Waits at most 30 s for `done`.
template <class Done>
bool crowdWaitFor(Done done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The soft limit on open files that the process `pid` runs with.
long softFileLimit(pid_t pid) {
  rlimit limit{};
  if (::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit) != 0) return -1;
  return static_cast<long>(limit.rlim_cur);
}

// The lowest descriptor number the process `pid` has free.
int lowestFreeDescriptor(pid_t pid) {
  std::set<int> open;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') open.insert(std::atoi(entry->d_name));
    ::closedir(dir);
  }
  int lowest = 0;
  while (open.count(lowest)) ++lowest;
  return lowest;
}

size_t timesSaid(const std::string& log, const std::string& text) {
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// This process opens thousands of connections in some tests.
void raiseOwnFileLimit() {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_GE(limit.rlim_max, 4096u) << "the test's crowd needs 4,096 descriptors of its own";
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
}

class ServerCrowdsTest : public ::testing::Test {
 protected:
  static std::string token(const std::string& who) { return cloudEnvironment().account(who).token; }
  std::string newAccountToken(const testing::CloudServerProcess& server, const std::string& name) {
    return testing::newAccountToken(cloudEnvironment().cluster(), server.url(), name, dir_.path().string());
  }
  testing::ScratchDir dir_;
};

// `serve` raises its soft descriptor limit to the hard one; with too few
// descriptors for the connections it was told to hold it refuses to start
// and says why and what to do; with too few for the default ones it holds
// what fits and says so.
TEST_F(ServerCrowdsTest, TheServerTakesTheDescriptorsItNeedsOrSaysWhy) {
  {
    testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("raised.log"),
                                       {"--max-connections", "64"}, {"prlimit", "--nofile=256:1024", "--"});
    EXPECT_EQ(softFileLimit(server.pid()), 1024);
  }
  try {
    testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("refused.log"),
                                       {"--max-connections", "4096"}, {"prlimit", "--nofile=1024", "--"});
    ADD_FAILURE() << "started with 4096 connections and 1024 descriptors";
  } catch (const std::runtime_error& e) {
    const std::string said = e.what();
    EXPECT_NE(said.find("the file descriptor limit is 1024"), std::string::npos) << said;
    EXPECT_NE(said.find("LimitNOFILE="), std::string::npos) << said;
    EXPECT_NE(said.find("--max-connections 188 or fewer"), std::string::npos) << said;
  }
  testing::CloudServerProcess fitted(cloudEnvironment().cluster(), dir_.file("fitted.log"), {},
                                     {"prlimit", "--nofile=1024", "--"});
  EXPECT_NE(fitted.log().find("serving 188 connections"), std::string::npos) << fitted.log();
}

// One account's kept-alive crowd from sixteen addresses, 63 connections
// each (within every per-address and per-account bound of the default
// table), against a server whose descriptors are 1,024: another account's
// new connections are each answered, not left in the listen queue while
// the crowd holds every descriptor.
TEST_F(ServerCrowdsTest, AKeptAliveCrowdAtTheDescriptorLimitLeavesNewcomersAnswered) {
  raiseOwnFileLimit();
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("crowd.log"),
                                     {"--keep-alive-seconds", "3600"}, {"prlimit", "--nofile=1024", "--"});
  const std::string crowdToken = newAccountToken(server, "crowd");
  constexpr int kAddresses = 16, kPerAddress = 63;
  std::atomic<bool> stop{false};
  std::atomic<int> tried{0};
  std::atomic<int> held{0};
  std::vector<std::thread> crowd;
  for (int a = 0; a < kAddresses; ++a)
    crowd.emplace_back([&, a] {
      const std::string from = "127.0.1." + std::to_string(a + 1);
      std::vector<int> fds(kPerAddress, -1);
      // A connection refused or closed is opened again, every half second.
      for (int round = 0; !stop && round < 1000; ++round) {
        for (int& fd : fds) {
          if (stop || fd >= 0) continue;
          fd = testing::connectLoopbackFrom(from.c_str(), server.port());
          const int status = ask(fd, accountRequest(crowdToken));
          if (round == 0) ++tried;
          if (status == 200) {
            ++held;
          } else if (fd >= 0) {
            ::close(fd);
            fd = -1;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
      for (int fd : fds)
        if (fd >= 0) ::close(fd);
    });
  // (A server out of descriptors leaves some of them unanswered too.)
  const bool crowdIn = crowdWaitFor([&] { return tried == kAddresses * kPerAddress; }) ||
                       crowdWaitFor([&] { return tried == kAddresses * kPerAddress; });
  std::vector<int> statuses;
  for (int i = 0; i < 20; ++i) {
    const int fd = testing::connectLoopbackFrom("127.0.0.60", server.port());
    statuses.push_back(ask(fd, accountRequest(token("bob"))));
    if (fd >= 0) ::close(fd);
    if (statuses.back() != 200) break;  // (each failure waits 30 s)
  }
  stop = true;
  for (auto& thread : crowd) thread.join();
  EXPECT_EQ(statuses, std::vector<int>(20, 200))
      << "the crowd held " << held << "; its first connections " << (crowdIn ? "were" : "were not")
      << " all answered within a minute";
  EXPECT_GT(held.load(), 0);
  EXPECT_NE(server.log().find("serving 188 connections"), std::string::npos);
}

// Out of descriptors all the same (another program's limit: here the
// test lowers the running server's), accepting waits a moment instead of
// asking again at once, an idle connection of the holder holding the most
// closes for each newcomer, and the log says so once, not once a try.
TEST_F(ServerCrowdsTest, OutOfDescriptorsAnIdleConnectionOfTheLargestHolderMakesRoom) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("emfile.log"),
                                     {"--max-connections", "64", "--keep-alive-seconds", "3600"});
  const std::string crowdToken = newAccountToken(server, "idle");
  constexpr int kCrowd = 12, kNewcomers = 4;
  std::vector<int> crowd;
  for (int i = 0; i < kCrowd; ++i) {
    crowd.push_back(testing::connectLoopbackFrom("127.0.0.91", server.port()));
    ASSERT_EQ(ask(crowd.back(), accountRequest(crowdToken)), 200);
  }
  // The next descriptor the server opens is past its limit.
  rlimit lowered{};
  ASSERT_EQ(::prlimit(server.pid(), RLIMIT_NOFILE, nullptr, &lowered), 0);
  lowered.rlim_cur = static_cast<rlim_t>(lowestFreeDescriptor(server.pid()));
  ASSERT_EQ(::prlimit(server.pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
  const auto began = std::chrono::steady_clock::now();

  std::vector<int> statuses, newcomers;
  for (int i = 0; i < kNewcomers; ++i) {
    newcomers.push_back(testing::connectLoopbackFrom("127.0.0.92", server.port()));
    statuses.push_back(ask(newcomers.back(), accountRequest(token("bob"))));
    if (statuses.back() != 200) break;  // (each failure waits 30 s)
  }
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - began);
  EXPECT_EQ(statuses, std::vector<int>(kNewcomers, 200)) << server.log();
  int crowdClosed = 0;
  for (int fd : crowd) {
    char byte;
    if (::recv(fd, &byte, 1, MSG_DONTWAIT) == 0) ++crowdClosed;
  }
  EXPECT_GE(crowdClosed, kNewcomers) << "of the idle crowd's " << kCrowd << " connections";
  const std::string log = server.log();
  const size_t said = timesSaid(log, "out of file descriptors");
  EXPECT_GE(said, 1u) << log;
  EXPECT_LE(said, 1u + static_cast<size_t>(minutes.count())) << log;
  EXPECT_NE(log.find("LimitNOFILE="), std::string::npos) << log;
  for (int fd : crowd) ::close(fd);
  for (int fd : newcomers) ::close(fd);
}

// The server's only I/O thread waits on the store (an upload behind its
// account's lock, held by the test). Meanwhile a new connection is
// accepted, not left in the kernel's queue, and its request is answered
// once the thread is free.
TEST_F(ServerCrowdsTest, WhileEveryIOThreadWaitsOnTheStoreConnectionsAreAccepted) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("busy.log"),
                                     {"--threads", "1", "--statement-seconds", "600"});
  PgConnection locker(cloudEnvironment().cluster().adminConninfo());
  PgConnection watcher(cloudEnvironment().cluster().adminConninfo());
  locker.exec("SELECT pg_advisory_lock(hashtextextended('zanvo.uploads:' || $1, 0))", {PgParam(testing::kAlice)});
  const std::string bytes = "waits on the store " + randomHex(8);
  const int upload = testing::connectLoopbackFrom("127.0.0.70", server.port());
  ASSERT_TRUE(sendAll(upload, "PUT /v1/private/assets/" + sha256Hex(bytes) +
                                  " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token("alice") +
                                  "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                  std::to_string(bytes.size()) + "\r\n\r\n" + bytes));
  ASSERT_TRUE(crowdWaitFor([&] {
    return watcher.exec("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted").integer(0, 0) == 1;
  })) << server.log();

  const int newcomer = testing::connectLoopbackFrom("127.0.0.71", server.port());
  ASSERT_GE(newcomer, 0);
  const bool accepted = crowdWaitFor([&] { return crowdAccepted(server.port(), newcomer); });
  locker.exec("SELECT pg_advisory_unlock_all()");
  EXPECT_TRUE(accepted) << "no connection was accepted while the I/O thread waited on the store";
  EXPECT_EQ(readStatus(upload), 200);
  EXPECT_EQ(ask(newcomer, accountRequest(token("bob"))), 200);
  ::close(upload);
  ::close(newcomer);
}

// A table's worth of connections arriving faster than the server accepts
// them (here: while it is stopped) waits in the listen queue, which holds
// twice --max-connections (as far as net.core.somaxconn allows), not the
// 1,024 that a guessing crowd overflows.
TEST_F(ServerCrowdsTest, TheListenQueueHoldsTwiceTheTable) {
  raiseOwnFileLimit();
  constexpr int kTable = 600;
  long somaxconn = 0;
  std::ifstream("/proc/sys/net/core/somaxconn") >> somaxconn;
  ASSERT_GT(somaxconn, 0);
  const long queue = std::min<long>(2 * kTable, somaxconn);
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("queue.log"),
                                     {"--max-connections", std::to_string(kTable)});
  ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
  std::vector<int> fds;
  for (long i = 0; i < queue; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(server.port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  long waiting = 0;
  crowdWaitFor([&] { return (waiting = crowdListenQueue(server.port())) >= queue; });
  ::kill(server.pid(), SIGCONT);
  // (A loaded machine may drop a few handshakes even so; a queue of 1,024
  // holds 1,025 and not one more.)
  EXPECT_GE(waiting, std::min(queue, 1026L)) << waiting << " of " << queue << " connections waited in the listen queue";
  for (int fd : fds) ::close(fd);
  const int fd = testing::connectLoopbackFrom("127.0.0.72", server.port());
  EXPECT_EQ(ask(fd, accountRequest(token("bob"))), 200);
  ::close(fd);
}

}  // namespace
}  // namespace zanvo
