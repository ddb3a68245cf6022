// zanvo-cloudd's connections when many want them: kept-alive connections
// and one account's crowd make room for others, an address at its cap
// makes room from its own waiting sockets, clients behind a trusted proxy
// each count as themselves, and a refused request's answer reaches a
// client that is still sending its body.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/cloud_container.h"
#include "cloud/cloud_protocol.h"
#include "cloud/crypto.h"
#include "cloud/http_cloud_database.h"
#include "cloud/testing/blocking.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/counting_relay.h"
#include "cloud/testing/loopback.h"
#include "cloud/testing/nginx_proxy.h"
#include "cloud/testing/noise.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;
using testing::accountRequest;
using testing::ask;
using testing::readStatus;
using testing::sendAll;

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
    return testing::newAccountToken(cloudEnvironment().cluster(), server.url(), name, dir_.path().string());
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
// connection is refused (503) and closes neither of its own, idle as they
// are; four accounts' kept-alive connections fill the table, and a
// newcomer of a fifth is served at once in place of one of the account
// whose connection idled longest (all four hold as much). (Which of an account's
// connections asked back to back went idle first is a matter of
// milliseconds in the server's threads, so the test does not say which.)
// The keep-alive time outlasts the test: every connection that goes, went
// to make room.
TEST_F(ServerConnectionsTest, KeptAliveConnectionsMakeRoomAndNoAccountHoldsMoreThanItsShare) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("kept.log"),
                                     {"--max-connections", "8", "--keep-alive-seconds", "3600"});
  const std::vector<std::string> others = {token("moderator"), newAccountToken(server, "carol"),
                                           newAccountToken(server, "dave")};
  std::vector<int> open;
  for (int i = 0; i < 2; ++i) {
    open.push_back(testing::connectLoopbackFrom("127.0.0.3", server.port()));
    ASSERT_EQ(ask(open.back(), accountRequest(token("alice"))), 200) << i;
  }
  // Her two wait for the rest of their next heads, idle past the grace
  // (a second), when her third comes.
  const std::string next = accountRequest(token("alice"));
  for (int fd : open) ASSERT_TRUE(sendAll(fd, next.substr(0, 1)));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const int third = testing::connectLoopbackFrom("127.0.0.3", server.port());
  EXPECT_EQ(ask(third, accountRequest(token("alice"))), 503) << "alice's third connection was not refused";
  ::close(third);
  for (int fd : open) {
    ASSERT_EQ(ask(fd, next.substr(1)), 200) << "alice's third closed one of her own";
  }
  std::vector<int> alice = open;

  std::vector<int> kept;
  for (size_t a = 0; a < others.size(); ++a)
    for (int i = 0; i < 2; ++i) {
      kept.push_back(testing::connectLoopbackFrom(("127.0.0." + std::to_string(4 + a)).c_str(), server.port()));
      ASSERT_EQ(ask(kept.back(), accountRequest(others[a])), 200) << a << " " << i;
    }
  // Eight kept-alive connections, alice's two idle longest: bob is served.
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

// Whether the server has read everything `client` sent it: the receive
// queue of the server's end of the connection (in /proc/net/tcp, found by
// both ports) is empty.
bool serverReadEverythingOf(int client, int serverPort) {
  sockaddr_in own{};
  socklen_t size = sizeof own;
  if (::getsockname(client, reinterpret_cast<sockaddr*>(&own), &size) != 0) return false;
  const int clientPort = ntohs(own.sin_port);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    const auto portOf = [](const std::string& address) {
      return std::stoi(address.substr(address.find(':') + 1), nullptr, 16);
    };
    if (portOf(local) != serverPort || portOf(remote) != clientPort) continue;
    return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16) == 0;
  }
  return false;
}

// Eight sockets that sent a byte and then nothing for a second hold an
// address's cap; a client from the same address is served in place of the
// one that waited longest.
TEST_F(ServerConnectionsTest, AnAddressAtItsCapClosesItsOwnConnectionThatWaitedLongest) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("cap.log"),
                                     {"--max-connections-per-address", "8", "--header-seconds", "120"});
  // Each socket's byte read by the server before the next connects: the
  // server's I/O threads start sessions in no set order, and the one that
  // waited longest is the one the server saw waiting first. (A byte not
  // read yet would be a request that came, read first.)
  std::vector<int> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(testing::connectLoopbackFrom("127.0.0.5", server.port()));
    ASSERT_TRUE(sendAll(slow.back(), "G"));
    for (int wait = 0; wait < 600 && !serverReadEverythingOf(slow.back(), server.port()); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(serverReadEverythingOf(slow.back(), server.port())) << "the server never read socket " << i << "'s byte";
  }
  // (A younger one might be a client whose request is on its way: it would
  // be read first.)
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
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

