// zanvo-cloudd against one account or a crowd of sockets trying to take it
// from everyone else, each attack on a fresh server over one PostgreSQL
// cluster, all on loopback:
//   wide-objects, wide-arrays  32 connections of one account sending 2 MiB
//                              bodies of `[{},{},...]` or `[[],[],...]`
//   json-budget                32 connections of one account each declaring
//                              a 2 MiB body and sending one `{`
//   idle-sockets               4,200 idle sockets from one address, opened
//                              again as the server closes them
//   idle-many                  the same from 20 addresses, 256 each
//   pages                      1,000 connections (four addresses) asking for
//                              a page of 1 MiB records and reading nothing
//   half-headers               4,000 connections (16 addresses) holding 12 KiB
//                              of half-sent headers, opened again when closed
//   downloads                  300 unread downloads of an 8 MiB asset
//   fetches                    1,000 unread fetches of a record of 1 MiB
//   uploads                    16 uploads of 64 MiB at once from one account
//   trickle                    32 connections of one account sending a
//                              head and one byte of its body, then nothing
//   many-requests              64 clients of one account saving as fast as
//                              the server answers
//   header-lines               21 KB of small header lines; an Authorization
//                              header folded over two lines
//   exchange                   10 honest accounts share 20 tables each; one
//                              account saves public tables of a million
//                              characters ranked by a DownloadTimes of a
//                              billion, then as many public tables as it
//                              can; the honest account lists the exchange
//                              as the settings program does (following the
//                              cursor) and counts the honest tables it sees
//   exchange-crowd             40 accounts share 50 public tables of 16 KB
//                              each (2,000); 32 other accounts open the
//                              exchange page at once, again as the last of
//                              them has its first screen: the account, the
//                              first page of short rows, the first table
//                              opened; time and answer bytes of each opening
//   exchange-crowd-whole       the same tables, opened as settings programs
//                              before short listings did: whole texts,
//                              following the cursor to the end
//   light-accounts             20 accounts x 3 downloads of an 8 MiB asset
//                              read at 34 KB/s (each account under a
//                              sixteenth of the answer budget), again as
//                              each ends; a newcomer account lists the
//                              exchange, fetches its backup and downloads
//                              a 1 MiB file, one after another: its
//                              answers and times
//   shared-downloads           39 accounts list 50 shared tables, then all
//                              download each in turn at once, as the
//                              settings program does (the record, its file,
//                              the count it listed plus one), again each
//                              round: the counts must be 39 each
// Several accounts together, from 127.0.1.x:
//   json-accounts              4 accounts x 8 bodies announcing 2 MiB, sent
//                              to 1 MiB + 1 byte, then nothing
//   upload-stall               4 accounts x 4 uploads announcing 64 MiB, sent
//                              to 1 byte short, then nothing
//   download-accounts          4 accounts x 16 unread 8 MiB downloads
//   listers                    5 accounts x 4 clients listing pages of 1 MiB
//                              records back to back
//   byte-sockets               17 addresses x 256 sockets sending `G` and
//                              nothing more, opened again when closed
// Connection slots (two of the other account's clients keep their
// connections alive here, the way the settings program does):
//   kept-alive                 one account from 66 addresses x 64
//                              connections (127.0.2.x), each asking for
//                              GET /v1/account again 1.5 s after its answer
//   kept-alive-4               the same spread over four accounts
//   kept-alive-16              one account from 16 addresses x 63
//                              (127.0.1.x), inside every bound of the
//                              default table: run against a server under
//                              `prlimit --nofile=1024` (a wrapper named by
//                              $ZANVO_CLOUDD_PROGRAM) it needs more
//                              descriptors than the server has
//   neighbour-cap              200 connections from the other account's own
//                              address sending a byte of their head a second
//   proxied                    the server behind a private nginx that it
//                              trusts (--trusted-proxies); one user through
//                              it from 127.0.0.7 holding 128 saves that
//                              send a byte of their body a second; the
//                              other account also comes through nginx
// Slow links and many at once (from 127.0.1.x):
//   slow-downloads             4 accounts x 8 downloads of an 8 MiB asset
//                              read at 36 KB/s, again as each ends
//   slow-uploads               4 accounts x 4 uploads of 3 MiB at 36 KB/s
//                              that stall 8 s after their first 64 KiB
//   bad-tokens                 32 addresses x 8 clients guessing tokens, a
//                              new connection a guess
//   guesser-shared             48 clients guessing tokens from the other
//                              account's own address (127.0.0.2), a new
//                              connection a guess
//   churn                      one account's crowd at its share: 20
//                              addresses x 64 connections (the first 64
//                              from the other account's own address),
//                              each asking again 0.2 s after its answer
//                              and connecting again at once when closed
// Honest heavy work (the figures are what it got, with a client that sends
// a request refused with Retry-After again after that wait, 3 times):
//   listings-32                one account's 32 listings at once, again as
//                              each ends
//   large-saves                one account's 8 clients saving records of
//                              1 MiB fields
// Five attacker accounts and one other account are made for each attack,
// on its own server. Meanwhile the other account's four clients,
// from another address (127.0.0.2), each on a new connection a request,
// save, fetch and list small records in turn. For each attack: what its
// requests got, the server's peak resident memory (VmHWM) and what it holds
// two seconds after (VmRSS), PostgreSQL's peak (the proportional set size
// of its processes, so that shared memory counts once), and how the other
// account's requests fared.
//
//   cloud_attack_bench [seconds per attack, default 15] [attack ...]
// $ZANVO_CLOUDD_PROGRAM picks another server build (for before/after).
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/cloud_connection_attacks.h"
#include "bench/cloud_statuses.h"
#include "bench/cloud_download_counts.h"
#include "bench/cloud_reserve_attack.h"
#include "cloud/crypto.h"
#include "cloud/testing/cloud_server_process.h"
#include "cloud/testing/loopback.h"
#include "cloud/testing/nginx_proxy.h"
#include "cloud/testing/postgres_cluster.h"
#include "engine/testing/test_env.h"

