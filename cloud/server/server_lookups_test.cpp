// Token lookups under the one rule, against a real server: an account past
// its share of connections is refused without a lookup, a full line of
// lookups makes the account waiting the most give way to another's, and
// the next free lookup connection serves the account with the fewest
// running, not the one that came first. Each step waits for the event that
// shows the server is where the test needs it (PostgreSQL's own view of the
// lookup, an answer); the order lookups ran in is read from PostgreSQL's
// statement log, so no check depends on when a client thread runs.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/crypto.h"
#include "cloud/server/pg_connection.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/cloud_server_process.h"
#include "cloud/testing/loopback.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;

// One answer on a connection: status (0 when it closed first), whether it
// said when to try again, and its body.
struct LookupAnswer {
  int status = 0;
  bool retryAfter = false;
  std::string body;
};

LookupAnswer readLookupAnswer(int fd) {
  LookupAnswer answer;
  std::string bytes;
  size_t headEnd = std::string::npos;
  size_t length = 0;
  char chunk[4096];
  for (;;) {
    if (headEnd == std::string::npos && (headEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
      const auto at = bytes.find("Content-Length: ");
      length = at < headEnd ? std::stoul(bytes.substr(at + 16)) : 0;
    }
    if (headEnd != std::string::npos && bytes.size() >= headEnd + 4 + length) break;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return answer;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  answer.status = std::stoi(bytes.substr(9, 3));
  answer.retryAfter = bytes.find("\r\nRetry-After: ") < headEnd;
  answer.body = bytes.substr(headEnd + 4, length);
  return answer;
}

std::string lookupRequest(const std::string& token, bool close) {
  return testing::accountRequest(token, close ? "Connection: close\r\n" : "");
}

// The first of `fds` that has something to read (an answer or a close).
size_t firstToAnswer(const std::vector<int>& fds) {
  std::vector<pollfd> waits;
  for (int fd : fds) waits.push_back(pollfd{fd, POLLIN, 0});
  for (;;) {
    if (::poll(waits.data(), waits.size(), -1) > 0) break;
  }
  for (size_t i = 0; i < waits.size(); ++i)
    if (waits[i].revents != 0) return i;
  return waits.size();
}

// While it holds, no token lookup can finish: the accounts table is locked.
class AccountsLocked {
 public:
  AccountsLocked() : connection_(cloudEnvironment().cluster().adminConninfo()) {
    connection_.exec("BEGIN");
    connection_.exec("LOCK TABLE zanvo.accounts IN ACCESS EXCLUSIVE MODE");
  }
  ~AccountsLocked() { release(); }
  void release() {
    if (released_) return;
    released_ = true;
    connection_.exec("ROLLBACK");
  }

 private:
  PgConnection connection_;
  bool released_ = false;
};

// Waits until one of the server's lookups waits for the locked table.
void waitForALookupHeld() {
  PgConnection admin(cloudEnvironment().cluster().adminConninfo());
  for (;;) {
    auto held = admin.exec(
        "SELECT count(*) FROM pg_stat_activity WHERE usename = 'zanvo_service' AND wait_event_type = 'Lock' "
        "AND query LIKE '%zanvo.authenticate%'");
    if (held.integer(0, 0) > 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// While it lives, PostgreSQL logs every statement of the servers that
// connect (with its parameters), so a test can read the order lookups ran
// in; the log's length when it began marks where that part starts.
class StatementsLogged {
 public:
  StatementsLogged() : admin_(cloudEnvironment().cluster().adminConninfo()) {
    admin_.exec("ALTER ROLE zanvo_service SET log_statement = 'all'");
    from_ = cloudEnvironment().cluster().serverLog().size();
  }
  ~StatementsLogged() { admin_.exec("ALTER ROLE zanvo_service RESET log_statement"); }

  // Which of `tokens` each lookup since asked for, in order: the index of
  // the token, one per lookup.
  std::vector<size_t> lookups(const std::vector<std::string>& tokens) const {
    std::vector<std::string> quoted;
    for (const auto& token : tokens) quoted.push_back("$1 = '" + sha256Hex(token) + "'");
    std::istringstream log(cloudEnvironment().cluster().serverLog().substr(from_));
    std::vector<size_t> order;
    for (std::string line; std::getline(log, line);) {
      if (line.find("parameters: ") == std::string::npos) continue;
      for (size_t i = 0; i < quoted.size(); ++i)
        if (line.find(quoted[i]) != std::string::npos) order.push_back(i);
    }
    return order;
  }

 private:
  PgConnection admin_;
  size_t from_ = 0;
};

class ServerLookupsTest : public ::testing::Test {
 protected:
  std::string account(const std::string& name) {
    return testing::newAccountToken(cloudEnvironment().cluster(), "http://127.0.0.1:1", name, dir_.path().string());
  }
  testing::ScratchDir dir_;
};

// An account holds its share of connections (10 of 40) kept alive and
// churns more from 20 addresses: each is refused, and costs no lookup. Its
// ten connections then ask again while no lookup can finish: one lookup
// runs, eight wait and fill the line (8), and the tenth gives way. A user's
// request then takes the place of the account's newest. Once lookups go,
// the user's is the next to run, before the seven of the account's that
// came before it; every request is answered.
TEST_F(ServerLookupsTest, AnAccountChurningPastItsShareTakesNoLookupFromAnother) {
  constexpr int kShare = 10;
  constexpr int kLine = 8;
  const std::string churner = account("churner");
  const std::string user = account("user");
  StatementsLogged statements;
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("lookups.log"),
                                     {"--threads", "8", "--db-connections", "8", "--max-connections",
                                      std::to_string(4 * kShare), "--max-lookups-waiting", std::to_string(kLine),
                                      "--keep-alive-seconds", "3600", "--statement-seconds", "600"});
  const int port = server.port();

  // The account's share, kept alive; the user's token is known too.
  std::vector<int> held;
  for (int i = 1; i <= kShare; ++i) {
    held.push_back(testing::connectLoopbackFrom(("127.0.1." + std::to_string(i)).c_str(), port, 10));
    ASSERT_GE(held.back(), 0);
    ASSERT_TRUE(testing::sendAll(held.back(), lookupRequest(churner, false)));
    ASSERT_EQ(readLookupAnswer(held.back()).status, 200);
  }
  {
    const int fd = testing::connectLoopbackFrom("127.0.2.1", port, 10);
    ASSERT_TRUE(testing::sendAll(fd, lookupRequest(user, true)));
    ASSERT_EQ(readLookupAnswer(fd).status, 200);
    ::close(fd);
  }

  // Churning past the share: every connection refused, none looked up.
  constexpr int kChurns = 5;
  std::atomic<int> refused{0};
  std::vector<std::string> wrong(20);
  std::vector<std::thread> churners;
  for (int i = 1; i <= 20; ++i)
    churners.emplace_back([&, i] {
      for (int n = 0; n < kChurns; ++n) {
        const int fd = testing::connectLoopbackFrom(("127.0.1." + std::to_string(i)).c_str(), port, 10);
        const LookupAnswer answer =
            testing::sendAll(fd, lookupRequest(churner, true)) ? readLookupAnswer(fd) : LookupAnswer{};
        ::close(fd);
        if (answer.status == 503 && answer.retryAfter &&
            answer.body.find("too many connections open") != std::string::npos) {
          ++refused;
        } else {
          wrong[i - 1] = std::to_string(answer.status) + " " + answer.body;
        }
      }
    });
  for (auto& thread : churners) thread.join();
  EXPECT_EQ(refused, 20 * kChurns);
  for (const auto& answer : wrong) EXPECT_EQ(answer, "") << "a connection past the share";

  // The account's ten ask again while no lookup can finish: one runs.
  AccountsLocked locked;
  ASSERT_TRUE(testing::sendAll(held[0], lookupRequest(churner, false)));
  waitForALookupHeld();
  std::vector<int> waiting(held.begin() + 1, held.end());
  for (int fd : waiting) ASSERT_TRUE(testing::sendAll(fd, lookupRequest(churner, false)));
  // Eight wait; the last to come finds the line full of its own.
  auto gaveWay = [&](const char* when) {
    const size_t first = firstToAnswer(waiting);
    const LookupAnswer answer = readLookupAnswer(waiting[first]);
    EXPECT_EQ(answer.status, 503) << when << ": " << answer.body;
    EXPECT_TRUE(answer.retryAfter) << when;
    EXPECT_NE(answer.body.find("too many sign-ins are waiting"), std::string::npos) << when << ": " << answer.body;
    waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(first));
  };
  gaveWay("filling the line");
  ASSERT_EQ(waiting.size(), static_cast<size_t>(kLine));

  // The user's request takes the place of the account's newest: once that
  // one is answered, the user's waits in the line.
  const int userFd = testing::connectLoopbackFrom("127.0.2.2", port, 10);
  ASSERT_TRUE(testing::sendAll(userFd, lookupRequest(user, true)));
  std::vector<int> watched = waiting;
  watched.push_back(userFd);
  ASSERT_LT(firstToAnswer(watched), waiting.size()) << "the user's request was answered while no lookup could run";
  gaveWay("the user's request came");

  locked.release();
  const LookupAnswer userAnswer = readLookupAnswer(userFd);
  EXPECT_EQ(userAnswer.status, 200) << userAnswer.body;
  ::close(userFd);
  waiting.push_back(held[0]);
  for (int fd : waiting) EXPECT_EQ(readLookupAnswer(fd).status, 200);
  for (int fd : held) ::close(fd);

  // In the database: the account's ten and the user's first, then the
  // lookup that ran while the table was locked, the user's, and the
  // account's seven that waited with it.
  const std::vector<size_t> order = statements.lookups({churner, user});
  const std::vector<size_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(order, expected) << "lookups in the order they ran (0: the account's, 1: the user's)";
}

}  // namespace
}  // namespace zanvo
