// zanvo-cloudd under a crowd: it takes the file descriptors it needs or
// says why, a crowd at its descriptor limit leaves newcomers answered,
// accepting goes on while every I/O thread waits on the store, a request
// that came is answered (503) rather than closed unread when its
// connection must make room, and a silent socket or one no account holds
// makes room before an account's connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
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

using testing::cloudEnvironment;
using testing::accountRequest;
using testing::ask;
using testing::readStatus;
using testing::sendAll;

// The server's side of the client connection `fd` to 127.0.0.1:`port`, as
// /proc/net/tcp shows it: what waits unread in its receive queue, and
// whether the server accepted it (a socket still in the listen queue has
// no inode).
struct ServerSide {
  long unread = 0;
  bool accepted = false;
};
std::optional<ServerSide> serverSide(int port, int fd) {
  sockaddr_in client{};
  socklen_t size = sizeof client;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&client), &size) != 0) return std::nullopt;
  char local[32], remote[32];
  std::snprintf(local, sizeof local, "%08X:%04X", htonl(INADDR_LOOPBACK) + 0u, port);
  std::snprintf(remote, sizeof remote, "%08X:%04X", client.sin_addr.s_addr + 0u, ntohs(client.sin_port) + 0u);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream row(line);
    std::string slot, from, to, state, queues, timer, retransmits, uid, timeout, inode;
    row >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (from != local || to != remote) continue;
    ServerSide side;
    side.unread = std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    side.accepted = inode != "0";
    return side;
  }
  return std::nullopt;
}

