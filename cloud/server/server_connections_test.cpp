// zanvo-cloudd's connections when many want them: kept-alive connections
// and one account's crowd make room for others, an address at its cap
// makes room from its own waiting sockets, clients behind a trusted proxy
// each count as themselves, and a refused request's answer reaches a
// client that is still sending its body.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/cloud_protocol.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/loopback.h"
#include "cloud/testing/nginx_proxy.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;
using testing::sendAll;

std::string accountRequest(const std::string& token, const std::string& extra = "") {
  return "GET /v1/account HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n" + extra + "\r\n";
}

// The status of the next answer on `fd` (its body read too), or 0 when the
// connection ended first or nothing came within 30 s.
int readStatus(int fd) {
  std::string bytes;
  char chunk[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  size_t headEnd = std::string::npos;
  size_t length = 0;
  while (true) {
    if (headEnd == std::string::npos && (headEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
      const auto at = bytes.find("Content-Length: ");
      length = at < headEnd ? std::stoul(bytes.substr(at + 16)) : 0;
    }
    if (headEnd != std::string::npos && bytes.size() >= headEnd + 4 + length) return std::stoi(bytes.substr(9, 3));
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    pollfd wait{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&wait, 1, left) != 1) return 0;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return 0;
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

// A request on `fd`: the answer's status, 0 when none came.
int ask(int fd, const std::string& request) { return sendAll(fd, request) ? readStatus(fd) : 0; }

// Whether the server's log shows `text` within 30 s.
bool logShows(const testing::CloudServerProcess& server, const std::string& text) {
  for (int i = 0; i < 300; ++i) {
    if (server.log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class ServerConnectionsTest : public ::testing::Test {
 protected:
  static std::string token(const std::string& who) { return cloudEnvironment().account(who).token; }
  // A new account of this test's own.
  std::string newAccountToken(const testing::CloudServerProcess& server, const std::string& name) {
    static int made = 0;
    const std::string unique = name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    return testing::addCloudUser(cloudEnvironment().cluster(), server.url(), unique, std::nullopt, dir_.path().string())
        .token;
  }
  testing::ScratchDir dir_;
};

// Which of `a` and `b` the server closes, within 30 s: the one that reads
// its end first; -1 when neither ends. Nothing was asked on them since
// their last answer, so an end is all either can read.
int closedOf(int a, int b) {
  pollfd both[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  if (::poll(both, 2, 30000) <= 0) return -1;
  const int fd = (both[0].revents & (POLLIN | POLLHUP)) ? a : b;
  char byte;
  return ::recv(fd, &byte, 1, 0) == 0 ? fd : -1;
}

// Eight slots, so an account's share is two. One account's third
// connection closes one of its own idle ones; four accounts' kept-alive
// connections fill the table, and a newcomer takes the place of one idle
// longer than every other account's. (Which of an account's connections
// asked back to back went idle first is a matter of milliseconds in the
// server's threads, so the test does not say which.) The keep-alive time
// outlasts the test: every connection that goes, went to make room.
TEST_F(ServerConnectionsTest, KeptAliveConnectionsMakeRoomAndNoAccountHoldsMoreThanItsShare) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("kept.log"),
                                     {"--max-connections", "8", "--keep-alive-seconds", "3600"});
  const std::vector<std::string> others = {token("moderator"), newAccountToken(server, "carol"),
                                           newAccountToken(server, "dave")};
  std::vector<int> alice;
  for (int i = 0; i < 3; ++i) {
    // Right after an answer a connection is not yet idle in the server's
    // threads: the third may be told to come back (503), as a client
    // would, it does.
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int attempt = 0; attempt == 0 || std::chrono::steady_clock::now() < giveUp; ++attempt) {
      if (attempt > 0) {
        ::close(alice.back());
        alice.pop_back();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      alice.push_back(testing::connectLoopbackFrom("127.0.0.3", server.port()));
      if ((status = ask(alice.back(), accountRequest(token("alice")))) != 503) break;
    }
    ASSERT_EQ(status, 200) << i;
  }
  const int gone = closedOf(alice[0], alice[1]);
  ASSERT_NE(gone, -1) << "alice's third connection left her first two open";
  std::vector<int> open = {gone == alice[0] ? alice[1] : alice[0], alice[2]};
  for (int fd : open) {
    ASSERT_EQ(ask(fd, accountRequest(token("alice"))), 200);
  }

  std::vector<int> kept;
  for (size_t a = 0; a < others.size(); ++a)
    for (int i = 0; i < 2; ++i) {
      kept.push_back(testing::connectLoopbackFrom(("127.0.0." + std::to_string(4 + a)).c_str(), server.port()));
      ASSERT_EQ(ask(kept.back(), accountRequest(others[a])), 200) << a << " " << i;
    }
  // Eight kept-alive connections, alice's two idle longest.
  const int bob = testing::connectLoopbackFrom("127.0.0.2", server.port());
  EXPECT_EQ(ask(bob, accountRequest(token("bob"))), 200) << "a full table of kept-alive connections refused bob";
  const int made = closedOf(open[0], open[1]);
  ASSERT_NE(made, -1) << "bob came in and neither of alice's idle connections went";
  // One went for bob, and only one: alice's other connection and every
  // other account's are still served.
  EXPECT_EQ(ask(made == open[0] ? open[1] : open[0], accountRequest(token("alice"))), 200);
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(ask(kept[i], accountRequest(others[i / 2])), 200)
        << "another account's kept-alive connection went before alice's (" << i << ")";
  }
  for (int fd : alice) ::close(fd);
  for (int fd : kept) ::close(fd);
  ::close(bob);
}

// Eight sockets that sent a byte hold an address's cap; a client from the
// same address is served in place of the one that waited longest.
TEST_F(ServerConnectionsTest, AnAddressAtItsCapClosesItsOwnConnectionThatWaitedLongest) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("cap.log"),
                                     {"--max-connections-per-address", "8", "--header-seconds", "120"});
  std::vector<int> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(testing::connectLoopbackFrom("127.0.0.5", server.port()));
    ASSERT_TRUE(sendAll(slow.back(), "G"));
  }
  httplib::Client http("127.0.0.1", server.port());
  http.set_interface("127.0.0.5");
  http.set_bearer_token_auth(token("bob"));
  http.set_read_timeout(30);
  for (int i = 0; i < 2; ++i) {
    auto answer = http.Get("/v1/account");
    ASSERT_TRUE(answer) << i << ": " << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
  }
  // The first went for the first request (the second may have found the
  // first's connection gone already, and room without closing another).
  const testing::ReadToClose read = testing::readToClose(slow[0], 30);
  EXPECT_TRUE(read.closed && read.bytes.empty());
  for (int fd : slow) ::close(fd);
}

// Behind nginx, one client's held requests fill its own cap and no one
// else's; what a client forwards itself, or what anyone but the proxy
// sends, is ignored; the log names each client.
TEST_F(ServerConnectionsTest, BehindATrustedProxyEachClientCountsUnderItsOwnAddress) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("proxied.log"),
                                     {"--trusted-proxies", "127.0.0.50", "--max-connections-per-address", "4"});
  testing::NginxProxy nginx(dir_.file("nginx"), server.port(), "127.0.0.50");
  // Six saves from 127.0.0.7 whose bodies stop after a byte: four hold the
  // client's cap at the server, two are refused.
  const std::string held = "POST /v1/private/save HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token("alice") +
                           "\r\nContent-Length: 1000\r\n\r\n[";
  std::vector<int> attack;
  for (int i = 0; i < 6; ++i) {
    attack.push_back(testing::connectLoopbackFrom("127.0.0.7", nginx.port()));
    ASSERT_TRUE(sendAll(attack.back(), held));
  }
  std::vector<int> refused;
  std::vector<pollfd> waits;
  for (int fd : attack) waits.push_back({fd, POLLIN, 0});
  while (refused.size() < 2 && ::poll(waits.data(), waits.size(), 30000) > 0)
    for (pollfd& wait : waits)
      if (wait.revents) {
        refused.push_back(readStatus(wait.fd));
        wait.fd = -1;
      }
  EXPECT_EQ(refused, (std::vector<int>{503, 503}));

  // Another client through the proxy, naming 127.0.0.7 itself, is served as
  // 127.0.0.8; one that is not the proxy is what it is.
  const int behind = testing::connectLoopbackFrom("127.0.0.8", nginx.port());
  EXPECT_EQ(ask(behind, accountRequest(token("bob"), "X-Forwarded-For: 127.0.0.7\r\n")), 200);
  const int direct = testing::connectLoopbackFrom("127.0.0.9", server.port());
  EXPECT_EQ(ask(direct, accountRequest(token("bob"), "X-Forwarded-For: 127.0.0.77\r\n")), 200);
  ::close(behind);
  ::close(direct);
  for (int fd : attack) ::close(fd);

  // A request's line is logged once its answer is out.
  for (const char* line : {" 127.0.0.8 GET /v1/account 200 ", " 127.0.0.9 GET /v1/account 200 ",
                           " 127.0.0.7 POST /v1/private/save 503 "})
    EXPECT_TRUE(logShows(server, line)) << line << "\n" << server.log();
  const std::string log = server.log();
  EXPECT_EQ(log.find("127.0.0.50"), std::string::npos) << log;
  EXPECT_EQ(log.find("127.0.0.77"), std::string::npos) << log;
}

