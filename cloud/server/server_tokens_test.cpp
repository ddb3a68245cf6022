// Tokens the server tells from guesses without the database: a valid token
// is answered whatever guessers do and wherever they are (right after a
// start, at a guesser's own address, on a second server of the database,
// after `rotate`, tagged or untagged), and a refused token asked again
// costs no lookup, so it makes no one wait.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloud/account_file.h"
#include "cloud/crypto.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/loopback.h"
#include "cloud/testing/run_program.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;

// GET /v1/account with `token` on a new connection from `from`: the
// status, 0 when no answer came.
int statusOf(const std::string& from, int port, const std::string& token) {
  httplib::Client http("127.0.0.1", port);
  http.set_interface(from);
  http.set_bearer_token_auth(token);
  http.set_connection_timeout(30);
  http.set_read_timeout(60);
  auto answer = http.Get("/v1/account");
  return answer ? answer->status : 0;
}

std::string describe(const std::map<int, int>& statuses) {
  std::string text;
  for (auto [status, times] : statuses) text += std::to_string(status) + " x" + std::to_string(times) + "; ";
  return text;
}

// Clients sending `token(n)` from `sources[i % sources.size()]` on
// `sockets` sockets, a new connection each, to the ports in turn, until
// stopped; what they were answered, by status, and how many of the 503s
// were the failed lookups' throttle (told by its Retry-After).
class Askers {
 public:
  Askers(std::vector<int> ports, std::vector<std::string> sources, int sockets,
         std::function<std::string(int)> token) {
    for (int i = 0; i < sockets; ++i)
      threads_.emplace_back([=, this] {
        const std::string& from = sources[static_cast<size_t>(i) % sources.size()];
        for (int n = 0; !stop_ && n < 20000; ++n) {
          const int port = ports[static_cast<size_t>(n + i) % ports.size()];
          const int fd = testing::connectLoopbackFrom(from.c_str(), port, 10);
          const std::string request =
              "GET /v1/account HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " + token(n) + "\r\n\r\n";
          testing::AnswerHead answer{-1, {}};
          if (fd >= 0) {
            answer.status = 0;
            if (testing::sendAll(fd, request)) {
              const testing::ReadToClose read = testing::readToClose(fd, 30);
              if (read.bytes.rfind("HTTP/1.1 ", 0) == 0) {
                answer.status = std::stoi(read.bytes.substr(9, 3));
                answer.head = read.bytes.substr(0, read.bytes.find("\r\n\r\n") + 2);
              }
            }
            ::close(fd);
          }
          std::lock_guard lock(mu_);
          ++statuses_[answer.status];
          if (testing::isLookupThrottle(answer)) ++throttled_;
        }
      });
  }
  ~Askers() { stop(); }
  void stop() {
    stop_ = true;
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }
  std::map<int, int> statuses() {
    std::lock_guard lock(mu_);
    return statuses_;
  }
  int throttled() {
    std::lock_guard lock(mu_);
    return throttled_;
  }
  int answered() {
    std::lock_guard lock(mu_);
    int all = 0;
    for (auto [status, times] : statuses_) all += status > 0 ? times : 0;
    return all;
  }
  // Waits (60 s at most) until `times` were answered.
  bool waitForAnswers(int times) {
    for (int i = 0; i < 6000 && answered() < times; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return answered() >= times;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::map<int, int> statuses_;
  int throttled_ = 0;
  std::vector<std::thread> threads_;
};

class ServerTokensTest : public ::testing::Test {
 protected:
  // A new account holding a tagged token, as useradd issues it.
  std::string taggedAccount(const std::string& name) {
    return testing::addCloudUser(cloudEnvironment().cluster(), "http://127.0.0.1:1", unique(name), std::nullopt,
                                 dir_.path().string())
        .token;
  }
  // A new account holding an untagged token, as servers issued before tags.
  std::string untaggedAccount(const std::string& name) {
    const std::string token = randomHex(32);
    cloudEnvironment().admin().exec(
        "INSERT INTO zanvo.accounts (user_id, name, token_hash, created, tagged_token) VALUES ($1, $2, $3, 0, false)",
        {PgParam("_" + randomHex(16)), PgParam(unique(name)), PgParam(sha256Hex(token))});
    return token;
  }
  std::string unique(const std::string& name) { return testing::uniqueAccountName(name); }
  testing::ScratchDir dir_;
};

// Guesses of both forms from 32 addresses, twelve sockets each, at a
// server from the moment it starts (more than its failed lookups may
// queue). Twenty users, each at an address of its own, and three at the
// first guesser's address, send their first requests meanwhile, to it and
// to a second server of the database: tagged tokens issued before the
// servers started and after, and untagged ones. Each is answered; so is
// the token `rotate` issues meanwhile, on either server, and the one it
// replaced is refused on both. No guess ever waits for a lookup.
TEST_F(ServerTokensTest, ValidTokensAreAnsweredWhateverGuessersDo) {
  std::vector<std::string> early;  // made before the servers started
  for (int i = 0; i < 8; ++i) early.push_back(i % 2 ? untaggedAccount("early") : taggedAccount("early"));
  std::vector<std::string> atGuesser = {taggedAccount("neighbour"), untaggedAccount("neighbour")};
  testing::CloudServerProcess first(cloudEnvironment().cluster(), dir_.file("first.log"));
  testing::CloudServerProcess second(cloudEnvironment().cluster(), dir_.file("second.log"));
  const std::vector<int> ports = {first.port(), second.port()};

  std::vector<std::string> guesserAddresses;
  for (int i = 1; i <= 32; ++i) guesserAddresses.push_back("127.0.1." + std::to_string(i));
  Askers guessers({first.port()}, guesserAddresses, 32 * 12, [](int n) {
    return n % 2 ? randomHex(32) : "z1." + randomHex(32) + "." + randomHex(32);
  });
  // Made while guesses arrive: the servers never saw these accounts.
  std::vector<std::string> late;
  for (int i = 0; i < 12; ++i) late.push_back(taggedAccount("late"));
  atGuesser.push_back(taggedAccount("neighbour"));
  // Enough guesses that lookups of theirs, were they made, would have
  // used up what the throttle lets through for seconds.
  ASSERT_TRUE(guessers.waitForAnswers(1000)) << describe(guessers.statuses());

  std::vector<std::string> users = early;
  users.insert(users.end(), late.begin(), late.end());
  std::vector<int> honest(users.size() + atGuesser.size(), -2);
  std::vector<std::thread> askers;
  for (size_t i = 0; i < users.size(); ++i)
    askers.emplace_back([&, i] { honest[i] = statusOf("127.0.2." + std::to_string(i + 1), ports[i % 2], users[i]); });
  for (size_t i = 0; i < atGuesser.size(); ++i)
    askers.emplace_back(
        [&, i] { honest[users.size() + i] = statusOf(guesserAddresses[0], ports[i % 2], atGuesser[i]); });
  for (auto& thread : askers) thread.join();
  for (size_t i = 0; i < honest.size(); ++i)
    EXPECT_EQ(honest[i], 200) << (i < users.size() ? "user " + std::to_string(i) : "a user at the guesser's address")
                              << " beside guesses: " << describe(guessers.statuses());

  // A rotated account, its new token first asked of each server.
  const std::string name = unique("rotated");
  const std::string before =
      testing::addCloudUser(cloudEnvironment().cluster(), first.url(), name, std::nullopt, dir_.path().string()).token;
  ASSERT_EQ(statusOf("127.0.2.100", first.port(), before), 200);
  const std::string file = dir_.file(name + "-new.json");
  auto rotated = testing::runProgram({testing::cloudServerProgram(), "rotate", name, "--output", file, "--database",
                                      cloudEnvironment().cluster().adminConninfo()});
  ASSERT_EQ(rotated.exitCode, 0) << rotated.output;
  auto after = readAccountFile(file);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->token.rfind("z1.", 0), 0u) << "rotate issues a tagged token";
  for (int port : ports) {
    EXPECT_EQ(statusOf(guesserAddresses[1], port, after->token), 200) << "the rotated token on port " << port;
    EXPECT_EQ(statusOf("127.0.2.101", port, before), 401) << "the replaced token on port " << port;
  }
  guessers.stop();
  const auto guessed = guessers.statuses();
  EXPECT_EQ(guessed.count(503), 0u) << "a guess waited for a lookup: " << describe(guessed);
  EXPECT_GT(guessed.count(401) ? guessed.at(401) : 0, 0) << describe(guessed);
}

// A revoked token asked again and again from one address, 48 sockets at
// once (more than the address's failed lookups may keep waiting): each is
// refused (401), never throttled, as only its first lookup failed; an
// account at that address whose server never saw its token is answered
// meanwhile.
TEST_F(ServerTokensTest, ARefusedTokenAskedAgainCostsNoLookup) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("refused.log"));
  const std::string name = unique("revoked");
  const std::string revoked =
      testing::addCloudUser(cloudEnvironment().cluster(), server.url(), name, std::nullopt, dir_.path().string()).token;
  ASSERT_EQ(statusOf("127.0.0.31", server.port(), revoked), 200);
  auto done = testing::runProgram(
      {testing::cloudServerProgram(), "revoke", name, "--database", cloudEnvironment().cluster().adminConninfo()});
  ASSERT_EQ(done.exitCode, 0) << done.output;
  const std::string neighbour = taggedAccount("beside-revoked");

  Askers replays({server.port()}, {"127.0.0.31"}, 48, [&](int) { return revoked; });
  ASSERT_TRUE(replays.waitForAnswers(400)) << describe(replays.statuses());
  EXPECT_EQ(statusOf("127.0.0.31", server.port(), neighbour), 200);
  replays.stop();
  const auto got = replays.statuses();
  EXPECT_EQ(replays.throttled(), 0) << "a replay was throttled: " << describe(got);
  EXPECT_EQ((got.count(503) ? got.at(503) : 0) - replays.throttled(), 0) << "a replay was refused as busy: "
                                                                          << describe(got);
  EXPECT_GE(got.count(401) ? got.at(401) : 0, 400) << describe(got);
}