// Waits at most 30 s for `done`, asking again at once.
template <class Done>
bool waitFor(Done done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool acceptedAndRead(int port, int fd) {
  return waitFor([&] {
    const auto side = serverSide(port, fd);
    return side && side->accepted && side->unread == 0;
  });
}

class ServerCrowdsTest : public ::testing::Test {
 protected:
  static std::string token(const std::string& who) { return cloudEnvironment().account(who).token; }
  std::string newAccountToken(const testing::CloudServerProcess& server, const std::string& name) {
    static int made = 0;
    const std::string unique = name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    return testing::addCloudUser(cloudEnvironment().cluster(), server.url(), unique, std::nullopt, dir_.path().string())
        .token;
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
    std::ifstream limits("/proc/" + std::to_string(server.pid()) + "/limits");
    std::string line;
    std::string files;
    while (std::getline(limits, line))
      if (line.rfind("Max open files", 0) == 0) files = line;
    std::istringstream words(files.substr(std::string("Max open files").size()));
    long soft = 0, hard = 0;
    words >> soft >> hard;
    EXPECT_EQ(soft, 1024) << files;
    EXPECT_EQ(hard, 1024) << files;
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
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_GE(limit.rlim_max, 4096u) << "the test's crowd needs 4,096 descriptors of its own";
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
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
  const bool crowdIn = waitFor([&] { return tried == kAddresses * kPerAddress; }) ||
                       waitFor([&] { return tried == kAddresses * kPerAddress; });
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

// The server's only I/O thread waits on the store (an upload behind its
// account's lock, held by the test). Meanwhile new connections are
// accepted and placed in the table; at an address past its cap, two
// connections that waited longer than the grace are idle: one (older) whose
// request came and sits unread, one that sent a byte, which the server
// read. A newcomer closes the one with nothing unread; a second newcomer
// then chooses the one whose request came, which is read and answered 503
// with Retry-After, not closed unread.
TEST_F(ServerCrowdsTest, WhileTheIOThreadWaitsConnectionsAreAcceptedAndARequestThatCameIsAnswered) {
  struct Case {
    const char* what;
    int newcomers;
    int status;  // of the request that came
  };
  const Case cases[] = {
      {"one newcomer: a connection with nothing unread goes first", 1, 200},
      {"two newcomers: the request that came is answered", 2, 503},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("io-" + std::to_string(++n) + ".log"),
                                       {"--threads", "1", "--max-connections-per-address", "2", "--header-seconds",
                                        "600", "--statement-seconds", "600"});
    const std::string shared = "127.0.0." + std::to_string(60 + 4 * n);
    const std::string elsewhere = "127.0.0." + std::to_string(61 + 4 * n);
    const int came = testing::connectLoopbackFrom(shared.c_str(), server.port());
    ASSERT_TRUE(sendAll(came, "G"));
    ASSERT_TRUE(acceptedAndRead(server.port(), came));
    const int read = testing::connectLoopbackFrom(shared.c_str(), server.port());
    ASSERT_TRUE(sendAll(read, "G"));
    ASSERT_TRUE(acceptedAndRead(server.port(), read));
    // Past the grace a connection no account holds has before it may go.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));

    PgConnection locker(cloudEnvironment().cluster().adminConninfo());
    PgConnection watcher(cloudEnvironment().cluster().adminConninfo());
    locker.exec("SELECT pg_advisory_lock(hashtextextended('zanvo.uploads:' || $1, 0))", {PgParam(testing::kAlice)});
    const std::string bytes = "waits on the store " + randomHex(8);
    const int upload = testing::connectLoopbackFrom(elsewhere.c_str(), server.port());
    ASSERT_TRUE(sendAll(upload, "PUT /v1/private/assets/" + sha256Hex(bytes) +
                                    " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token("alice") +
                                    "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                    std::to_string(bytes.size()) + "\r\n\r\n" + bytes));
    ASSERT_TRUE(waitFor([&] {
      return watcher.exec("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted").integer(0, 0) == 1;
    })) << server.log();

    ASSERT_TRUE(sendAll(came, "ET /v1/account HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token("bob") + "\r\n\r\n"));
    std::vector<int> newcomers;
    for (int i = 0; i < c.newcomers; ++i) newcomers.push_back(testing::connectLoopbackFrom(shared.c_str(), server.port()));
    // Connections are accepted one after another: once this one is, the
    // newcomers were placed.
    const int marker = testing::connectLoopbackFrom(elsewhere.c_str(), server.port());
    EXPECT_TRUE(waitFor([&] {
      const auto side = serverSide(server.port(), marker);
      return side && side->accepted;
    })) << "no connection was accepted while the I/O thread waited on the store";
    locker.exec("SELECT pg_advisory_unlock_all()");

    EXPECT_EQ(readStatus(upload), 200);
    const testing::ReadToClose answer = testing::readToClose(came, 30);
    EXPECT_EQ(answer.bytes.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << answer.bytes;
    if (c.status == 503) {
      EXPECT_NE(answer.bytes.find("Retry-After: 1\r\n"), std::string::npos) << answer.bytes;
    }
    for (int fd : newcomers) ::close(fd);
    for (int fd : {came, read, upload, marker}) ::close(fd);
  }
}

// A table of eight: an honest account's connection kept alive since before
// four silent sockets came from four other addresses, and three other
// accounts' kept-alive connections. The honest account's newcomer is
// served in place of a silent socket, and its kept-alive connection stays:
// of holders holding as much, what no account holds gives way first,
// however long the account's connection idled. (The silent sockets come
// while the table is under three quarters full, so that they keep their
// time for a first byte.)
TEST_F(ServerCrowdsTest, SilentSocketsGiveWayBeforeAnAccountsKeptAliveConnection) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("ties.log"),
                                     {"--max-connections", "8", "--keep-alive-seconds", "3600", "--header-seconds",
                                      "600"});
  const int kept = testing::connectLoopbackFrom("127.0.0.80", server.port());
  ASSERT_EQ(ask(kept, accountRequest(token("bob"))), 200);
  // (It waits again a moment after its answer went; a busy server might
  // put it back after the silent sockets came, and the test would then
  // not tell the rule from the idle order: it never fails for it.)
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<int> silent;
  for (int i = 0; i < 4; ++i) {
    silent.push_back(testing::connectLoopbackFrom(("127.0.0." + std::to_string(81 + i)).c_str(), server.port()));
    ASSERT_TRUE(waitFor([&] {
      const auto side = serverSide(server.port(), silent.back());
      return side && side->accepted;
    }));
  }
  std::vector<int> others;
  for (const std::string& other : {token("alice"), token("moderator"), newAccountToken(server, "other")}) {
    others.push_back(testing::connectLoopbackFrom(("127.0.0." + std::to_string(85 + others.size())).c_str(),
                                                  server.port()));
    ASSERT_EQ(ask(others.back(), accountRequest(other)), 200);
  }
  // Past the grace a connection no account holds has before it may go.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  for (int round = 0; round < 3; ++round) {
    const int fd = testing::connectLoopbackFrom("127.0.0.80", server.port());
    EXPECT_EQ(ask(fd, "GET /v1/account HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " +
                          token("bob") + "\r\n\r\n"),
              200)
        << "round " << round << ": the newcomer";
    // It is gone from the server before the next comes: the account holds
    // its kept-alive connection alone.
    ::shutdown(fd, SHUT_WR);
    EXPECT_TRUE(waitFor([&] {
      const auto side = serverSide(server.port(), fd);
      return !side || !side->accepted;
    }));
    ::close(fd);
    EXPECT_EQ(ask(kept, accountRequest(token("bob"))), 200) << "round " << round << ": the kept-alive connection";
  }
  for (int fd : silent) ::close(fd);
  for (int fd : others) ::close(fd);
  ::close(kept);
}

}  // namespace
}  // namespace zanvo
