// zanvo-cloudd against one account or one address that tries to take what
// the server shares among all: memory for JSON bodies and their trees,
// memory for answers, connection slots. Another account, or a client from
// another address, must be served meanwhile.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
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

using testing::cloudEnvironment;

using testing::sendAll;

// What the server sent on `fd` until it closed (or 30 s passed).
std::string readToClose(int fd) { return testing::readToClose(fd).bytes; }

// Whether the server closed `fd` without an answer (within 30 s).
bool closedSilently(int fd) {
  const testing::ReadToClose read = testing::readToClose(fd);
  return read.closed && read.bytes.empty();
}

std::string head(const std::string& line, const std::string& token, size_t length) {
  return line + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

class ServerSharesTest : public ::testing::Test {
 protected:
  static std::string token(const std::string& who) { return cloudEnvironment().account(who).token; }
  static nlohmann::json saveBody(const std::string& name, const nlohmann::json& fields) {
    return {{"policy", "allKeys"}, {"record", {{"recordType", "Shares"}, {"recordName", name}, {"fields", fields}}}};
  }
  // A save by `who` from 127.0.0.2: its status.
  static int saveFromElsewhere(int port, const std::string& who, const std::string& name) {
    httplib::Client http("127.0.0.1", port);
    http.set_interface("127.0.0.2");
    http.set_bearer_token_auth(token(who));
    http.set_read_timeout(30);
    auto answer = http.Post("/v1/private/save", saveBody(name, {{"N", 1}}).dump(), "application/json");
    return answer ? answer->status : 0;
  }
  testing::ScratchDir dir_;
};

// A body is measured before it becomes a tree: 2 MiB of `[{},{},...]` would
// take 70 MB as one. Eight at once from one account cost the server little,
// and the largest record a client may save still goes through.
TEST_F(ServerSharesTest, WideJsonIsMeasuredBeforeItIsParsed) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("wide.log"));
  std::string wide = "[";
  while (wide.size() + 6 <= (2u << 20)) wide += "{},";
  wide += "{}]";
  const testing::ServerPeakMemory memory(server.pid());
  std::vector<std::thread> threads;
  std::vector<std::string> answers(8);
  for (size_t i = 0; i < answers.size(); ++i) {
    threads.emplace_back([&, i] {
      const int fd = testing::connectLoopback(server.port(), 30);
      if (fd < 0) return;
      if (sendAll(fd, head("POST /v1/private/save", token("alice"), wide.size()) + wide)) answers[i] = readToClose(fd);
      ::close(fd);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& answer : answers) {
    // 413 once measured; 503 while the account's share of the budget is
    // taken by the others.
    const bool measured = answer.rfind("HTTP/1.1 413", 0) == 0 && answer.find("limitExceeded") != std::string::npos;
    const bool busy = answer.rfind("HTTP/1.1 503", 0) == 0 && answer.find("Retry-After: 1\r\n") != std::string::npos;
    EXPECT_TRUE(measured || busy) << answer.substr(0, 300);
  }
  EXPECT_LT(memory.kb(), 256 * 1024) << memory.describe();

  httplib::Client http("127.0.0.1", server.port());
  http.set_bearer_token_auth(token("alice"));
  http.set_read_timeout(30);
  auto big = http.Post("/v1/private/save", saveBody("big", {{"Text", std::string(1000000, 't')}}).dump(), "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 200) << big->body;
}

// What the server sent on each of `fds` until `count` of them closed or
// nothing more came for 60 s: every byte read, of those still open too (an
// answer may have come on one whose close has not yet).
struct Received {
  std::map<int, std::string> bytes;
  std::set<int> closed;
};
Received untilClosed(const std::vector<int>& fds, size_t count) {
  std::vector<pollfd> waits;
  for (int fd : fds) waits.push_back({fd, POLLIN, 0});
  Received received;
  while (received.closed.size() < count && ::poll(waits.data(), waits.size(), 60000) > 0) {
    for (pollfd& wait : waits) {
      if (wait.fd < 0 || !wait.revents) continue;
      char chunk[4096];
      const ssize_t n = ::recv(wait.fd, chunk, sizeof chunk, 0);
      if (n > 0) {
        received.bytes[wait.fd].append(chunk, static_cast<size_t>(n));
        continue;
      }
      received.closed.insert(wait.fd);
      wait.fd = -1;
    }
  }
  return received;
}

// Bodies are charged as their bytes come: an account announcing 2 MiB on
// 32 connections and sending one byte holds nothing that others need, and
// one sending whole bodies holds no more than its share; past it, 503 with
// Retry-After. Another account saves throughout. The transfer window
// outlasts the test, so a stalled body holds its bytes until the test lets
// go, not until a clock says.
TEST_F(ServerSharesTest, OneAccountHoldsNoMoreThanItsShareOfTheJsonBudget) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("json.log"),
                                     {"--transfer-window-seconds", "600"});
  const int port = server.port();
  std::vector<int> announced;
  for (int i = 0; i < 32; ++i) {
    const int fd = testing::connectLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, head("POST /v1/private/save", token("alice"), 2 << 20) + "{"));
    announced.push_back(fd);
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(saveFromElsewhere(port, "bob", "while-announced-" + std::to_string(i)), 200);
  for (int fd : announced) ::close(fd);

  // Ten bodies of 2 MiB from another account, each but its last byte, sent
  // at once: 20 MiB where an account's share is 16 MiB, so at least two
  // cannot be read whole. Those wait for the share and are refused (their
  // senders go on once the server reads out what they still send); the
  // others stall, holding the share.
  const std::string request =
      head("POST /v1/private/save", token("moderator"), 2 << 20) + std::string((2 << 20) - 1, ' ');
  std::vector<int> full;
  for (int i = 0; i < 10; ++i) {
    full.push_back(testing::connectLoopback(port, 120));
    ASSERT_GE(full.back(), 0);
  }
  std::vector<std::thread> senders;
  for (int fd : full) senders.emplace_back([&request, fd] { sendAll(fd, request); });
  Received received = untilClosed(full, 2);
  EXPECT_EQ(saveFromElsewhere(port, "bob", "while-full"), 200);
  for (auto& sender : senders) sender.join();
  // Every sender is done: the refused had their answers first. Those the
  // server still holds have nothing to read; any other was let go.
  for (int fd : full) {
    pollfd wait{fd, POLLIN, 0};
    if (received.closed.contains(fd) || (received.bytes[fd].empty() && ::poll(&wait, 1, 0) != 1)) continue;
    received.bytes[fd] += readToClose(fd);
    received.closed.insert(fd);
  }
  EXPECT_GE(received.closed.size(), 2u) << "an account read more than its share of bodies";
  // Every sender the server let go read why: a reset or a bare close in
  // place of the answer would be a network error to the settings program.
  for (int fd : full) {
    const std::string& answer = received.bytes[fd];
    if (!received.closed.contains(fd)) continue;
    EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << "a refused sender read: " << answer.substr(0, 300);
    EXPECT_NE(answer.find("Retry-After: 1\r\n"), std::string::npos) << answer.substr(0, 300);
  }
  for (int fd : full) ::close(fd);
}