// Behind nginx as PROTOCOL.md sets it up, the settings program's client
// saves a backup of 1 MiB, the most a record holds, and one naming a 3 MiB
// file; the server's own 413 still says what it refused. Behind nginx with its default body size
// (1m) the same saves fail as a request the proxy refused, not as a full
// account.
TEST_F(ServerConnectionsTest, BehindTheDocumentedProxyLargeSavesGoAndAProxysRefusalIsSaid) {
  const std::string file = dir_.file("three-mib");
  {
    std::ofstream out(file, std::ios::binary);
    out << testing::patterned(3 << 20, 21);
  }
  struct Case {
    const char* maxBodySize;  // empty: the document's
    CloudErrorCode failure;   // Internal: none
  } cases[] = {{"", CloudErrorCode::Internal}, {"1m", CloudErrorCode::RequestTooLarge}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.maxBodySize ? c.maxBodySize : "as documented");
    const std::string folder = dir_.file(std::string("proxy-") + c.maxBodySize);
    testing::NginxProxy nginx(folder, cloudEnvironment().server().port(), "127.0.0.51", c.maxBodySize);
    CloudAccount account = cloudEnvironment().account("alice");
    account.url = "http://127.0.0.1:" + std::to_string(nginx.port());
    auto container = CloudContainer::openRemote(account, folder + "/cache");
    CloudDatabase& db = container->privateDatabase();
    CloudRecord text("Backups", std::string("proxied-text-") + c.maxBodySize);
    text.set("Comment", std::string(kMaxRecordBytes - std::string(R"({"Comment":""})").size(), 'c'));
    CloudRecord asset("Backups", std::string("proxied-file-") + c.maxBodySize);
    asset.set("Config", CloudAsset::fromFile(file));
    for (CloudRecord& record : {std::ref(text), std::ref(asset)}) {
      auto saved = testing::saveNow(db, record, SavePolicy::AllKeys);
      if (c.failure == CloudErrorCode::Internal) {
        EXPECT_TRUE(saved) << record.recordName() << ": " << saved.error().describe();
      } else {
        ASSERT_FALSE(saved) << record.recordName();
        EXPECT_EQ(saved.error().code, c.failure) << saved.error().describe();
      }
    }
    // A public record over the server's own limit: its 413 comes through
    // as its own.
    CloudRecord wide("Shared", "proxied-wide");
    wide.set("Description", std::string(20000, 'w'));
    auto refused = testing::saveNow(container->publicDatabase(), wide, SavePolicy::AllKeys);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, CloudErrorCode::LimitExceeded) << refused.error().describe();
  }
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