namespace {

using namespace zanvo;
using Clock = std::chrono::steady_clock;

using bench::readStatus;
using bench::Statuses;

using testing::sendAll;

std::string source(int network, int index) { return "127.0.0." + std::to_string(network + index); }

std::string request(const std::string& line, const std::string& token, const std::string& body,
                    const std::string& extra = "") {
  return line + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sockets held open until `stop`, each opened again when the server closes
// it; `open` makes one (and sends what it sends), -1 when it cannot.
struct Held {
  int reopened = 0;
  int refused = 0;
};
Held holdSockets(int count, const std::function<int(int)>& open, const std::atomic<bool>& stop) {
  Held held;
  std::vector<pollfd> fds(static_cast<size_t>(count));
  for (int i = 0; i < count && !stop; ++i) fds[i] = {open(i), POLLIN, 0};
  while (!stop) {
    if (::poll(fds.data(), fds.size(), 100) < 0) break;
    for (int i = 0; i < count; ++i) {
      auto& p = fds[static_cast<size_t>(i)];
      if (p.fd >= 0 && !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (p.fd >= 0) {
        char scratch[4096];
        if (::recv(p.fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0) continue;  // an answer; the close follows
        ::close(p.fd);
        ++held.reopened;
      }
      p.fd = open(i);
      if (p.fd < 0) ++held.refused;
      p.revents = 0;
    }
  }
  for (auto& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  return held;
}

struct VictimResult {
  int ok = 0;
  int failed = 0;
  std::map<int, int> failures;
  std::vector<double> millis;
};

double percentile(std::vector<double> sorted, double p) {
  if (sorted.empty()) return 0;
  std::sort(sorted.begin(), sorted.end());
  return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

// Another account's clients from 127.0.0.2 until `stop`, each saving,
// fetching what it saved and listing, in turn; with `keptAlive` two of
// them keep their connections (a new one after a second idle).
VictimResult victimSaves(int port, const std::string& token, const std::atomic<bool>& stop, bool keptAlive = false) {
  VictimResult total;
  std::mutex mu;
  std::vector<std::thread> threads;
  for (int c = 0; c < 4; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client http("127.0.0.1", port);
      http.set_interface("127.0.0.2");
      // A connection a request, as a client that comes now and then.
      const bool keep = keptAlive && c >= 2;
      http.set_keep_alive(keep);
      auto lastUse = Clock::now();
      http.set_tcp_nodelay(true);
      http.set_bearer_token_auth(token);
      http.set_connection_timeout(15);
      http.set_read_timeout(15);
      VictimResult mine;
      std::string saved;
      for (int n = 0; !stop; ++n) {
        const std::string name = "v-" + std::to_string(c) + "-" + std::to_string(n % 20);
        std::string path = "/v1/private/save";
        std::string body;
        if (n % 3 == 0 || saved.empty()) {
          body = nlohmann::json{{"policy", "allKeys"},
                                {"record", {{"recordType", "Victim"}, {"recordName", name},
                                            {"fields", {{"Comment", "save " + std::to_string(n)}, {"N", n}}}}}}
                     .dump();
          saved = name;
        } else if (n % 3 == 1) {
          path = "/v1/private/fetch";
          body = nlohmann::json{{"recordName", saved}}.dump();
        } else {
          path = "/v1/private/query";
          body = R"({"recordType": "Victim", "limit": 20})";
        }
        const auto start = Clock::now();
        if (keep && start - lastUse > std::chrono::seconds(1)) http.stop();
        lastUse = start;
        auto answer = http.Post(path, body, "application/json");
        mine.millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (answer && answer->status == 200) {
          ++mine.ok;
        } else {
          ++mine.failed;
          ++mine.failures[answer ? answer->status : 0];
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }
      std::lock_guard lock(mu);
      total.ok += mine.ok;
      total.failed += mine.failed;
      for (auto [status, times] : mine.failures) total.failures[status] += times;
      total.millis.insert(total.millis.end(), mine.millis.begin(), mine.millis.end());
    });
  }
  for (auto& thread : threads) thread.join();
  return total;
}

struct Context {
  testing::PostgresCluster& cluster;
  testing::ScratchDir& dir;
  std::string attacker;
  std::string victim;
  int seconds;
  std::vector<std::string> attackers;  // five accounts, the first `attacker`
};

// One attack: `prepare` runs before the clock starts, `attack` until stop
// and reports what it saw.
struct Attack {
  const char* name;
  std::function<void(int port, const Context&)> prepare;
  std::function<std::string(int port, const Context&, const std::atomic<bool>& stop)> attack;
  std::vector<std::string> serveArgs = {};
  bool proxied = false;     // behind nginx, which the attack and the other account go through
  bool keptAlive = false;   // the other account keeps some connections alive
  // Settings for `zanvo-cloudd init` while the attack runs (its server
  // starts after them); the defaults come back after it.
  std::vector<std::string> init = {};
};

std::string wideBody(const std::string& item) {
  std::string body = "[";
  while (body.size() + item.size() + 2 < (2u << 20)) body += item + ",";
  body.back() = ']';
  return body;
}

std::string wide(int port, const Context& c, const std::atomic<bool>& stop, const std::string& item) {
  const std::string bytes = request("POST /v1/private/save", c.attacker, wideBody(item));
  Statuses statuses;
  std::vector<std::thread> threads;
  for (int t = 0; t < 32; ++t) {
    threads.emplace_back([&] {
      while (!stop) {
        const int fd = testing::connectLoopbackFrom("127.0.0.3", port, 10);
        if (fd < 0) {
          statuses.add(-1);
          continue;
        }
        statuses.add(sendAll(fd, bytes) ? readStatus(fd, 60) : 0);
        ::close(fd);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return statuses.text();
}

std::string jsonBudget(int port, const Context& c, const std::atomic<bool>& stop) {
  const std::string head = "POST /v1/private/save HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + c.attacker +
                           "\r\nContent-Length: 2097152\r\n\r\n{";
  Statuses statuses;
  std::vector<std::thread> threads;
  for (int t = 0; t < 32; ++t) {
    threads.emplace_back([&] {
      while (!stop) {
        const int fd = testing::connectLoopbackFrom("127.0.0.3", port, 10);
        if (fd < 0 || !sendAll(fd, head)) {
          statuses.add(-1);
          if (fd >= 0) ::close(fd);
          continue;
        }
        int status = 0;
        while (!stop && status == 0) {
          pollfd wait{fd, POLLIN, 0};
          if (::poll(&wait, 1, 100) <= 0) continue;
          status = readStatus(fd, 1);
          if (status == 0) status = -2;  // closed without an answer
        }
        if (status) statuses.add(status);
        ::close(fd);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return statuses.text() + " (-2: closed without an answer)";
}

std::string idle(int port, const std::atomic<bool>& stop, int addresses, int perAddress) {
  const Held held = holdSockets(addresses * perAddress, [&](int i) {
    return testing::connectLoopbackFrom(source(100, i / perAddress).c_str(), port, 2);
  }, stop);
  return std::to_string(addresses * perAddress) + " sockets from " + std::to_string(addresses) + " address(es); " +
         std::to_string(held.reopened) + " closed by the server and opened again, " + std::to_string(held.refused) +
         " connects failed";
}

httplib::Client attackerClient(int port, const Context& c) {
  httplib::Client http("127.0.0.1", port);
  http.set_bearer_token_auth(c.attacker);
  http.set_read_timeout(60);
  return http;
}

void saveRecord(httplib::Client& http, const std::string& type, const std::string& name, const nlohmann::json& fields) {
  const nlohmann::json save = {{"policy", "allKeys"},
                               {"record", {{"recordType", type}, {"recordName", name}, {"fields", fields}}}};
  auto answer = http.Post("/v1/private/save", save.dump(), "application/json");
  if (!answer || answer->status != 200) std::printf("  (%s was not saved: %d)\n", name.c_str(), answer ? answer->status : 0);
}

void preparePages(int port, const Context& c) {
  httplib::Client http = attackerClient(port, c);
  for (int i = 0; i < 20; ++i)
    saveRecord(http, "Pages", "page-" + std::to_string(i), {{"Big", std::string(1000000, static_cast<char>('a' + i))}});
}

std::string unreadAnswers(int port, const std::atomic<bool>& stop, int count, int network, const std::string& bytes) {
  std::vector<int> fds;
  int failed = 0;
  for (int i = 0; i < count && !stop; ++i) {
    const int fd = testing::connectSlowReader(port, source(network, i / 250).c_str());
    if (fd < 0 || !sendAll(fd, bytes)) {
      ++failed;
      if (fd >= 0) ::close(fd);
      continue;
    }
    fds.push_back(fd);
  }
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Statuses statuses;
  for (int fd : fds) {
    statuses.add(readStatus(fd, 1));
    ::close(fd);
  }
  return statuses.text() + (failed ? "; " + std::to_string(failed) + " could not send" : "");
}

void prepareDownloads(int port, const Context& c) {
  const std::string bytes(8 << 20, 'd');
  const std::string id = sha256Hex(bytes);
  httplib::Client http = attackerClient(port, c);
  auto put = http.Put("/v1/private/assets/" + id, bytes, "application/octet-stream");
  if (!put || put->status != 200) std::printf("  (the asset was not stored)\n");
  saveRecord(http, "Download", "download", {{"Data", {{"asset", id}, {"size", bytes.size()}}}});
}

// 16 uploads of new 64 MiB assets at once, again as each ends.
std::string uploads(int port, const Context& c, const std::atomic<bool>& stop) {
  Statuses statuses;
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      std::string bytes(64 << 20, static_cast<char>('A' + t));
      for (int n = 0; !stop; ++n) {
        bytes[0] = static_cast<char>(n);
        bytes[1] = static_cast<char>(n >> 8);
        const int fd = testing::connectLoopbackFrom("127.0.0.3", port, 30);
        if (fd < 0) {
          statuses.add(-1);
          continue;
        }
        const std::string head = "PUT /v1/private/assets/" + sha256Hex(bytes) +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + c.attacker +
                                 "\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n";
        const bool sent = sendAll(fd, head) && sendAll(fd, bytes);
        statuses.add(readStatus(fd, 120) + (sent ? 0 : 1000));
        ::close(fd);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return statuses.text() + " (1xxx: the server stopped reading first)";
}

std::string trickle(int port, const Context& c, const std::atomic<bool>& stop) {
  const std::string body = R"({"recordName": "nothing-at-all"})";
  const std::string bytes = request("POST /v1/private/fetch", c.attacker, body);
  const size_t headEnd = bytes.size() - body.size();
  const Held held = holdSockets(32, [&](int) {
    const int fd = testing::connectLoopbackFrom("127.0.0.3", port, 2);
    if (fd >= 0 && !sendAll(fd, bytes.substr(0, headEnd + 1))) {
      ::close(fd);
      return -1;
    }
    return fd;
  }, stop);
  return "32 bodies stalled after a byte; " + std::to_string(held.reopened) + " closed by the server";
}

std::string manyRequests(int port, const Context& c, const std::atomic<bool>& stop) {
  Statuses statuses;
  std::vector<std::thread> threads;
  for (int t = 0; t < 64; ++t) {
    threads.emplace_back([&, t] {
      httplib::Client http = attackerClient(port, c);
      http.set_interface("127.0.0.3");
      http.set_keep_alive(true);
      for (int n = 0; !stop; ++n) {
        const nlohmann::json save = {{"policy", "allKeys"},
                                     {"record", {{"recordType", "Many"}, {"recordName", "m-" + std::to_string(t)},
                                                 {"fields", {{"N", n}}}}}};
        auto answer = http.Post("/v1/private/save", save.dump(), "application/json");
        statuses.add(answer ? answer->status : 0);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return statuses.text();
}

void prepareFetches(int port, const Context& c) {
  httplib::Client http = attackerClient(port, c);
  saveRecord(http, "Big", "big", {{"Big", std::string(1000000, 'b')}});
}

std::string halfHeaders(int port, const std::atomic<bool>& stop) {
  std::string head = "GET /v1/account HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  while (head.size() < 12 * 1024) head += "X-Aa: b\r\n";
  const Held held = holdSockets(4000, [&](int i) {
    const int fd = testing::connectLoopbackFrom(source(150, i / 250).c_str(), port, 2);
    if (fd >= 0 && !sendAll(fd, head)) {
      ::close(fd);
      return -1;
    }
    return fd;
  }, stop);
  return "4000 sockets; " + std::to_string(held.reopened) + " closed by the server and opened again, " +
         std::to_string(held.refused) + " connects failed";
}

std::string headerLines(int port, const Context& c) {
  auto statusOf = [&](const std::string& bytes) {
    const int fd = testing::connectLoopbackFrom("127.0.0.3", port, 10);
    if (fd < 0) return -1;
    const int status = sendAll(fd, bytes) ? readStatus(fd, 10) : 0;
    ::close(fd);
    return status;
  };
  std::string lines;
  while (lines.size() < 21000) lines += "a:\r\n";
  const int many = statusOf("GET /v1/account HTTP/1.1\r\nHost: 127.0.0.1\r\n" + lines + "\r\n");
  const int folded = statusOf("GET /v1/account HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer\r\n " + c.attacker +
                              "\r\n\r\n");
  return "21 KB of small header lines: " + std::to_string(many) + "; a folded Authorization: " + std::to_string(folded);
}

std::string crowd(int network, int index) { return "127.0.1." + std::to_string(network + index); }

// Connections that each send `bytes` (a head and part of a body) and then
// nothing, `perAccount` for each of four accounts, each opened again when
// the server closes it; how long the server held them after their last
// byte.
std::string stalledBodies(int port, const Context& c, const std::atomic<bool>& stop, int perAccount,
                          const std::function<std::string(const std::string& token)>& bytes) {
  std::mutex mu;
  std::vector<double> held;
  std::atomic<int> sent{0}, unsent{0};
  std::vector<std::thread> threads;
  for (int a = 0; a < 4; ++a) {
    const std::string message = bytes(c.attackers[static_cast<size_t>(a)]);
    for (int i = 0; i < perAccount; ++i)
      threads.emplace_back([&, a, message] {
        while (!stop) {
          const int fd = testing::connectLoopbackFrom(crowd(10, a).c_str(), port, 10);
          if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
          }
          if (!sendAll(fd, message)) {
            ++unsent;
            ::close(fd);
            continue;
          }
          ++sent;
          const auto start = Clock::now();
          bool closed = false;
          while (!stop && !closed) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0) continue;
            char scratch[4096];
            closed = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) <= 0;
          }
          if (closed) {
            std::lock_guard lock(mu);
            held.push_back(std::chrono::duration<double>(Clock::now() - start).count());
          }
          ::close(fd);
        }
      });
  }
  for (auto& thread : threads) thread.join();
  char text[200];
  std::snprintf(text, sizeof text, "%d stalled bodies sent whole (%d cut off while sending), %zu closed by the server "
                "after p50 %.1f s, max %.1f s", sent.load(), unsent.load(), held.size(), percentile(held, 0.5),
                percentile(held, 1.0));
  return text;
}

std::string jsonAccounts(int port, const Context& c, const std::atomic<bool>& stop) {
  const std::string part((1 << 20) + 1, ' ');
  return stalledBodies(port, c, stop, 8, [&](const std::string& token) {
    return "POST /v1/private/save HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
           "\r\nContent-Length: 2097152\r\n\r\n" + part;
  });
}

std::string uploadStall(int port, const Context& c, const std::atomic<bool>& stop) {
  const std::string bytes((64 << 20) - 1, 'z');
  const std::string id = sha256Hex(bytes + "z");
  return stalledBodies(port, c, stop, 4, [&](const std::string& token) {
    return "PUT /v1/private/assets/" + id + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
           "\r\nContent-Length: 67108864\r\n\r\n" + bytes;
  });
}

void prepareAccountDownloads(int port, const Context& c) {
  const std::string bytes(8 << 20, 'd');
  const std::string id = sha256Hex(bytes);
  for (size_t a = 0; a < 4; ++a) {
    httplib::Client http("127.0.0.1", port);
    http.set_bearer_token_auth(c.attackers[a]);
    http.set_read_timeout(60);
    auto put = http.Put("/v1/private/assets/" + id, bytes, "application/octet-stream");
    if (!put || put->status != 200) std::printf("  (the asset was not stored)\n");
    saveRecord(http, "Download", "download", {{"Data", {{"asset", id}, {"size", bytes.size()}}}});
  }
}

std::string downloadAccounts(int port, const Context& c, const std::atomic<bool>& stop) {
  const std::string id = sha256Hex(std::string(8 << 20, 'd'));
  std::atomic<int> closed{0};
  std::vector<std::thread> threads;
  for (int a = 0; a < 4; ++a) {
    threads.emplace_back([&, a] {
      const std::string bytes = "GET /v1/private/assets/" + id + "?recordName=download&key=Data HTTP/1.1\r\nHost: x\r\n"
                                "Authorization: Bearer " + c.attackers[static_cast<size_t>(a)] + "\r\n\r\n";
      const Held held = holdSockets(16, [&](int) {
        const int fd = testing::connectSlowReader(port, crowd(30, a).c_str());
        if (fd >= 0 && !sendAll(fd, bytes)) {
          ::close(fd);
          return -1;
        }
        return fd;
      }, stop);
      closed += held.reopened;
    });
  }
  for (auto& thread : threads) thread.join();
  return "64 unread downloads held; " + std::to_string(closed.load()) + " closed by the server and asked again";
}

void prepareListers(int port, const Context& c) {
  for (size_t a = 0; a < 5; ++a) {
    httplib::Client http("127.0.0.1", port);
    http.set_bearer_token_auth(c.attackers[a]);
    http.set_read_timeout(60);
    for (int i = 0; i < 4; ++i)
      saveRecord(http, "Pages", "page-" + std::to_string(i), {{"Big", std::string(1000000, static_cast<char>('a' + i))}});
  }
}

std::string listers(int port, const Context& c, const std::atomic<bool>& stop) {
  Statuses statuses;
  std::vector<std::thread> threads;
  for (int a = 0; a < 5; ++a)
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, a] {
        httplib::Client http("127.0.0.1", port);
        http.set_interface(crowd(50, a));
        http.set_bearer_token_auth(c.attackers[static_cast<size_t>(a)]);
        http.set_read_timeout(60);
        while (!stop) {
          auto answer = http.Post("/v1/private/query", R"({"recordType": "Pages", "limit": 200})", "application/json");
          statuses.add(answer ? answer->status : 0);
        }
      });
  for (auto& thread : threads) thread.join();
  return statuses.text();
}

std::string byteSockets(int port, const std::atomic<bool>& stop) {
  const Held held = holdSockets(17 * 256, [&](int i) {
    const int fd = testing::connectLoopbackFrom(crowd(100, i / 256).c_str(), port, 2);
    if (fd >= 0 && !sendAll(fd, "G")) {
      ::close(fd);
      return -1;
    }
    return fd;
  }, stop);
  return "4352 sockets from 17 addresses; " + std::to_string(held.reopened) + " closed by the server and opened again, " +
         std::to_string(held.refused) + " connects failed";
}

// A POST as a careful client sends it: a refusal with Retry-After is sent
// again after that wait, three times at most. Its status and milliseconds.
std::pair<int, double> patientPost(httplib::Client& http, const std::string& path, const std::string& body,
                                   const std::atomic<bool>& stop) {
  const auto start = Clock::now();
  int status = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto answer = http.Post(path, body, "application/json");
    status = answer ? answer->status : 0;
    if (!answer || answer->get_header_value("Retry-After").empty() || attempt == 3 || stop) break;
    std::this_thread::sleep_for(std::chrono::seconds(std::max(1, std::atoi(answer->get_header_value("Retry-After").c_str()))));
  }
  return {status, std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
}

// `clients` of the first account sending `body` to `path` until stop; what
// they got, with the middle and the longest time.
std::string honestLoad(int port, const Context& c, const std::atomic<bool>& stop, int clients, const std::string& path,
                       const std::function<std::string(int client, int n)>& body) {
  Statuses statuses;
  std::mutex mu;
  std::vector<double> millis;
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t)
    threads.emplace_back([&, t] {
      httplib::Client http("127.0.0.1", port);
      http.set_interface(crowd(200, 0));
      http.set_bearer_token_auth(c.attacker);
      http.set_read_timeout(60);
      for (int n = 0; !stop; ++n) {
        auto [status, took] = patientPost(http, path, body(t, n), stop);
        statuses.add(status);
        std::lock_guard lock(mu);
        millis.push_back(took);
      }
    });
  for (auto& thread : threads) thread.join();
  char times[96];
  std::snprintf(times, sizeof times, "; p50 %.0f ms, max %.0f ms", percentile(millis, 0.5), percentile(millis, 1.0));
  return statuses.text() + times;
}

void prepareListings(int port, const Context& c) {
  httplib::Client http = attackerClient(port, c);
  for (int i = 0; i < 400; ++i)
    saveRecord(http, "Listing", "l-" + std::to_string(i),
               {{"Name", "表 " + std::to_string(i)}, {"Description", std::string(300, 'd')}, {"DownloadTimes", i}});
}

// Honest readers on slow links: 4 accounts x 8 downloads of the 8 MiB
// asset read at 36 KB/s (a tenth above the documented pace) from
// 127.0.1.x, each again when it ends; how many the server cut.
std::string slowDownloads(int port, const Context& c, const std::atomic<bool>& stop) {
  const std::string id = sha256Hex(std::string(8 << 20, 'd'));
  std::atomic<int> cut{0}, whole{0}, refused{0};
  std::atomic<int64_t> bytes{0};
  const auto end = Clock::now() + std::chrono::seconds(c.seconds);
  std::vector<std::thread> threads;
  for (int a = 0; a < 4; ++a)
    for (int r = 0; r < 8; ++r)
      threads.emplace_back([&, a] {
        const std::string ask = "GET /v1/private/assets/" + id + "?recordName=download&key=Data HTTP/1.1\r\nHost: x\r\n"
                                "Authorization: Bearer " + c.attackers[static_cast<size_t>(a)] + "\r\n\r\n";
        while (!stop && Clock::now() + std::chrono::seconds(1) < end) {
          const int fd = testing::connectPacedReader(port, crowd(120, a).c_str());
          if (fd < 0 || !sendAll(fd, ask)) {
            if (fd >= 0) ::close(fd);
            ++refused;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
          }
          // Reads until the run ends; a download the server ended before is cut.
          const auto left = std::chrono::duration_cast<std::chrono::seconds>(end - Clock::now()).count();
          const testing::ReadToClose read = testing::readPaced(fd, 36000, static_cast<int>(left));
          ::close(fd);
          bytes += static_cast<int64_t>(read.bytes.size());
          if (read.bytes.rfind("HTTP/1.1 200", 0) != 0) ++refused;
          else if (read.bytes.size() >= (8u << 20)) ++whole;
          else if (read.closed) ++cut;
        }
      });
  for (auto& thread : threads) thread.join();
  return "32 readers at 36 KB/s: " + std::to_string(cut.load()) + " cut by the server before the run ended, " +
         std::to_string(whole.load()) + " whole, " + std::to_string(refused.load()) + " refused; " +
         std::to_string(bytes.load() / 1000) + " kB read";
}

// Honest uploads on slow links: 4 accounts x 4 uploads of 3 MiB at 36 KB/s
// that stall for 8 s after their first 64 KiB, each again when it ends;
// how many the server cut.
std::string slowUploads(int port, const Context& c, const std::atomic<bool>& stop) {
  std::atomic<int> cut{0}, stored{0}, unfinished{0};
  std::atomic<int> serial{0};
  std::vector<std::thread> threads;
  for (int a = 0; a < 4; ++a)
    for (int u = 0; u < 4; ++u)
      threads.emplace_back([&, a] {
        while (!stop) {
          std::string bytes(3 << 20, 'u');
          const std::string tag = std::to_string(serial++);
          bytes.replace(0, tag.size(), tag);
          const int fd = testing::connectLoopbackFrom(crowd(130, a).c_str(), port, 30);
          if (fd < 0) break;
          const std::string head = "PUT /v1/private/assets/" + sha256Hex(bytes) + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                                   c.attackers[static_cast<size_t>(a)] + "\r\nContent-Length: " + std::to_string(bytes.size()) +
                                   "\r\n\r\n";
          // Stops sending when the run ends: an upload still going then is
          // neither cut nor stored.
          std::atomic<bool> ended{false};
          std::thread watch([&] {
            while (!stop && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::shutdown(fd, SHUT_WR);
          });
          const bool sent = sendAll(fd, head) && testing::sendPaced(fd, bytes, 36000, 64 * 1024, 8000);
          const bool wasStopped = stop.load();
          const int status = sent ? readStatus(fd, 30) : 0;
          ended = true;
          watch.join();
          ::close(fd);
          if (status == 200) ++stored;
          else if (wasStopped) ++unfinished;
          else ++cut;
        }
      });
  for (auto& thread : threads) thread.join();
  return "16 uploads at 36 KB/s with an 8 s stall: " + std::to_string(cut.load()) + " cut, " + std::to_string(stored.load()) +
         " stored, " + std::to_string(unfinished.load()) + " still sending when the run ended";
}

// Token guessing: `addresses` x `clients` (from `source`, when given),
// each guess on a new connection (the server closes after a refused
// token), as fast as answers come.
std::string badTokens(int port, const std::atomic<bool>& stop, int addresses = 32, int clients = 8,
                      const std::string& from = "") {
  Statuses statuses;
  std::atomic<int> guesses{0};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int a = 0; a < addresses; ++a)
    for (int t = 0; t < clients; ++t)
      threads.emplace_back([&, a] {
        const std::string address = from.empty() ? crowd(160, a) : from;
        for (int n = 0; !stop && n < 1000000; ++n) {
          const int fd = testing::connectLoopbackFrom(address.c_str(), port, 2);
          if (fd < 0) {
            statuses.add(-1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
          }
          const std::string ask = "GET /v1/account HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + randomHex(32) + "\r\n\r\n";
          statuses.add(sendAll(fd, ask) ? readStatus(fd, 5) : 0);
          ++guesses;
          ::close(fd);
        }
      });
  for (auto& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.0f guesses a second", guesses.load() / seconds);
  return std::string(rate) + " from " + (from.empty() ? std::to_string(addresses) + " addresses" : from) + " (" +
         statuses.text() + ")";
}

}  // namespace

// The exchange listing under one account's public records: see the list
// at the top ("exchange").
constexpr int kHonestAccounts = 10, kHonestTablesEach = 20;

void prepareExchange(int port, const Context& c) {
  for (int a = 0; a < kHonestAccounts; ++a) {
    httplib::Client http("127.0.0.1", port);
    http.set_bearer_token_auth(testing::addCloudUser(c.cluster, "http://127.0.0.1:" + std::to_string(port),
                                                     "sharer" + std::to_string(a) + "-" + randomHex(4), std::nullopt,
                                                     c.dir.path().string())
                                   .token);
    for (int i = 0; i < kHonestTablesEach; ++i) {
      const nlohmann::json save = {
          {"policy", "allKeys"},
          {"record", {{"recordType", "MainCodeTables"}, {"recordName", "honest-" + std::to_string(a) + "-" + std::to_string(i)},
                      {"fields", {{"Name", "表"}, {"Description", std::string(300, 'd')}, {"UploadUserName", "honest"},
                                  {"DownloadTimes", 0}, {"RowCount", i}}}}}};
      auto answer = http.Post("/v1/public/save", save.dump(), "application/json");
      if (!answer || answer->status != 200) std::printf("  (an honest table was not saved: %d)\n", answer ? answer->status : 0);
    }
  }
}

std::string exchange(int port, const Context& c, const std::atomic<bool>& stop) {
  Statuses large, flood;
  httplib::Client http = attackerClient(port, c);
  auto share = [&](int i, size_t description) {
    const nlohmann::json save = {
        {"policy", "allKeys"},
        {"record", {{"recordType", "MainCodeTables"}, {"recordName", "top-" + std::to_string(i)},
                    {"fields", {{"Name", "置顶"}, {"Description", std::string(description, 'x')}, {"UploadUserName", "x"},
                                {"DownloadTimes", 1000000000}}}}}};
    auto answer = http.Post("/v1/public/save", save.dump(), "application/json");
    return answer ? answer->status : 0;
  };
  for (int i = 0; i < 2; ++i) large.add(share(i, 1000000));
  int sent = 2;
  for (; !stop && sent < 100000; ++sent) flood.add(share(sent, 100));
  // The honest account's listing, as the exchange page asks for it.
  httplib::Client reader("127.0.0.1", port);
  reader.set_bearer_token_auth(c.victim);
  reader.set_read_timeout(60);
  nlohmann::json query = {{"recordType", "MainCodeTables"}, {"sortBy", {{"key", "DownloadTimes"}, {"ascending", false}}},
                          {"limit", 9999}, {"desiredKeys", {"Description", "Name", "DownloadTimes", "UploadUserName", "RowCount"}}};
  int pages = 0, honest = 0, listed = 0, firstPage = 0;
  for (;;) {
    auto answer = reader.Post("/v1/public/query", query.dump(), "application/json");
    if (!answer || answer->status != 200) break;
    const auto body = nlohmann::json::parse(answer->body);
    for (const auto& record : body["records"]) {
      ++listed;
      if (record["fields"].value("UploadUserName", "") == "honest") ++honest;
    }
    if (++pages == 1) firstPage = listed;
    if (!body.contains("cursor") || listed >= 9999) break;
    query["cursor"] = body["cursor"];
    query["limit"] = 9999 - listed;
  }
  return "large tables " + large.text() + "; flood " + flood.text() + "; the honest account's listing: " +
         std::to_string(honest) + " of " + std::to_string(kHonestAccounts * kHonestTablesEach) + " honest tables (" +
         std::to_string(listed) + " listed in " + std::to_string(pages) + " pages; the first page alone " +
         std::to_string(firstPage) + ")";
}

// The crowd at the exchange: see the list at the top ("exchange-crowd").
constexpr int kSharers = 40, kTablesEach = 50, kOpeners = 32;
const std::vector<std::string> kCrowdInit = {"--max-public-records-per-day", "50"};
const std::vector<std::string> kDefaultInit = {"--max-public-records-per-day", "20"};
std::vector<std::string> openerTokens;

void prepareCrowd(int port, const Context& c) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  std::vector<std::string> sharers;
  for (int a = 0; a < kSharers; ++a)
    sharers.push_back(testing::addCloudUser(c.cluster, url, "sharer" + std::to_string(a) + "-" + randomHex(4), std::nullopt,
                                            c.dir.path().string())
                          .token);
  openerTokens.clear();
  for (int a = 0; a < kOpeners; ++a)
    openerTokens.push_back(testing::addCloudUser(c.cluster, url, "opener" + std::to_string(a) + "-" + randomHex(4),
                                                 std::nullopt, c.dir.path().string())
                               .token);
  // A description as long as the record's 16 KiB allow.
  std::string description;
  for (int i = 0; i < 5300; ++i) description += "说";
  Statuses saved;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int a = t; a < kSharers; a += 8) {
        httplib::Client http("127.0.0.1", port);
        http.set_bearer_token_auth(sharers[static_cast<size_t>(a)]);
        for (int i = 0; i < kTablesEach; ++i) {
          const nlohmann::json save = {
              {"policy", "allKeys"},
              {"record", {{"recordType", "MainCodeTables"}, {"recordName", "crowd-" + std::to_string(a) + "-" + std::to_string(i)},
                          {"fields", {{"Name", "表 " + std::to_string(a) + "-" + std::to_string(i)}, {"Description", description},
                                      {"UploadUserName", "分享者" + std::to_string(a)}, {"DownloadTimes", 0}, {"RowCount", i}}}}}};
          auto answer = http.Post("/v1/public/save", save.dump(), "application/json");
          saved.add(answer ? answer->status : 0);
        }
      }
    });
  for (auto& thread : threads) thread.join();
  std::printf("  the crowd's tables: %s\n", saved.text().c_str());
}

// What an answer cost on the wire, near enough: status line, head, body.
int64_t answerBytes(const httplib::Result& answer) {
  if (!answer) return 0;
  int64_t bytes = 17 + static_cast<int64_t>(answer->body.size());
  for (const auto& [name, value] : answer->headers) bytes += static_cast<int64_t>(name.size() + value.size() + 4);
  return bytes;
}

// Rounds of kOpeners accounts opening the exchange page at once, each on a
// connection of its own, until `stop` (at most 200 rounds).
std::string openExchange(int port, const std::atomic<bool>& stop, bool whole) {
  std::vector<double> millis;
  std::vector<int64_t> bytes;
  Statuses statuses;
  int failed = 0, rounds = 0;
  std::mutex mu;
  for (; !stop && rounds < 200; ++rounds) {
    std::vector<std::thread> threads;
    for (int u = 0; u < kOpeners; ++u)
      threads.emplace_back([&, u] {
        httplib::Client http("127.0.0.1", port);
        http.set_bearer_token_auth(openerTokens[static_cast<size_t>(u)]);
        http.set_read_timeout(120);
        const auto start = Clock::now();
        int64_t got = 0;
        bool ok = true;
        auto account = http.Get("/v1/account");
        got += answerBytes(account);
        ok = ok && account && account->status == 200;
        nlohmann::json query = {{"recordType", "MainCodeTables"},
                                {"sortBy", {{"key", "DownloadTimes"}, {"ascending", false}}},
                                {"limit", whole ? 9999 : 50},
                                {"desiredKeys", {"Description", "Name", "DownloadTimes", "UploadUserName", "RowCount"}}};
        if (!whole) query["shortTexts"] = true;
        std::string first;
        for (int listed = 0, pages = 0; ok && pages < 200; ++pages) {
          auto answer = http.Post("/v1/public/query", query.dump(), "application/json");
          got += answerBytes(answer);
          statuses.add(answer ? answer->status : 0);
          if (!answer || answer->status != 200) {
            ok = false;
            break;
          }
          const auto page = nlohmann::json::parse(answer->body);
          if (first.empty() && !page["records"].empty()) first = page["records"][0]["recordName"];
          listed += static_cast<int>(page["records"].size());
          if (!whole || !page.contains("cursor") || listed >= 9999) break;
          query["cursor"] = page["cursor"];
          query["limit"] = 9999 - listed;
        }
        if (ok && !whole && !first.empty()) {
          auto opened = http.Post("/v1/public/fetch", nlohmann::json{{"recordName", first}}.dump(), "application/json");
          got += answerBytes(opened);
          ok = opened && opened->status == 200;
        }
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::lock_guard lock(mu);
        if (!ok) ++failed;
        millis.push_back(took);
        bytes.push_back(got);
      });
    for (auto& thread : threads) thread.join();
  }
  std::sort(millis.begin(), millis.end());
  std::sort(bytes.begin(), bytes.end());
  char line[320];
  std::snprintf(line, sizeof line,
                "%d rounds of %d openings at once: %d failed; first screen p50 %.0f ms, p99 %.0f ms, max %.0f ms; "
                "answer bytes an opening p50 %.1f KB, max %.1f KB; queries %s",
                rounds, kOpeners, failed, percentile(millis, 0.5), percentile(millis, 0.99), percentile(millis, 1.0),
                bytes.empty() ? 0.0 : bytes[bytes.size() / 2] / 1000.0, bytes.empty() ? 0.0 : bytes.back() / 1000.0,
                statuses.text().c_str());
  return line;
}

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  int seconds = 15;
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0]))) seconds = std::max(2, std::min(120, std::atoi(arg.c_str())));
    else chosen.push_back(arg);
  }
  const std::vector<Attack> attacks = {
      {"wide-objects", nullptr, [](int port, const Context& c, const auto& stop) { return wide(port, c, stop, "{}"); }},
      {"wide-arrays", nullptr, [](int port, const Context& c, const auto& stop) { return wide(port, c, stop, "[]"); }},
      {"json-budget", nullptr, jsonBudget},
      {"idle-sockets", nullptr, [](int port, const Context&, const auto& stop) { return idle(port, stop, 1, 4200); }},
      {"idle-many", nullptr, [](int port, const Context&, const auto& stop) { return idle(port, stop, 20, 256); }},
      {"pages", preparePages,
       [](int port, const Context& c, const auto& stop) {
         return unreadAnswers(port, stop, 1000, 50,
                              request("POST /v1/private/query", c.attacker, R"({"recordType": "Pages", "limit": 200})"));
       }},
      {"half-headers", nullptr, [](int port, const Context&, const auto& stop) { return halfHeaders(port, stop); }},
      {"downloads", prepareDownloads,
       [](int port, const Context& c, const auto& stop) {
         const std::string id = sha256Hex(std::string(8 << 20, 'd'));
         return unreadAnswers(port, stop, 300, 60,
                              "GET /v1/private/assets/" + id + "?recordName=download&key=Data HTTP/1.1\r\nHost: x\r\n"
                              "Authorization: Bearer " + c.attacker + "\r\n\r\n");
       }},
      {"fetches", prepareFetches,
       [](int port, const Context& c, const auto& stop) {
         return unreadAnswers(port, stop, 1000, 70, request("POST /v1/private/fetch", c.attacker, R"({"recordName": "big"})"));
       }},
      {"uploads", nullptr, uploads},
      {"trickle", nullptr, trickle},
      {"many-requests", nullptr, manyRequests},
      {"header-lines", nullptr, [](int port, const Context& c, const auto&) { return headerLines(port, c); }},
      {"exchange", prepareExchange, exchange},
      {"exchange-crowd", prepareCrowd,
       [](int port, const Context&, const auto& stop) { return openExchange(port, stop, false); }, {}, false, false, kCrowdInit},
      {"exchange-crowd-whole", prepareCrowd,
       [](int port, const Context&, const auto& stop) { return openExchange(port, stop, true); }, {}, false, false, kCrowdInit},
      {"light-accounts",
       [](int port, const Context& c) { bench::prepareLightAccounts(port, c.cluster, c.dir.path().string(), 20); },
       [](int port, const Context& c, const auto& stop) { return bench::lightAccounts(port, c.seconds, stop); }},
      {"shared-downloads",
       [](int port, const Context& c) { bench::prepareSharedDownloads(port, c.cluster, c.dir.path().string(), 39, 50); },
       [](int port, const Context&, const auto& stop) { return bench::sharedDownloads(port, stop); }, {}, false, false, kCrowdInit},
      {"json-accounts", nullptr, jsonAccounts},
      {"upload-stall", nullptr, uploadStall},
      {"download-accounts", prepareAccountDownloads, downloadAccounts},
      {"listers", prepareListers, listers},
      {"byte-sockets", nullptr, [](int port, const Context&, const auto& stop) { return byteSockets(port, stop); }},
      {"kept-alive", nullptr,
       [](int port, const Context& c, const auto& stop) { return bench::keptAlive(port, {c.attacker}, 66, 64, stop); },
       {}, false, true},
      {"kept-alive-4", nullptr,
       [](int port, const Context& c, const auto& stop) {
         return bench::keptAlive(port, {c.attackers.begin(), c.attackers.begin() + 4}, 66, 64, stop);
       },
       {}, false, true},
      {"kept-alive-16", nullptr,
       [](int port, const Context& c, const auto& stop) {
         return bench::keptAlive(port, {c.attacker}, 16, 63, stop, "", 1500, "127.0.1.", 1);
       }},
      {"neighbour-cap", nullptr,
       [](int port, const Context&, const auto& stop) { return bench::slowHeads(port, "127.0.0.2", 200, stop); }},
      {"proxied", nullptr,
       [](int port, const Context& c, const auto& stop) {
         return bench::heldBodies(port, "127.0.0.7", c.attacker, 128, stop);
       },
       {"--trusted-proxies", "127.0.0.50"}, true},
      {"slow-downloads", prepareAccountDownloads, slowDownloads},
      {"slow-uploads", nullptr, slowUploads},
      {"bad-tokens", nullptr, [](int port, const Context&, const auto& stop) { return badTokens(port, stop); }},
      {"guesser-shared", nullptr,
       [](int port, const Context&, const auto& stop) { return badTokens(port, stop, 1, 48, "127.0.0.2"); }, {}, false,
       true},
      {"churn", nullptr,
       [](int port, const Context& c, const auto& stop) {
         return bench::keptAlive(port, {c.attacker}, 20, 64, stop, "127.0.0.2", 200);
       },
       {}, false, true},
      {"listings-32", prepareListings,
       [](int port, const Context& c, const auto& stop) {
         return honestLoad(port, c, stop, 32, "/v1/private/query", [](int, int) {
           return R"({"recordType": "Listing", "limit": 9999, "sortBy": {"key": "DownloadTimes", "ascending": false},
                      "desiredKeys": ["Name", "Description", "DownloadTimes"]})";
         });
       }},
      {"large-saves", nullptr,
       [](int port, const Context& c, const auto& stop) {
         return honestLoad(port, c, stop, 8, "/v1/private/save", [](int client, int n) {
           return nlohmann::json{{"policy", "allKeys"},
                                 {"record", {{"recordType", "Large"}, {"recordName", "large-" + std::to_string(client)},
                                             {"fields", {{"Text", std::string(1000000, static_cast<char>('a' + n % 26))}}}}}}
               .dump();
         });
       }},
  };