// One address may hold only so many connections: when all of them are
// one account's, busy with requests, a newcomer from it is answered, 503
// with Retry-After when it is that account's own (it holds the most);
// when all the server's are taken by sockets that never speak, a newcomer
// is read and served all the same, and once the server is crowded idle
// sockets wait a second, not the header time.
TEST_F(ServerSharesTest, ConnectionSlotsGoToOtherAddressesFirst) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("slots.log"),
                                     {"--max-connections", "40", "--max-connections-per-address", "10",
                                      "--header-seconds", "120"});
  // Ten saves whose bodies the server waits for (it said 100 Continue) hold
  // the address's cap; none idles, so an eleventh of the account's is
  // refused, and says so.
  std::vector<int> busy;
  for (int i = 0; i < 10; ++i) busy.push_back(testing::connectLoopbackFrom("127.0.0.3", server.port()));
  const std::string waiting = "POST /v1/private/save HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                              token("alice") + "\r\nExpect: 100-continue\r\nContent-Length: 100\r\n\r\n";
  for (int fd : busy) ASSERT_TRUE(sendAll(fd, waiting));
  for (int fd : busy) {
    char status[12];
    ASSERT_EQ(::recv(fd, status, sizeof status, MSG_WAITALL), 12);
    EXPECT_EQ(std::string(status, 12), "HTTP/1.1 100");
  }
  const int eleventh = testing::connectLoopbackFrom("127.0.0.3", server.port());
  ASSERT_TRUE(sendAll(eleventh, "GET /v1/account HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token("alice") +
                                    "\r\n\r\n"));
  const testing::ReadToClose refused = testing::readToClose(eleventh);
  EXPECT_EQ(refused.bytes.rfind("HTTP/1.1 503", 0), 0u) << "an eleventh connection from one address: " << refused.bytes;
  EXPECT_NE(refused.bytes.find("Retry-After: 1\r\n"), std::string::npos) << refused.bytes;
  ::close(eleventh);
  for (int fd : busy) ::close(fd);

  // 40 sockets from four other addresses that never speak fill the server;
  // a client from yet another address is read and served beside them.
  std::vector<int> silent;
  for (int a = 0; a < 4; ++a)
    for (int i = 0; i < 10; ++i)
      silent.push_back(testing::connectLoopbackFrom(("127.0.0." + std::to_string(10 + a)).c_str(), server.port()));
  EXPECT_EQ(saveFromElsewhere(server.port(), "bob", "slot"), 200);
  // Those that came when the server was crowded (three quarters full) wait
  // a second for their first byte, not the 120 s of header time.
  for (size_t i = 30; i < silent.size(); ++i) EXPECT_TRUE(closedSilently(silent[i])) << i;
  for (int fd : silent) ::close(fd);
}