// Clients guessing tokens from `source` (behind a trusted proxy: naming
// the address of `forwardedFor(i)`), each guess on a new connection, until
// stopped; what they were answered, by status, and how many of the 503s
// were the failed lookups' throttle (told by its Retry-After). Every other
// guess is of the tagged form with a wrong tag: only the tag tells it from
// an issued token.
class Guessers {
 public:
  Guessers(int port, std::function<std::string(int)> source, int sockets,
           std::function<std::string(int)> forwardedFor = {}) {
    for (int i = 0; i < sockets; ++i)
      threads_.emplace_back([=, this] {
        const std::string from = source(i);
        for (int n = 0; !stop_ && n < 100000; ++n) {
          const int fd = testing::connectLoopbackFrom(from.c_str(), port, 10);
          const std::string extra = forwardedFor ? "X-Forwarded-For: " + forwardedFor(i) + "\r\n" : "";
          const std::string guess = n % 2 ? randomHex(32) : "z1." + randomHex(32) + "." + randomHex(32);
          const testing::AnswerHead answer =
              fd < 0 ? testing::AnswerHead{-1, {}} : testing::askForHead(fd, accountRequest(guess, extra));
          if (fd >= 0) ::close(fd);
          std::lock_guard lock(mu_);
          ++statuses_[answer.status];
          if (testing::isLookupThrottle(answer)) ++throttled_;
        }
      });
  }
  ~Guessers() { stop(); }
  void stop() {
    stop_ = true;
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }
  int count(int status) {
    std::lock_guard lock(mu_);
    return statuses_[status];
  }
  int throttled() {
    std::lock_guard lock(mu_);
    return throttled_;
  }
  // The answers so far and the refusals among them, read at one moment.
  std::pair<int, int> answeredAndCount(int status) {
    std::lock_guard lock(mu_);
    return {answeredLocked(), statuses_[status]};
  }
  // Waits (30 s at most) until `status` was answered `times`.
  bool waitFor(int status, int times) {
    for (int i = 0; i < 3000 && count(status) < times; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return count(status) >= times;
  }

 private:
  int answeredLocked() const {
    int all = 0;
    for (auto [status, times] : statuses_) all += status > 0 ? times : 0;
    return all;
  }

  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::map<int, int> statuses_;
  int throttled_ = 0;
  std::vector<std::thread> threads_;
};

// 48 sockets guessing tokens from one address are refused without a
// lookup, none throttled; an honest account at that address is answered
// every time, each request on a new connection as it goes through the
// lookup each time. Its address churns through connections meanwhile, and
// on a busy machine a new connection there may end before any answer (once
// in 40 in one run beside the whole suite); such a request is sent once more,
// as the client sends again a request that may be repeated.
TEST_F(ServerConnectionsTest, AGuesserAtAnAddressLeavesItsHonestUserAnswered) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("guesser.log"));
  const char* shared = "127.0.0.20";
  const int first = testing::connectLoopbackFrom(shared, server.port());
  ASSERT_EQ(ask(first, accountRequest(token("alice"))), 200);
  ::close(first);
  Guessers guessers(server.port(), [shared](int) { return std::string(shared); }, 48);
  ASSERT_TRUE(guessers.waitFor(401, 200)) << "the guesses were not refused";
  auto askOnce = [&] {
    const int fd = testing::connectLoopbackFrom(shared, server.port());
    const int status = ask(fd, accountRequest(token("alice")));
    ::close(fd);
    return status;
  };
  std::map<int, int> honest;
  int closedUnanswered = 0;
  for (int i = 0; i < 40; ++i) {
    int status = askOnce();
    if (status == 0) {
      ++closedUnanswered;
      status = askOnce();
    }
    ++honest[status];
  }
  guessers.stop();
  EXPECT_EQ(honest, (std::map<int, int>{{200, 40}})) << closedUnanswered << " closed unanswered and sent again";
  if (closedUnanswered > 0) std::cout << closedUnanswered << " of 40 honest requests closed unanswered, sent again\n";
  EXPECT_EQ(guessers.throttled(), 0) << "a guess was throttled";
  EXPECT_EQ(guessers.count(503), 0) << "a guess was refused as busy";
}