// Lookups that found their accounts cost their address nothing: 48
// sockets at one address, each request a token the server has not seen
// (so each is looked up), far more and far faster than an address's failed
// lookups may go (were they charged, the address would owe more than its
// longest wait within seconds), are all answered.
TEST_F(ServerTokensTest, LookupsThatFindTheirAccountsCostTheAddressNothing) {
  std::vector<std::string> tokens;
  std::string ids = "{", hashes = "{";
  for (int i = 0; i < 480; ++i) {
    tokens.push_back(randomHex(32));
    ids += (i ? "," : "") + ("_" + randomHex(16));
    hashes += (i ? "," : "") + sha256Hex(tokens.back());
  }
  cloudEnvironment().admin().exec(
      "INSERT INTO zanvo.accounts (user_id, name, token_hash, created, tagged_token) "
      "SELECT id, $3 || '-' || id, hash, 0, false FROM unnest($1::text[], $2::text[]) AS t(id, hash)",
      {PgParam(ids + "}"), PgParam(hashes + "}"), PgParam(unique("fresh"))});
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("fresh.log"));
  std::atomic<size_t> next{0};
  Askers askers({server.port()}, {"127.0.0.33"}, 48, [&](int) { return tokens[next++ % tokens.size()]; });
  ASSERT_TRUE(askers.waitForAnswers(static_cast<int>(tokens.size()))) << describe(askers.statuses());
  askers.stop();
  const auto got = askers.statuses();
  EXPECT_EQ(askers.throttled(), 0) << "a valid token's lookup was throttled: " << describe(got);
  EXPECT_EQ((got.count(503) ? got.at(503) : 0) - askers.throttled(), 0)
      << "a valid token's lookup was refused as busy: " << describe(got);
  EXPECT_GE(got.count(200) ? got.at(200) : 0, static_cast<int>(tokens.size())) << describe(got);
}

}  // namespace
}  // namespace zanvo