// Room for an answer is taken before it is built: one account asking for
// many pages of large records and reading none holds its share, and its
// further queries wait for room and get 503; another account's answers go
// on.
TEST_F(ServerSharesTest, PagesAreBoundedBeforeTheyAreBuilt) {
  const int port = cloudEnvironment().server().port();
  httplib::Client alice("127.0.0.1", port);
  alice.set_bearer_token_auth(token("alice"));
  alice.set_read_timeout(30);
  for (int i = 0; i < 4; ++i) {
    auto saved = alice.Post("/v1/private/save",
                            nlohmann::json{{"policy", "allKeys"},
                                           {"record", {{"recordType", "Pages"}, {"recordName", "page-" + std::to_string(i)},
                                                       {"fields", {{"Big", std::string(900000, 'p')}}}}}}
                                .dump(),
                            "application/json");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
  }
  const std::string query = R"({"recordType": "Pages", "limit": 200})";
  const std::string request = head("POST /v1/private/query", token("alice"), query.size()) + query;
  // All forty at once, as an attacker would; none is read beyond its
  // status line.
  std::vector<int> readers;
  for (int i = 0; i < 40; ++i) {
    const int fd = testing::connectSlowReader(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, request));
    readers.push_back(fd);
  }
  std::map<std::string, int> statuses;
  for (int fd : readers) {
    std::string answer(256, '\0');
    ASSERT_GT(::recv(fd, answer.data(), answer.size(), MSG_WAITALL), 12);
    const std::string status = answer.substr(9, 3);
    ++statuses[status];
    if (status != "200") {
      EXPECT_NE(answer.find("Retry-After: 1\r\n"), std::string::npos) << answer;
    }
  }
  // A page is built only with room for it: the others wait for room and
  // are refused after a while (503), or find the account's requests at
  // their most (429).
  EXPECT_GE(statuses["200"], 1);
  EXPECT_GE(statuses["503"] + statuses["429"], 1);
  EXPECT_EQ(statuses["200"] + statuses["503"] + statuses["429"], 40);
  EXPECT_EQ(saveFromElsewhere(port, "bob", "beside-pages"), 200);
  httplib::Client bob("127.0.0.1", port);
  bob.set_bearer_token_auth(token("bob"));
  auto fetched = bob.Post("/v1/private/fetch", R"({"recordName": "beside-pages"})", "application/json");
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->status, 200);
  for (int fd : readers) ::close(fd);
}

