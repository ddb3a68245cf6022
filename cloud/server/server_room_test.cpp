// zanvo-cloudd when a crowd fills its connections or its answer budget:
// every request that came is read and answered, served or 503 with
// Retry-After; of holders holding as much, what no account holds gives
// way before an account's; and a light account's download goes on.
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/crypto.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/loopback.h"
#include "cloud/testing/noise.h"

namespace zanvo {
namespace {

using testing::accountRequest;
using testing::ask;
using testing::cloudEnvironment;

class ServerRoomTest : public ::testing::Test {
 protected:
  static std::string token(const std::string& who) { return cloudEnvironment().account(who).token; }
  std::string newAccountToken(const testing::CloudServerProcess& server, const std::string& name) {
    return testing::newAccountToken(cloudEnvironment().cluster(), server.url(), name, dir_.path().string());
  }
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

// "HTTP/1.1 200" x3, ... for the log.
std::string roomStatusCounts(const std::map<std::string, int>& counts) {
  std::string text;
  for (const auto& [status, times] : counts) text += (text.empty() ? "" : ", ") + status + " x" + std::to_string(times);
  return text;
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

// The answer budget (64 MiB) held by downloads nobody reads, one an
// account (a piece and its send queue, 1.25 MiB each): a light user's
// download begun before the crowd's, 49 of the crowd's, the user's second
// download (another account) in the last room, then 7 more of the crowd's
// that find no room. Each account holds as much as each other, and as
// much as a newcomer would once in, so ending one for a newcomer frees
// nothing fairly: neither of the user's downloads is cut, whichever is
// younger, and each is read whole afterwards.
TEST_F(ServerRoomTest, ACrowdOfAccountsWithADownloadEachCutsNoLightUsersDownload) {
  // Unread downloads hold their room for minutes, not a window.
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("light.log"),
                                     {"--min-transfer-rate", "1024", "--transfer-window-seconds", "600"});
  const int port = server.port();
  constexpr int kCrowdFirst = 49;
  constexpr int kCrowd = 56;
  std::vector<std::string> crowd;
  for (int i = 0; i < kCrowd; ++i) crowd.push_back(newAccountToken(server, "crowd" + std::to_string(i)));
  const std::string early = newAccountToken(server, "early");
  const std::string late = newAccountToken(server, "late");

  const std::string bytes = testing::patterned(testing::kTestMaxAssetBytes, 21);
  const std::string id = sha256Hex(bytes);
  httplib::Client alice("127.0.0.1", port);
  alice.set_bearer_token_auth(token("alice"));
  alice.set_read_timeout(60);
  alice.set_write_timeout(60);
  auto put = alice.Put("/v1/public/assets/" + id, bytes, "application/octet-stream");
  ASSERT_TRUE(put) << httplib::to_string(put.error());
  ASSERT_EQ(put->status, 200) << put->body;
  const nlohmann::json record = {{"policy", "allKeys"},
                                 {"record", {{"recordType", "Room"}, {"recordName", "room-large"},
                                             {"fields", {{"Data", {{"asset", id}, {"size", bytes.size()}}}}}}}};
  auto saved = alice.Post("/v1/public/save", record.dump(), "application/json");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;

  // A download on a socket that reads nothing: its socket, once sent.
  std::vector<int> sockets;
  auto startDownload = [&](const std::string& who, int n) {
    const std::string source = "127.0.2." + std::to_string(10 + n);
    const int fd = testing::connectSlowReader(port, source.c_str());
    sockets.push_back(fd);
    const std::string request = "GET /v1/public/assets/" + id + "?recordName=room-large&key=Data HTTP/1.1\r\n"
                                "Host: x\r\nConnection: close\r\nAuthorization: Bearer " + who + "\r\n\r\n";
    return fd >= 0 && testing::sendAll(fd, request) ? fd : -1;
  };
  auto statusOf = [](int fd) {
    const timeval bound{120, 0};  // a status that never comes fails, not hangs
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    char status[12];
    if (fd < 0 || ::recv(fd, status, sizeof status, MSG_WAITALL) != sizeof status) return std::string("none");
    return std::string(status, sizeof status);
  };
  const int earlyFd = startDownload(early, 0);
  ASSERT_EQ(statusOf(earlyFd), "HTTP/1.1 200");
  for (int i = 0; i < kCrowdFirst; ++i) ASSERT_EQ(statusOf(startDownload(crowd[i], 1 + i)), "HTTP/1.1 200") << i;
  const int lateFd = startDownload(late, 1 + kCrowd);
  ASSERT_EQ(statusOf(lateFd), "HTTP/1.1 200");
  // The rest of the crowd at once: each waits for room and asks for it.
  std::vector<std::future<std::string>> rest;
  for (int i = kCrowdFirst; i < kCrowd; ++i)
    rest.push_back(std::async(std::launch::async, [&, fd = startDownload(crowd[i], 1 + i)] { return statusOf(fd); }));
  std::map<std::string, int> restStatuses;
  for (auto& status : rest) ++restStatuses[status.get()];

  for (const auto& [name, fd] : {std::pair{"early", earlyFd}, std::pair{"late", lateFd}}) {
    const testing::ReadToClose read = testing::readToClose(fd, 120);
    const size_t headEnd = read.bytes.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << name;
    EXPECT_TRUE(read.bytes.compare(headEnd + 4, std::string::npos, bytes) == 0)
        << "the " << name << " download was cut after " << read.bytes.size() - headEnd - 4 << " bytes; the crowd's last "
        << kCrowd - kCrowdFirst << ": " << roomStatusCounts(restStatuses);
  }
  for (int fd : sockets)
    if (fd >= 0) ::close(fd);
}

}  // namespace
}  // namespace zanvo