// Guesses from many addresses are each refused without a lookup, none
// throttled; so are those of a client at a trusted proxy's own address,
// which may name any address it likes (the server believes it, as
// PROTOCOL.md warns, and logs it). A token that authenticated goes on
// being answered meanwhile. Then, with the accounts' table locked, a guess
// that reached the database would wait there for the statement limit:
// every guess is still refused at once.
TEST_F(ServerConnectionsTest, GuessesFromManyAddressesAreRefusedWithoutALookup) {
  struct Case {
    const char* what;
    std::vector<std::string> serveArgs;
    std::function<std::string(int)> source;
    std::function<std::string(int)> forwardedFor;
  };
  const Case cases[] = {
      {"64 addresses", {}, [](int i) { return "127.0.1." + std::to_string(1 + i / 2); }, {}},
      {"one client at the proxy's address naming 64", {"--trusted-proxies", "127.0.0.50"},
       [](int) { return std::string("127.0.0.50"); },
       [](int i) { return "127.0.3." + std::to_string(1 + i / 2); }},
  };
  for (const Case& c : cases) {
    testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file(std::string(c.what) + ".log"), c.serveArgs);
    const int first = testing::connectLoopbackFrom("127.0.0.21", server.port());
    ASSERT_EQ(ask(first, accountRequest(token("bob"))), 200);
    ::close(first);
    Guessers guessers(server.port(), c.source, 128, c.forwardedFor);
    std::map<int, int> honest;
    for (int i = 0; i < 20; ++i) {
      const int fd = testing::connectLoopbackFrom("127.0.0.21", server.port());
      ++honest[ask(fd, accountRequest(token("bob")))];
      ::close(fd);
    }
    // More guesses than the failed lookups' bound would let through in
    // seconds.
    EXPECT_TRUE(guessers.waitFor(401, 600)) << c.what;
    PgConnection locker(cloudEnvironment().cluster().adminConninfo());
    locker.exec("BEGIN");
    locker.exec("LOCK TABLE zanvo.accounts IN ACCESS EXCLUSIVE MODE");
    // Both counts at one moment: a guess counted between two reads would
    // show as an answer other than 401.
    const auto [answeredBefore, refusedBefore] = guessers.answeredAndCount(401);
    EXPECT_TRUE(guessers.waitFor(401, refusedBefore + 400)) << c.what;
    guessers.stop();
    locker.exec("COMMIT");
    const auto [answeredAfter, refusedAfter] = guessers.answeredAndCount(401);
    EXPECT_EQ(answeredAfter - answeredBefore, refusedAfter - refusedBefore)
        << c.what << ": guesses answered otherwise than 401 while no lookup could run (a guess reached the database)";
    EXPECT_EQ(honest, (std::map<int, int>{{200, 20}})) << c.what;
    EXPECT_EQ(guessers.throttled(), 0) << c.what << ": a guess was throttled";
    EXPECT_EQ(guessers.count(503) - guessers.throttled(), 0) << c.what << ": a guess was refused as busy";
    if (c.forwardedFor) {
      EXPECT_TRUE(logShows(server, " 127.0.3.1 GET /v1/account 401 ")) << server.log().substr(0, 2000);
    }
  }
}