// Many accounts that each read a few large downloads slowly, each under
// a sixteenth of the answer budget so that each may use the reserve, leave
// an account that holds nothing its first listing, fetch and small
// download; a fetch takes room by its record's size, so one still goes
// when the room left is less than a large record would take. Once more
// accounts' first downloads took the rest, an account holding nothing
// still lists and downloads: the accounts holding the most give way.
TEST_F(ServerSharesTest, AccountsHoldingALittleEachLeaveAFirstRequestItsRoom) {
  // Unread downloads hold their room for minutes, not a window.
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("reserve.log"),
                                     {"--min-transfer-rate", "1024", "--transfer-window-seconds", "600"});
  const int port = server.port();
  constexpr int kReaders = 20;
  constexpr int kFirstOnly = 12;
  static const std::vector<CloudAccount> accounts = [] {
    std::vector<CloudAccount> made;
    for (int i = 0; i < kReaders + kFirstOnly; ++i)
      made.push_back(testing::addCloudUser(cloudEnvironment().cluster(), cloudEnvironment().server().url(),
                                           "light" + std::to_string(i), std::nullopt, cloudEnvironment().folder()));
    return made;
  }();
  httplib::Client alice("127.0.0.1", port);
  alice.set_bearer_token_auth(token("alice"));
  alice.set_read_timeout(30);
  auto share = [&](const std::string& name, const std::string& bytes) {
    const std::string id = sha256Hex(bytes);
    auto put = alice.Put("/v1/public/assets/" + id, bytes, "application/octet-stream");
    ASSERT_TRUE(put) << httplib::to_string(put.error()) << server.log();
    ASSERT_EQ(put->status, 200) << put->body;
    nlohmann::json body = {{"policy", "allKeys"},
                           {"record", {{"recordType", "Reserve"}, {"recordName", name},
                                       {"fields", {{"Data", {{"asset", id}, {"size", bytes.size()}}}}}}}};
    auto saved = alice.Post("/v1/public/save", body.dump(), "application/json");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
  };
  const std::string large = testing::patterned(testing::kTestMaxAssetBytes, 11);
  const std::string small = testing::patterned(1 << 20, 12);
  share("reserve-large", large);
  share("reserve-small", small);
  const std::string largeTarget = "/v1/public/assets/" + sha256Hex(large) + "?recordName=reserve-large&key=Data";

  // A download its reader never reads: its status, once it came.
  std::vector<int> readers;
  auto startReading = [&](int account) {
    const std::string source = "127.0.1." + std::to_string(10 + account);
    const int fd = testing::connectSlowReader(port, source.c_str());
    if (fd < 0) return std::string("cannot connect");
    readers.push_back(fd);
    const std::string request = "GET " + largeTarget + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                                accounts[account].token + "\r\n\r\n";
    if (!sendAll(fd, request)) return std::string("cannot send");
    char status[12];
    if (::recv(fd, status, sizeof status, MSG_WAITALL) != sizeof status) return std::string("no answer");
    return std::string(status, sizeof status);
  };
  // Each reader account starts its first download, then its second, then
  // its third, as a crowd that began together: they hold all but the last
  // of the reserve, and refusals show where it stops.
  std::map<std::string, int> statuses;
  for (int round = 0; round < 3; ++round)
    for (int account = 0; account < kReaders; ++account) ++statuses[startReading(account)];
  EXPECT_GE(statuses["HTTP/1.1 200"], 40);
  EXPECT_EQ(statuses["HTTP/1.1 200"] + statuses["HTTP/1.1 503"], 3 * kReaders);

  httplib::Client bob("127.0.0.1", port);
  bob.set_interface("127.0.0.2");
  bob.set_bearer_token_auth(token("bob"));
  bob.set_read_timeout(60);
  auto listed = bob.Post("/v1/public/query", R"({"recordType": "Reserve", "shortTexts": true, "limit": 50})",
                         "application/json");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status, 200) << "a first listing: " << listed->body;
  auto fetched = bob.Post("/v1/public/fetch", R"({"recordName": "reserve-small"})", "application/json");
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->status, 200) << "a first fetch: " << fetched->body;
  auto downloaded = bob.Get("/v1/public/assets/" + sha256Hex(small) + "?recordName=reserve-small&key=Data");
  ASSERT_TRUE(downloaded);
  EXPECT_EQ(downloaded->status, 200) << "a first small download: " << downloaded->body;
  EXPECT_TRUE(downloaded->body == small);

  // Accounts that each start one download take what room is left but
  // less than two pieces; a fetch of a small record takes what it needs.
  for (int account = kReaders; account < kReaders + kFirstOnly / 2; ++account)
    EXPECT_EQ(startReading(account), "HTTP/1.1 200") << account;
  fetched = bob.Post("/v1/public/fetch", R"({"recordName": "reserve-small"})", "application/json");
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->status, 200) << "a fetch in the room left: " << fetched->body;

  // More first downloads take the last of the reserve; another account's
  // listings and downloads are served all the same.
  for (int account = kReaders + kFirstOnly / 2; account < kReaders + kFirstOnly; ++account)
    EXPECT_EQ(startReading(account), "HTTP/1.1 200") << account;
  httplib::Client other("127.0.0.1", port);
  other.set_interface("127.0.0.3");
  other.set_bearer_token_auth(token("moderator"));
  other.set_read_timeout(60);
  for (int i = 0; i < 2; ++i) {
    listed = other.Post("/v1/public/query", R"({"recordType": "Reserve", "shortTexts": true, "limit": 50})",
                        "application/json");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status, 200) << "a listing beside a full reserve: " << listed->body;
    downloaded = other.Get("/v1/public/assets/" + sha256Hex(small) + "?recordName=reserve-small&key=Data");
    ASSERT_TRUE(downloaded);
    EXPECT_EQ(downloaded->status, 200) << "a download beside a full reserve: " << downloaded->body;
  }
  for (int fd : readers) ::close(fd);
}

