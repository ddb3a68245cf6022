// Token lookups under the one rule: an account churning connections past
// its share is refused without a lookup, and its lookups that wait take no
// turn from another account's.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloud/server/pg_connection.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/cloud_server_process.h"
#include "cloud/testing/loopback.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;

// What the server answered a GET /v1/account sent with `token` on a new
// connection from `from`, read until it closed (at most `seconds`).
struct Answer {
  int status = 0;  // 0: none
  bool retryAfter = false;
};
Answer ask(const std::string& from, int port, const std::string& token, int seconds) {
  Answer answer;
  const int fd = testing::connectLoopbackFrom(from.c_str(), port, 10);
  if (fd < 0) return answer;
  const std::string request =
      "GET /v1/account HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " + token + "\r\n\r\n";
  if (testing::sendAll(fd, request)) {
    const testing::ReadToClose read = testing::readToClose(fd, seconds);
    if (read.bytes.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::stoi(read.bytes.substr(9, 3));
    answer.retryAfter = read.bytes.find("\r\nRetry-After: ") != std::string::npos;
  }
  ::close(fd);
  return answer;
}

// Answers in the order they came, each named.
class Arrivals {
 public:
  void note(const std::string& who, const Answer& answer) {
    std::lock_guard lock(mu_);
    if (answer.status == 200) answered_.push_back(who);
    if (answer.status == 503 && !answer.retryAfter) ++statuses_[-503];
    ++statuses_[answer.status];
  }
  int count(int status) {
    std::lock_guard lock(mu_);
    return statuses_[status];
  }
  // Whose requests were answered 200, in order.
  std::vector<std::string> answered() {
    std::lock_guard lock(mu_);
    return answered_;
  }
  std::string describe() {
    std::lock_guard lock(mu_);
    std::string text;
    for (auto [status, times] : statuses_)
      text += (status == -503 ? std::string("503 without Retry-After") : std::to_string(status)) + " x" +
              std::to_string(times) + "; ";
    return text;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> answered_;
  std::map<int, int> statuses_;
};

// While it lives, no token lookup can finish: the accounts table is locked.
class LookupsHeld {
 public:
  LookupsHeld() : connection_(cloudEnvironment().cluster().adminConninfo()) {
    connection_.exec("BEGIN");
    connection_.exec("LOCK TABLE zanvo.accounts IN ACCESS EXCLUSIVE MODE");
  }
  ~LookupsHeld() { release(); }
  void release() {
    if (released_) return;
    released_ = true;
    connection_.exec("ROLLBACK");
  }

 private:
  PgConnection connection_;
  bool released_ = false;
};

class ServerLookupsTest : public ::testing::Test {
 protected:
  std::string account(const std::string& name) {
    static int made = 0;
    return testing::addCloudUser(cloudEnvironment().cluster(), "http://127.0.0.1:1",
                                 name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made), std::nullopt,
                                 dir_.path().string())
        .token;
  }
  testing::ScratchDir dir_;
};

// An account holds its share of connections (10 of 40), each request
// waiting for its lookup while no lookup can finish, and churns more from
// 20 addresses: every connection past its share is answered 503 with
// Retry-After meanwhile, as no lookup is needed to refuse it. A user's
// request that comes after the account's ten waits behind at most the one
// lookup running (one lookup connection): once lookups go again, it is
// answered before most of the account's.
TEST_F(ServerLookupsTest, AnAccountChurningPastItsShareTakesNoLookupFromAnother) {
  constexpr int kShare = 10;
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("lookups.log"),
                                     {"--threads", "8", "--db-connections", "8", "--max-connections",
                                      std::to_string(4 * kShare), "--statement-seconds", "600"});
  const std::string attacker = account("churner");
  const std::string user = account("user");
  // The server has seen both tokens authenticate.
  ASSERT_EQ(ask("127.0.1.1", server.port(), attacker, 60).status, 200);
  ASSERT_EQ(ask("127.0.2.1", server.port(), user, 60).status, 200);

  LookupsHeld held;
  Arrivals arrivals;
  std::atomic<bool> stop{false};
  std::vector<std::thread> churners;
  for (int i = 1; i <= 20; ++i)
    churners.emplace_back([&, i] {
      const std::string from = "127.0.1." + std::to_string(i);
      for (int n = 0; !stop && n < 2000; ++n) {
        // A request that waits for its lookup is answered once lookups go.
        const Answer answer = ask(from, server.port(), attacker, 120);
        arrivals.note("churner", answer);
        if (answer.status != 503) return;
      }
    });
  auto refused = [&] { return arrivals.count(503); };
  for (int i = 0; i < 6000 && refused() < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stop = true;
  if (refused() < 200) {
    held.release();
    for (auto& churner : churners) churner.join();
    FAIL() << "connections past the account's share waited for lookups: " << arrivals.describe();
  }

  std::thread honest([&] { arrivals.note("user", ask("127.0.2.2", server.port(), user, 120)); });
  // More of the account's connections, each read, refused and answered
  // after the user's request came: by then it waits in the line.
  for (int i = 0; i < 20; ++i) {
    const Answer answer = ask("127.0.1.21", server.port(), attacker, 60);
    EXPECT_EQ(answer.status, 503);
    if (answer.status != 503) break;
  }
  const int before = arrivals.count(200);
  held.release();
  honest.join();
  for (auto& churner : churners) churner.join();

  EXPECT_EQ(before, 0) << "a lookup finished while they could not";
  EXPECT_EQ(arrivals.count(-503), 0) << arrivals.describe();
  EXPECT_EQ(arrivals.count(0), 0) << "unanswered: " << arrivals.describe();
  EXPECT_EQ(arrivals.count(200), kShare + 1) << arrivals.describe();
  const std::vector<std::string> answered = arrivals.answered();
  int accountsAfter = 0;
  for (auto it = answered.rbegin(); it != answered.rend() && *it != "user"; ++it) ++accountsAfter;
  EXPECT_GE(accountsAfter, kShare / 2) << "the user's lookup waited behind the account's: "
                                       << ::testing::PrintToString(answered);
}

}  // namespace
}  // namespace zanvo
