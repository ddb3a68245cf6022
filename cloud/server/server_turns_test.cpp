// zanvo-cloudd when many want it at once: transfers that stall are dropped
// by their pace, not by the length they announced; an honest account's
// concurrent listings and large saves wait their turn instead of being
// refused; sockets that send a byte and stop make room for others; a
// guessed token costs its connection.
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/crypto.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/loopback.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;
using Clock = std::chrono::steady_clock;

using testing::sendAll;

class ServerTurnsTest : public ::testing::Test {
 protected:
  static std::string token(const std::string& who) { return cloudEnvironment().account(who).token; }
  static httplib::Client client(int port, const std::string& who) {
    httplib::Client http("127.0.0.1", port);
    http.set_bearer_token_auth(token(who));
    http.set_read_timeout(60);
    return http;
  }
  static std::string saveBody(const std::string& type, const std::string& name, const nlohmann::json& fields) {
    return nlohmann::json{{"policy", "allKeys"},
                          {"record", {{"recordType", type}, {"recordName", name}, {"fields", fields}}}}
        .dump();
  }
  testing::ScratchDir dir_;
};

// An upload announcing 8 MiB that stops after 4, and a download whose
// reader stops reading, are dropped about ten seconds after they stall;
// a deadline from their length would have held them over a minute.
TEST_F(ServerTurnsTest, StalledTransfersAreDroppedByTheirPaceNotTheirLength) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("stall.log"));
  const std::string bytes(testing::kTestMaxAssetBytes, 's');
  const std::string id = sha256Hex(bytes);
  auto alice = client(server.port(), "alice");
  auto put = alice.Put("/v1/private/assets/" + id, bytes, "application/octet-stream");
  ASSERT_TRUE(put);
  ASSERT_EQ(put->status, 200) << put->body;
  auto saved = alice.Post("/v1/private/save",
                          saveBody("Stall", "stall", {{"Data", {{"asset", id}, {"size", bytes.size()}}}}),
                          "application/json");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;

  const std::string other = std::string(testing::kTestMaxAssetBytes, 'u');
  const int upload = testing::connectLoopback(server.port(), 30);
  ASSERT_GE(upload, 0);
  ASSERT_TRUE(sendAll(upload, "PUT /v1/private/assets/" + sha256Hex(other) +
                                  " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token("alice") +
                                  "\r\nContent-Length: " + std::to_string(other.size()) + "\r\n\r\n"));
  ASSERT_TRUE(sendAll(upload, std::string_view(other).substr(0, other.size() / 2)));
  const int download = testing::connectSlowReader(server.port());
  ASSERT_GE(download, 0);
  ASSERT_TRUE(sendAll(download, "GET /v1/private/assets/" + id + "?recordName=stall&key=Data HTTP/1.1\r\nHost: x\r\n"
                                "Authorization: Bearer " + token("alice") + "\r\n\r\n"));
  const auto stalled = Clock::now();
  // The upload's end: the server closes it without an answer.
  ASSERT_TRUE(testing::readToClose(upload, 40).closed) << "a stalled upload was held past 40 s";
  EXPECT_LT(Clock::now() - stalled, std::chrono::seconds(30));
  // The download's end shows in the log (its line comes when it ends).
  const std::string line = "GET /v1/private/assets/" + id + " 200";
  while (server.log().find(line) == std::string::npos && Clock::now() - stalled < std::chrono::seconds(40))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(server.log().find(line), std::string::npos) << "an unread download was held past 40 s";
  ::close(upload);
  ::close(download);
}

// A POST as a careful client sends it: a refusal with Retry-After is sent
// again after that wait, 20 times at most (a busy machine may need a few).
httplib::Result postHonouringRetryAfter(httplib::Client& http, const std::string& path, const std::string& body) {
  for (int tries = 0;; ++tries) {
    auto answer = http.Post(path, body, "application/json");
    if (tries == 20 || !answer || answer->status != 503 || !answer->has_header("Retry-After")) return answer;
    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(answer->get_header_value("Retry-After"))));
  }
}

// The milliseconds of each 503 the log shows for `path`.
std::vector<int> refusalMilliseconds(const std::string& log, const std::string& path) {
  std::vector<int> found;
  const std::string marker = " " + path + " 503 ";
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(marker) == std::string::npos || line.size() < 3 || line.compare(line.size() - 2, 2, "ms") != 0)
      continue;
    const size_t space = line.rfind(' ', line.size() - 3);
    found.push_back(std::stoi(line.substr(space + 1, line.size() - space - 3)));
  }
  return found;
}