// An address at its cap, seven of its connections one account's in the
// middle of saves, the eighth an honest client's kept alive between
// requests a fifth of a second apart; newcomers of a third account from
// the address, one after another, are all answered and take none of the
// honest client's places: the account holding the most gives way.
TEST_F(ServerConnectionsTest, NewcomersAtASharedAddressTakeNoPlaceOfALighterAccount) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("shared.log"),
                                     {"--max-connections-per-address", "8", "--transfer-window-seconds", "120"});
  const char* shared = "127.0.0.22";
  int honest = testing::connectLoopbackFrom(shared, server.port());
  ASSERT_EQ(ask(honest, accountRequest(token("bob"))), 200);
  std::vector<int> held;
  for (int i = 0; i < 7; ++i) {
    held.push_back(testing::connectLoopbackFrom(shared, server.port()));
    ASSERT_TRUE(sendAll(held.back(), "POST /v1/private/save HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                                         token("alice") + "\r\nContent-Length: 1000\r\n\r\n["));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> newcomersUnanswered{0};
  std::atomic<int> newcomersUnconnected{0};
  std::atomic<int> newcomersServed{0};
  std::vector<std::thread> newcomers;
  for (int t = 0; t < 4; ++t)
    newcomers.emplace_back([&] {
      for (int n = 0; !stop && n < 100000; ++n) {
        const int fd = testing::connectLoopbackFrom(shared, server.port());
        const int status = fd < 0 ? 0 : ask(fd, accountRequest(token("moderator")));
        if (status == 0) ++newcomersUnanswered;
        if (fd < 0) ++newcomersUnconnected;
        if (status == 200) ++newcomersServed;
        if (fd >= 0) ::close(fd);
      }
    });
  std::vector<std::string> broken;
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int status = ask(honest, accountRequest(token("bob")));
    if (status == 200) continue;
    broken.push_back(std::to_string(i) + ": " + std::to_string(status));
    ::close(honest);
    honest = testing::connectLoopbackFrom(shared, server.port());
  }
  stop = true;
  for (auto& thread : newcomers) thread.join();
  EXPECT_TRUE(broken.empty()) << broken.size() << " kept-alive requests broke, first " << broken.front();
  EXPECT_EQ(newcomersUnanswered.load(), 0)
      << "newcomers closed unanswered, of them " << newcomersUnconnected << " not connected";
  EXPECT_GT(newcomersServed.load(), 0);
  ::close(honest);
  for (int fd : held) ::close(fd);
}

// The settings program's client sends a request again when the server
// closed its kept-alive connection before any byte of the answer came,
// saves and deletions too: the server never read it.
TEST_F(ServerConnectionsTest, TheClientSendsAgainWhatAClosedKeptAliveConnectionLost) {
  testing::CountingRelay relay(cloudEnvironment().server().port(), true);
  CloudAccount account = cloudEnvironment().account("alice");
  account.url = "http://127.0.0.1:" + std::to_string(relay.port());
  auto database = HttpCloudDatabase::open({account, CloudScope::Private, dir_.file("cache"), 1});
  ASSERT_TRUE(database) << database.error().describe();
  const std::string name = "kept-alive-" + std::to_string(::getpid());
  for (int i = 0; i < 3; ++i) {
    CloudRecord record("KeptAlive", name);
    record.set("N", int64_t{i});
    auto saved = testing::saveNow(**database, std::move(record), SavePolicy::AllKeys);
    ASSERT_TRUE(saved) << i << ": " << saved.error().describe();
  }
  auto fetched = testing::fetchNow(**database, name);
  ASSERT_TRUE(fetched) << fetched.error().describe();
  auto removed = testing::removeNow(**database, name);
  EXPECT_TRUE(removed) << removed.error().describe();
  EXPECT_GE(relay.keptAliveClosed(), 3) << "the client never reused a connection";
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

// Kept-alive crowds asking faster than any grace: one account holding an
// address's every connection, and four accounts each holding their share
// of the whole table. Another account, at the crowd's address or at its
// own, is served every time, on new connections and on one kept alive
// (a light holder's connection never goes for a heavier one's).
TEST_F(ServerConnectionsTest, AKeptAliveCrowdLeavesEveryOtherAccountServed) {
  struct Case {
    const char* what;
    std::vector<std::string> serveArgs;
    int accounts, perAccount;
    std::function<std::string(int)> crowdAddress;  // of an account
    const char* honestAddress;
  };
  const Case cases[] = {
      {"one account at the honest user's address", {"--max-connections-per-address", "8"}, 1, 8,
       [](int) { return std::string("127.0.0.30"); }, "127.0.0.30"},
      {"four accounts at their shares of the table", {"--max-connections", "16"}, 4, 4,
       [](int a) { return "127.0.0." + std::to_string(31 + a); }, "127.0.0.35"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.serveArgs;
    for (const char* arg : {"--keep-alive-seconds", "3600"}) args.push_back(arg);
    testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file(std::string(c.what) + ".log"), args);
    std::vector<std::string> crowdTokens;
    for (int a = 0; a < c.accounts; ++a) crowdTokens.push_back(newAccountToken(server, "crowd"));
    // Each connection asks every fifth of a second; one closed for room
    // is opened again.
    std::atomic<bool> stop{false};
    std::atomic<int> crowdServed{0};
    std::vector<std::thread> crowd;
    for (int a = 0; a < c.accounts; ++a)
      for (int i = 0; i < c.perAccount; ++i)
        crowd.emplace_back([&, a] {
          const std::string from = c.crowdAddress(a);
          int fd = -1;
          for (int n = 0; !stop && n < 100000; ++n) {
            if (fd < 0) fd = testing::connectLoopbackFrom(from.c_str(), server.port());
            if (fd >= 0 && ask(fd, accountRequest(crowdTokens[static_cast<size_t>(a)])) == 200) {
              ++crowdServed;
            } else if (fd >= 0) {
              ::close(fd);
              fd = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
          }
          if (fd >= 0) ::close(fd);
        });
    for (int i = 0; i < 300 && crowdServed < 4 * c.accounts * c.perAccount; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::map<int, int> fresh;
    std::map<int, int> kept;
    int keptAlive = testing::connectLoopbackFrom(c.honestAddress, server.port());
    // (A new connection asks at once: a crowded server gives its first
    // byte a second.)
    for (int i = 0; i < 20; ++i) {
      const int status = ask(keptAlive, accountRequest(token("moderator")));
      ++kept[status];
      if (status != 200) {
        ::close(keptAlive);
        keptAlive = testing::connectLoopbackFrom(c.honestAddress, server.port());
      }
      const int fd = testing::connectLoopbackFrom(c.honestAddress, server.port());
      ++fresh[ask(fd, accountRequest(token("bob")))];
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop = true;
    for (auto& thread : crowd) thread.join();
    ::close(keptAlive);
    EXPECT_EQ(fresh, (std::map<int, int>{{200, 20}})) << c.what << ": requests on new connections";
    EXPECT_EQ(kept, (std::map<int, int>{{200, 20}})) << c.what << ": requests on a kept-alive connection";
    EXPECT_GE(crowdServed.load(), 4 * c.accounts * c.perAccount) << c.what << ": the crowd never held its places";
  }
}

// At an address whose every connection is one account's, busy with
// saves, each newcomer's request is read and answered: another account's
// save is served, the crowd's own account gets 503 with Retry-After, and a
// token nobody has gets 401; none is closed unread.
TEST_F(ServerConnectionsTest, ANewcomerAtAFullAddressIsReadAndAnswered) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("newcomer.log"),
                                     {"--max-connections-per-address", "8", "--transfer-window-seconds", "120"});
  const char* shared = "127.0.0.36";
  std::vector<int> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(testing::connectLoopbackFrom(shared, server.port()));
    ASSERT_TRUE(sendAll(held.back(), "POST /v1/private/save HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                                         token("alice") + "\r\nExpect: 100-continue\r\nContent-Length: 1000\r\n\r\n"));
  }
  for (int fd : held) {
    char status[12];
    ASSERT_EQ(::recv(fd, status, sizeof status, MSG_WAITALL), 12);
    ASSERT_EQ(std::string(status, 12), "HTTP/1.1 100");
  }
  const std::string save = R"({"policy": "allKeys", "record": {"recordType": "Newcomer", "recordName": "n", "fields": {}}})";
  struct Case {
    const char* who;
    std::string token;
    int status;
  };
  const Case cases[] = {
      {"the crowd's own account", token("alice"), 503},
      {"a token nobody has", randomHex(32), 401},
      {"another account's save", token("bob"), 200},  // (one of alice's then closes after its save)
  };
  for (const Case& c : cases) {
    const int fd = testing::connectLoopbackFrom(shared, server.port());
    ASSERT_TRUE(sendAll(fd, "POST /v1/private/save HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + c.token +
                                "\r\nContent-Length: " + std::to_string(save.size()) + "\r\n\r\n" + save));
    const testing::ReadToClose answer = testing::readToClose(fd, 30);
    ::close(fd);
    EXPECT_EQ(answer.bytes.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << c.who << ": " << answer.bytes;
    if (c.status == 503) EXPECT_NE(answer.bytes.find("Retry-After: 1\r\n"), std::string::npos) << answer.bytes;
  }
  for (int fd : held) ::close(fd);
}

// A sender refused at its head (413) goes on sending its body while
// newcomers from its address come and go past its cap: it sends all and
// reads its 413, for a connection reading out a refused body is never
// closed for a newcomer.
TEST_F(ServerConnectionsTest, ARefusedSlowSenderReadsItsAnswerAtACrowdedAddress) {
  testing::CloudServerProcess server(cloudEnvironment().cluster(), dir_.file("crowded-413.log"),
                                     {"--max-connections-per-address", "8", "--header-seconds", "120"});
  const char* shared = "127.0.0.37";
  const size_t length = (2 << 20) + 1;
  const int fd = testing::connectLoopbackFrom(shared, server.port(), 60);
  ASSERT_TRUE(sendAll(fd, "POST /v1/private/save HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token("alice") +
                              "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n"));
  pollfd answered{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&answered, 1, 30000), 1) << "no answer to the head";
  // Silent sockets from the address, eight at a time, the oldest closed by
  // the test as a newer one comes: the address is past its cap all along.
  std::atomic<bool> stop{false};
  std::thread crowd([&] {
    std::vector<int> open;
    for (int n = 0; !stop && n < 10000; ++n) {
      open.push_back(testing::connectLoopbackFrom(shared, server.port()));
      if (open.size() > 8) {
        ::close(open.front());
        open.erase(open.begin());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int s : open) ::close(s);
  });
  const std::string piece(16 << 10, 'x');
  bool sent = true;
  for (size_t done = 0; sent && done < length; done += piece.size()) {
    sent = sendAll(fd, std::string_view(piece).substr(0, std::min(piece.size(), length - done)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const testing::ReadToClose answer = testing::readToClose(fd, 60);
  stop = true;
  crowd.join();
  ::close(fd);
  EXPECT_TRUE(sent) << "the server stopped reading before the body's end";
  EXPECT_EQ(answer.bytes.rfind("HTTP/1.1 413", 0), 0u) << answer.bytes.substr(0, 200);
}

}  // namespace
}  // namespace zanvo