// What a client got: whether it could send all it meant to (an HTTP client
// whose send fails reports the failure and reads no answer), and the
// answer read to the end.
struct Exchange {
  bool sentAll = false;
  testing::ReadToClose answer;
};

// Sends `head` and then `length` bytes of `filler` over and over, a piece
// at a time with a pause between (a client on a slow link), then reads the
// answer to the end.
Exchange sendSlowly(int port, const std::string& head, const std::string& filler, size_t length,
                    std::chrono::milliseconds pause) {
  const int fd = testing::connectLoopback(port, 60);
  bool sent = sendAll(fd, head);
  for (size_t done = 0; sent && done < length; done += filler.size()) {
    sent = sendAll(fd, std::string_view(filler).substr(0, std::min(filler.size(), length - done)));
    std::this_thread::sleep_for(pause);
  }
  Exchange exchange{sent, testing::readToClose(fd, 60)};
  ::close(fd);
  return exchange;
}

// Refused at its head, a body still on its way is read to its end, on a
// slow link too, and the client reads 413, not a reset; ten wide bodies at
// once from one account, 20 MiB where its share is 16 MiB, each read 413
// or 503 with Retry-After (those that waited for the share past the
// server's queue time get 503, after one wait: more bodies only wait
// again).
TEST_F(ServerConnectionsTest, ARefusedRequestsAnswerReachesAClientStillSending) {
  const int port = cloudEnvironment().server().port();
  const std::string auth = "Host: x\r\nAuthorization: Bearer " + token("alice") + "\r\n";
  struct Case {
    const char* what;
    std::string head;
    size_t length;
    size_t piece;
  };
  const size_t json = (2 << 20) + 1;
  const size_t asset = testing::kTestMaxAssetBytes + 1;
  const Case cases[] = {
      {"a save over the JSON limit", "POST /v1/private/save HTTP/1.1\r\n" + auth + "Content-Length: " +
       std::to_string(json) + "\r\n\r\n", json, 16 << 10},
      {"an asset over the limit", "PUT /v1/private/assets/" + std::string(64, 'c') + " HTTP/1.1\r\n" + auth +
       "Content-Length: " + std::to_string(asset) + "\r\n\r\n", asset, 64 << 10},
  };
  for (const Case& c : cases) {
    // About three seconds of sending after the answer came.
    const Exchange exchange = sendSlowly(port, c.head, std::string(c.piece, 'x'), c.length, std::chrono::milliseconds(20));
    EXPECT_TRUE(exchange.sentAll) << c.what << ": the server stopped reading before the body's end";
    EXPECT_EQ(exchange.answer.bytes.rfind("HTTP/1.1 413", 0), 0u) << c.what << ": " << exchange.answer.bytes.substr(0, 200);
  }

  // What the settings program's HTTP client sees of it: the status and the
  // server's message.
  httplib::Client http("127.0.0.1", port);
  http.set_bearer_token_auth(token("alice"));
  http.set_read_timeout(60);
  http.set_write_timeout(60);
  auto answer = http.Post(
      "/v1/private/save", json,
      [](size_t offset, size_t length, httplib::DataSink& sink) {
        const std::string piece(std::min<size_t>(length, 16 << 10), '[');
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        (void)offset;
        return sink.write(piece.data(), piece.size());
      },
      "application/json");
  EXPECT_TRUE(answer) << httplib::to_string(answer.error());
  if (answer) {
    EXPECT_EQ(answer->status, 413);
    EXPECT_EQ(decodeError(answer->status, answer->body).code, CloudErrorCode::LimitExceeded) << answer->body;
  }

  std::string wide = "[";
  while (wide.size() + 4 < (2u << 20)) wide += "{},";
  wide += "{}]";
  const size_t logBefore = cloudEnvironment().server().log().size();
  std::vector<std::thread> clients;
  std::vector<Exchange> exchanges(10);
  for (size_t i = 0; i < exchanges.size(); ++i)
    clients.emplace_back([&, i] {
      const int fd = testing::connectLoopback(port, 60);
      exchanges[i].sentAll = sendAll(fd, "POST /v1/private/save HTTP/1.1\r\n" + auth + "Content-Length: " +
                                             std::to_string(wide.size()) + "\r\n\r\n" + wide);
      exchanges[i].answer = testing::readToClose(fd, 60);
      ::close(fd);
    });
  for (std::thread& client : clients) client.join();
  for (const Exchange& exchange : exchanges) {
    const std::string& a = exchange.answer.bytes;
    const bool tooWide = a.rfind("HTTP/1.1 413", 0) == 0;
    const bool busy = a.rfind("HTTP/1.1 503", 0) == 0 && a.find("Retry-After: ") != std::string::npos;
    EXPECT_TRUE(exchange.sentAll && (tooWide || busy))
        << (exchange.sentAll ? "sent whole; " : "not sent whole; ") << (exchange.answer.closed ? "closed" : "open")
        << ": " << a.substr(0, 300);
  }
  if (HasFailure()) std::cerr << "the server's log meanwhile:\n" << cloudEnvironment().server().log().substr(logBefore);
}

}  // namespace
}  // namespace zanvo