// One account's 32 listings at once, and its 8 clients saving records of
// 1 MiB fields, are all served to a client that honours Retry-After: those
// that find the account's room taken wait for it, in order, instead of
// getting 503. A slow machine may still end a wait with one, but only a
// whole wait (the server's 10 s) long.
TEST_F(ServerTurnsTest, AnAccountsConcurrentListingsAndLargeSavesWaitTheirTurn) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("turns.log"));
  auto bob = client(server.port(), "bob");
  const std::string type = "Turns" + randomHex(4);
  for (int i = 0; i < 100; ++i) {
    auto saved = bob.Post("/v1/private/save", saveBody(type, "t-" + std::to_string(i), {{"Text", randomHex(2000)}}),
                          "application/json");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
  }
  std::mutex mu;
  std::map<int, int> listings, saves;
  std::vector<std::thread> threads;
  for (int i = 0; i < 32; ++i) {
    threads.emplace_back([&] {
      auto http = client(server.port(), "bob");
      auto answer = postHonouringRetryAfter(http, "/v1/private/query",
                                            nlohmann::json{{"recordType", type}, {"limit", 200}}.dump());
      const int records = answer && answer->status == 200 ? nlohmann::json::parse(answer->body)["records"].size() : 0;
      std::lock_guard lock(mu);
      ++listings[answer ? answer->status * 1000 + records : 0];
    });
  }
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto alice = client(server.port(), "alice");
      for (int round = 0; round < 3; ++round) {
        auto answer = postHonouringRetryAfter(
            alice, "/v1/private/save",
            saveBody("Turns", "large-" + std::to_string(i),
                     {{"Text", std::string(1000000, static_cast<char>('a' + round))}}));
        std::lock_guard lock(mu);
        ++saves[answer ? answer->status : 0];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(listings, (std::map<int, int>{{200100, 32}})) << "status * 1000 + records\n" << server.log();
  EXPECT_EQ(saves, (std::map<int, int>{{200, 24}})) << server.log();
  const std::string log = server.log();
  for (const std::string path : {"/v1/private/query", "/v1/private/save"})
    for (const int milliseconds : refusalMilliseconds(log, path))
      EXPECT_GE(milliseconds, 9990) << path << " refused before its wait was over\n" << log;
}

// 40 sockets from four addresses that send one byte and stop fill the
// server: a client from another address is read and served beside them,
// and those that came when it was crowded have a second, not the header
// time, for their head.
TEST_F(ServerTurnsTest, SocketsThatSendAByteMakeRoomAndRunOutOfTimeWhenCrowded) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("crowd.log"),
                                     {"--max-connections", "40", "--max-connections-per-address", "10",
                                      "--header-seconds", "120"});
  std::vector<int> sockets;
  for (int a = 0; a < 4; ++a)
    for (int i = 0; i < 10; ++i) {
      const int fd = testing::connectLoopbackFrom(("127.0.0." + std::to_string(20 + a)).c_str(), server.port());
      ASSERT_GE(fd, 0);
      ASSERT_TRUE(sendAll(fd, "G"));
      sockets.push_back(fd);
    }
  httplib::Client http("127.0.0.1", server.port());
  http.set_interface("127.0.0.2");
  http.set_bearer_token_auth(token("bob"));
  http.set_read_timeout(30);
  auto saved = http.Post("/v1/private/save", saveBody("Crowd", "crowd", {{"N", 1}}), "application/json");
  ASSERT_TRUE(saved) << "the newcomer was refused";
  EXPECT_EQ(saved->status, 200);
  for (size_t i = 30; i < sockets.size(); ++i)
    EXPECT_TRUE(testing::readToClose(sockets[i], 30).closed) << i << " kept its slot";
  for (int fd : sockets) ::close(fd);
}

// A request with a token of no account gets 401 and the connection
// closes: a request sent after it on the same connection is not answered.
TEST_F(ServerTurnsTest, AGuessedTokenCostsItsConnection) {
  const int fd = testing::connectLoopback(cloudEnvironment().server().port());
  ASSERT_GE(fd, 0);
  const std::string guess(64, 'a');
  ASSERT_TRUE(sendAll(fd, "GET /v1/account HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + guess +
                              "\r\n\r\nGET /v1/account HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token("alice") +
                              "\r\n\r\n"));
  const testing::ReadToClose answer = testing::readToClose(fd, 30);
  ::close(fd);
  ASSERT_TRUE(answer.closed) << answer.bytes;
  EXPECT_EQ(answer.bytes.rfind("HTTP/1.1 401", 0), 0u) << answer.bytes;
  EXPECT_EQ(answer.bytes.find("HTTP/1.1 200"), std::string::npos) << answer.bytes;
}

}  // namespace
}  // namespace zanvo