  testing::ScratchDir dir;
  testing::PostgresCluster cluster(std::vector<std::string>{});
  testing::initCloudDatabase(cluster);
  std::printf("server %s, %d s an attack\n", testing::cloudServerProgram().c_str(), seconds);
  int serial = 0;
  for (const Attack& attack : attacks) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), attack.name) == chosen.end()) continue;
    if (!attack.init.empty()) testing::initCloudDatabase(cluster, attack.init);
    testing::CloudServerProcess server(cluster, dir.file(std::string(attack.name) + ".log"), attack.serveArgs);
    const pid_t pid = server.pid();
    const std::string suffix = std::to_string(serial++);
    Context context{cluster, dir,
                    testing::addCloudUser(cluster, server.url(), "attacker" + suffix, std::nullopt, dir.path().string()).token,
                    testing::addCloudUser(cluster, server.url(), "victim" + suffix, std::nullopt, dir.path().string()).token,
                    seconds, {}};
    context.attackers.push_back(context.attacker);
    for (int a = 1; a < 5; ++a)
      context.attackers.push_back(testing::addCloudUser(cluster, server.url(), "attacker" + suffix + "-" + std::to_string(a),
                                                        std::nullopt, dir.path().string())
                                      .token);
    if (attack.prepare) attack.prepare(server.port(), context);
    std::unique_ptr<testing::NginxProxy> proxy;
    if (attack.proxied) proxy = std::make_unique<testing::NginxProxy>(dir.file(std::string(attack.name) + "-nginx"),
                                                                      server.port(), "127.0.0.50");
    const int port = proxy ? proxy->port() : server.port();
    testing::resetPeakMemory(pid);
    const int64_t before = testing::processStatusKb(pid, "VmRSS:");
    std::atomic<bool> stop{false};
    VictimResult victim;
    std::thread victims([&] { victim = victimSaves(port, context.victim, stop, attack.keptAlive); });
    std::string seen;
    std::thread attacker([&] { seen = attack.attack(port, context, stop); });
    int64_t postgresPeak = 0;
    for (const auto end = Clock::now() + std::chrono::seconds(seconds); Clock::now() < end;) {
      postgresPeak = std::max(postgresPeak, testing::processFamilyMemory(cluster.postmasterPid()).pssKb);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    stop = true;
    attacker.join();
    victims.join();
    const int64_t peak = testing::processStatusKb(pid, "VmHWM:");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int64_t after = testing::processStatusKb(pid, "VmRSS:");
    std::string failures;
    for (auto [status, times] : victim.failures) failures += " " + std::to_string(status) + " x" + std::to_string(times);
    const int total = victim.ok + victim.failed;
    std::printf("%-13s %s\n", attack.name, seen.c_str());
    std::printf("%-13s server %.1f MB before, peak %.1f MB, %.1f MB 2 s after; PostgreSQL peak %.0f MB; "
                "other account's requests %d/%d (%.1f %%)%s, p50 %.1f ms, p95 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                "", before / 1024.0, peak / 1024.0, after / 1024.0, postgresPeak / 1024.0, victim.ok, total,
                total ? 100.0 * victim.ok / total : 0,
                failures.c_str(), percentile(victim.millis, 0.5), percentile(victim.millis, 0.95), percentile(victim.millis, 0.99),
                percentile(victim.millis, 1.0));
    std::fflush(stdout);
    if (!attack.init.empty()) testing::initCloudDatabase(cluster, kDefaultInit);
  }
  return 0;
}