// A request waits for the budget at most queueSeconds (10 s) in all, not
// that long for each step it takes: a wide body that waits for room to be
// read, gets it after 8 s, then waits for room to be parsed is refused
// about 10 s after it came, not 18.
TEST_F(ServerSharesTest, ARequestWaitsForTheBudgetOnceNotAtEachStep) {
  // Bodies that stop short of their end hold their room for minutes.
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("once.log"),
                                     {"--min-transfer-rate", "1024", "--transfer-window-seconds", "600"});
  const int port = server.port();
  // Eight bodies of 2 MiB but their last byte hold alice's share.
  const std::string nearlyWhole((2 << 20) - 1, ' ');
  std::vector<int> holders;
  for (int i = 0; i < 8; ++i) {
    const int fd = testing::connectLoopback(port, 30);
    ASSERT_GE(fd, 0);
    holders.push_back(fd);
    ASSERT_TRUE(sendAll(fd, head("POST /v1/private/save", token("alice"), 2 << 20) + nearlyWhole)) << i;
  }
  std::string wide = "[";
  while (wide.size() + 4 < (2u << 20)) wide += "{},";
  wide += "{}]";
  const auto began = std::chrono::steady_clock::now();
  std::string answer;
  std::thread sender([&] {
    const int fd = testing::connectLoopback(port, 60);
    if (fd < 0) return;
    if (sendAll(fd, head("POST /v1/private/save", token("alice"), wide.size()) + wide)) answer = readToClose(fd);
    ::close(fd);
  });
  std::this_thread::sleep_for(std::chrono::seconds(8));
  ::close(holders.front());
  sender.join();
  const auto waited = std::chrono::steady_clock::now() - began;
  for (size_t i = 1; i < holders.size(); ++i) ::close(holders[i]);
  EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer.substr(0, 300);
  EXPECT_NE(answer.find("Retry-After: 1\r\n"), std::string::npos) << answer.substr(0, 300);
  // 10 s and what it took to answer; a second wait would end at 18 s.
  EXPECT_LT(waited, std::chrono::seconds(15));
}

// A request's head is counted in bytes, its own line and the empty line
// that ends it included; folded lines and bare line feeds are refused.
TEST_F(ServerSharesTest, HeadsAreCountedWholeAndReadStrictly) {
  const int port = cloudEnvironment().server().port();
  const std::string start = "GET /v1/account HTTP/1.1\r\nHost: x\r\n";
  // A head of `total` bytes: short lines, then one that fills it up.
  auto padded = [&](size_t total) {
    std::string head = start;
    while (head.size() + 9 + 9 <= total) head += "X-A: bb\r\n";
    return head + "X-B:" + std::string(total - head.size() - 8, 'c') + "\r\n\r\n";
  };
  struct Case {
    const char* what;
    std::string head;
    const char* status;
  } cases[] = {
      {"16 KiB exactly", padded(16384), "HTTP/1.1 401"},
      {"one byte more", padded(16385), "HTTP/1.1 431"},
      {"21 KB of short lines", padded(21000), "HTTP/1.1 431"},
      {"a folded Authorization", start + "Authorization: Bearer\r\n " + token("alice") + "\r\n\r\n", "HTTP/1.1 400"},
      {"a folded other header", start + "X-A: a\r\n\tb\r\nAuthorization: Bearer " + token("alice") + "\r\n\r\n",
       "HTTP/1.1 400"},
      {"bare line feeds", "GET /v1/account HTTP/1.1\nHost: x\nAuthorization: Bearer " + token("alice") + "\n\n",
       "HTTP/1.1 400"},
      {"the same head whole", start + "Authorization: Bearer " + token("alice") + "\r\n\r\n", "HTTP/1.1 200"},
  };
  for (const Case& c : cases) {
    const int fd = testing::connectLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, c.head)) << c.what;
    ::shutdown(fd, SHUT_WR);
    const std::string answer = readToClose(fd);
    ::close(fd);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.what << ": " << answer.substr(0, 200);
  }
}

}  // namespace
}  // namespace zanvo
