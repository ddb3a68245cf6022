// zanvo-cloudd when a crowd fills its connections: every request that came
// is read and answered, served or 503 with Retry-After, and of holders
// holding as much, what no account holds gives way before an account's.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/loopback.h"

namespace zanvo {
namespace {

using testing::accountRequest;
using testing::ask;
using testing::cloudEnvironment;

class ServerRoomTest : public ::testing::Test {
 protected:
  static std::string token(const std::string& who) { return cloudEnvironment().account(who).token; }
  testing::ScratchDir dir_;
};

// The status of a whole answer read to its close, 0 when none came, and
// whether it says when to come back.
struct CrowdAnswer {
  int status = 0;
  bool retryAfter = false;
};
CrowdAnswer crowdAnswerOf(int fd) {
  const testing::ReadToClose read = testing::readToClose(fd, 60);
  CrowdAnswer answer;
  const size_t headEnd = read.bytes.find("\r\n\r\n");
  if (read.bytes.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return answer;
  answer.status = std::stoi(read.bytes.substr(9, 3));
  answer.retryAfter = read.bytes.substr(0, headEnd).find("\r\nRetry-After: ") != std::string::npos;
  return answer;
}

// A server that could not run for a while (stopped here, as a starved one
// is) finds a burst of connections from one address, each with its
// request waiting, three times the address's cap: none of them is taken
// for a silent socket and closed unread, and the burst is no more than
// the address's bound lets in, so each is answered, served or 503 with
// Retry-After.
TEST_F(ServerRoomTest, ABurstWhoseRequestsWaitedUnreadIsAnsweredWhole) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("burst.log"),
                                     {"--max-connections-per-address", "4"});
  const std::string request = accountRequest(token("alice"), "Connection: close\r\n");
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
    std::vector<int> burst;
    for (int i = 0; i < 12; ++i) {
      burst.push_back(testing::connectLoopbackFrom("127.0.0.31", server.port()));
      ASSERT_TRUE(testing::sendAll(burst.back(), request)) << i;
    }
    ASSERT_EQ(::kill(server.pid(), SIGCONT), 0);
    int served = 0;
    for (size_t i = 0; i < burst.size(); ++i) {
      const CrowdAnswer answer = crowdAnswerOf(burst[i]);
      ::close(burst[i]);
      if (answer.status == 200) ++served;
      EXPECT_TRUE(answer.status == 200 || (answer.status == 503 && answer.retryAfter))
          << "round " << round << ", connection " << i << ": " << answer.status
          << (answer.status == 0 ? " (closed unanswered)" : "");
    }
    EXPECT_GT(served, 0) << "round " << round;
  }
  if (HasFailure()) std::cerr << server.log().substr(0, 4000);
}

// An address at its cap of two: an honest user's kept-alive connection,
// idle longest, and a socket that never asked (silent past the grace),
// one each. A newcomer's request from the address takes the silent
// socket's place, not the user's: of holders holding as much, what no
// account holds gives way first.
TEST_F(ServerRoomTest, ASilentSocketGivesWayBeforeAnAccountHoldingAsMuch) {
  testing::CloudServerProcess server(
      cloudEnvironment().cluster(), dir_.file("ties.log"),
      {"--max-connections-per-address", "2", "--keep-alive-seconds", "3600", "--header-seconds", "3600"});
  const char* shared = "127.0.0.41";
  const int honest = testing::connectLoopbackFrom(shared, server.port());
  ASSERT_EQ(ask(honest, accountRequest(token("bob"))), 200);
  for (int round = 0; round < 2; ++round) {
    // The user's connection is the one idle longest (its server went back
    // to waiting a moment after the answer): a tie broken by idle time
    // alone would close it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int silent = testing::connectLoopbackFrom(shared, server.port());
    ASSERT_GE(silent, 0);
    // Past the grace of a connection whose client has not sent yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int newcomer = testing::connectLoopbackFrom(shared, server.port());
    EXPECT_EQ(ask(newcomer, accountRequest(token("moderator"), "Connection: close\r\n")), 200) << round;
    ::close(newcomer);
    EXPECT_EQ(ask(honest, accountRequest(token("bob"))), 200)
        << "round " << round << ": the honest user's kept-alive connection gave way to a newcomer";
    ::close(silent);
  }
  ::close(honest);
}

}  // namespace
}  // namespace zanvo
