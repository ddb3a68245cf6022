// zanvo-cloudd under load and under attack, on loopback: 32 clients saving
// and fetching small private records as fast as the server answers, first
// alone, then while attackers run beside them:
//   - 256 slow sockets sending a request's headers a byte a second (from
//     127.0.0.4; the other attackers from 127.0.0.3),
//   - a header flood (GET /v1/account followed by up to 64 MiB of headers),
//   - oversized bodies: a POST without Content-Length streaming 256 MiB, a
//     POST with `Transfer-Encoding: CHUNKED`, a PUT announcing 96 MiB, a
//     2 MiB body of nested `[`,
// and, with two servers on one database, clients spread over both.
// Prints operations a second, latency percentiles, what each attack got
// back, and the server's peak resident memory (VmHWM).
//
//   cloud_load_bench [seconds per phase, default 20] [--no-attacks]
//                    [--two-instances] [--clients N (default 32)]
// $ZANVO_CLOUDD_PROGRAM picks another server build (for before/after).
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/testing/cloud_server_process.h"
#include "cloud/testing/loopback.h"
#include "cloud/testing/postgres_cluster.h"
#include "engine/testing/test_env.h"

namespace {

using namespace zanvo;
using Clock = std::chrono::steady_clock;

int kClients = 32;
constexpr int kAccounts = 4;
constexpr int kSlowSockets = 256;
// The attackers come from addresses of their own, as from other machines:
// the server limits connections per address.
constexpr const char* kSlowAddress = "127.0.0.4";
constexpr const char* kAttackAddress = "127.0.0.3";

// The status of the first answer on `fd` (waiting at most `seconds`), or 0.
int readStatus(int fd, int seconds) {
  std::string answer;
  char buffer[4096];
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (answer.find("\r\n") == std::string::npos && Clock::now() < end) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 200) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  if (answer.rfind("HTTP/1.1 ", 0) != 0) return 0;
  return std::atoi(answer.c_str() + 9);
}

// Sends `head`, then `body` repeatedly until `total` bytes went or the
// server stopped taking them; the bytes it took.
int64_t sendFlood(int fd, const std::string& head, const std::string& body, int64_t total) {
  if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) return 0;
  int64_t sent = 0;
  while (sent < total) {
    const ssize_t n = ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += n;
  }
  return sent;
}

struct Attack {
  std::string name;
  std::map<int, int> statuses;  // answer status (0: none) -> times
  int64_t maxBytesTaken = 0;
};

class Server {
 public:
  Server(testing::PostgresCluster& cluster, const std::string& log) : process_(cluster, log) {}
  int port() const { return process_.port(); }
  std::string url() const { return process_.url(); }
  int64_t statusKb(const char* field) const { return testing::processStatusKb(process_.pid(), field); }

 private:
  testing::CloudServerProcess process_;
};

struct LoadResult {
  int64_t operations = 0;
  int64_t saves = 0;
  int64_t errors = 0;
  int64_t lost = 0;
  std::vector<double> millis;
  std::vector<double> fetchMillis;
  double seconds = 0;
};

// 32 clients, each saving a record and fetching it back on one kept-alive
// connection, for `seconds`; every fetch must see the save before it.
LoadResult runLoad(const std::vector<Server*>& servers, const std::vector<std::string>& tokens, int seconds) {
  LoadResult total;
  std::mutex mu;
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      Server& server = *servers[c % servers.size()];
      httplib::Client http("127.0.0.1", server.port());
      http.set_keep_alive(true);
      http.set_tcp_nodelay(true);
      http.set_bearer_token_auth(tokens[c % tokens.size()]);
      http.set_read_timeout(30);
      LoadResult mine;
      for (int64_t n = 0; Clock::now() < end; ++n) {
        const std::string name = "load-" + std::to_string(c) + "-" + std::to_string(n % 50);
        const nlohmann::json save = {
            {"policy", "allKeys"},
            {"record", {{"recordType", "Backups"}, {"recordName", name}, {"fields", {{"Comment", "run " + std::to_string(n)}, {"N", n}}}}}};
        auto t0 = Clock::now();
        auto saved = http.Post("/v1/private/save", save.dump(), "application/json");
        auto t1 = Clock::now();
        mine.millis.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (!saved || saved->status != 200) {
          ++mine.errors;
          continue;
        }
        ++mine.saves;
        auto fetched = http.Post("/v1/private/fetch", nlohmann::json{{"recordName", name}}.dump(), "application/json");
        auto t2 = Clock::now();
        mine.millis.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        mine.fetchMillis.push_back(mine.millis.back());
        mine.operations += 2;
        if (!fetched || fetched->status != 200) {
          ++mine.errors;
          continue;
        }
        auto record = nlohmann::json::parse(fetched->body, nullptr, false);
        if (record.is_discarded() || record["record"]["fields"]["N"] != n) ++mine.lost;
      }
      std::lock_guard lock(mu);
      total.operations += mine.operations;
      total.saves += mine.saves;
      total.errors += mine.errors;
      total.lost += mine.lost;
      total.millis.insert(total.millis.end(), mine.millis.begin(), mine.millis.end());
      total.fetchMillis.insert(total.fetchMillis.end(), mine.fetchMillis.begin(), mine.fetchMillis.end());
    });
  }
  for (auto& thread : threads) thread.join();
  total.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(total.millis.begin(), total.millis.end());
  std::sort(total.fetchMillis.begin(), total.fetchMillis.end());
  return total;
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

void printLoad(const char* what, const LoadResult& r) {
  std::printf("%-34s %8.0f ops/s  %6.0f saves/s  p50 %6.1f ms  p99 %6.1f ms  max %7.1f ms  errors %lld  lost %lld\n", what,
              static_cast<double>(r.operations) / r.seconds, static_cast<double>(r.saves) / r.seconds,
              percentile(r.millis, 0.5), percentile(r.millis, 0.99), r.millis.empty() ? 0 : r.millis.back(),
              static_cast<long long>(r.errors), static_cast<long long>(r.lost));
  std::printf("%-34s fetches alone: p50 %6.1f ms  p99 %6.1f ms\n", "", percentile(r.fetchMillis, 0.5),
              percentile(r.fetchMillis, 0.99));
}

// The attackers, until `stop`.
class Attackers {
 public:
  Attackers(int port, std::string token) : port_(port), token_(std::move(token)) {}

  void start() {
    threads_.emplace_back([this] { slowSockets(); });
    threads_.emplace_back([this] { loop(headerFlood_, [this] { return headerFlood(); }); });
    threads_.emplace_back([this] { loop(noLength_, [this] { return body("POST /v1/private/save", "", 256LL << 20); }); });
    threads_.emplace_back([this] {
      loop(chunked_, [this] { return body("POST /v1/private/save", "Transfer-Encoding: CHUNKED\r\n", 256LL << 20); });
    });
    threads_.emplace_back([this] {
      loop(bigPut_, [this] {
        return body("PUT /v1/private/assets/" + std::string(64, 'c'), "Content-Length: 100663296\r\n", 96LL << 20);
      });
    });
    threads_.emplace_back([this] { loop(nested_, [this] { return nestedBody(); }); });
  }
  void stop() {
    stopping_ = true;
    for (auto& thread : threads_) thread.join();
  }
  void print() const {
    std::printf("slow sockets: %d open at the end, %lld closed by the server\n", slowOpen_.load(),
                static_cast<long long>(slowClosed_.load()));
    for (const Attack* attack : {&headerFlood_, &noLength_, &chunked_, &bigPut_, &nested_}) {
      std::printf("%-44s answers:", attack->name.c_str());
      for (auto [status, times] : attack->statuses) std::printf(" %d x%d", status, times);
      std::printf("; at most %.1f MiB taken\n", static_cast<double>(attack->maxBytesTaken) / (1 << 20));
    }
  }

 private:
  struct Outcome {
    int status;
    int64_t taken;
  };

  template <typename Run>
  void loop(Attack& attack, Run run) {
    while (!stopping_) {
      Outcome outcome = run();
      std::lock_guard lock(mu_);
      ++attack.statuses[outcome.status];
      attack.maxBytesTaken = std::max(attack.maxBytesTaken, outcome.taken);
    }
  }

  Outcome headerFlood() {
    const int fd = testing::connectLoopbackFrom(kAttackAddress, port_);
    if (fd < 0) return {0, 0};
    std::string line = "X-Flood: " + std::string(8000, 'f') + "\r\n";
    const int64_t taken = sendFlood(fd, "GET /v1/account HTTP/1.1\r\nHost: 127.0.0.1\r\n", line, 64LL << 20);
    const int status = readStatus(fd, 5);
    ::close(fd);
    return {status, taken};
  }

  Outcome body(const std::string& requestLine, const std::string& extra, int64_t total) {
    const int fd = testing::connectLoopbackFrom(kAttackAddress, port_);
    if (fd < 0) return {0, 0};
    const std::string head = requestLine + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token_ + "\r\n" +
                             extra + "Content-Type: application/json\r\n\r\n";
    const int64_t taken = sendFlood(fd, head, std::string(64 * 1024, '['), total);
    const int status = readStatus(fd, 5);
    ::close(fd);
    return {status, taken};
  }

  Outcome nestedBody() {
    const int fd = testing::connectLoopbackFrom(kAttackAddress, port_);
    if (fd < 0) return {0, 0};
    const std::string body(2000000, '[');
    const std::string head = "POST /v1/private/query HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token_ +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    const int64_t taken = sendFlood(fd, head, body, static_cast<int64_t>(body.size()));
    const int status = readStatus(fd, 10);
    ::close(fd);
    return {status, taken};
  }

  // Each socket sends a request line and headers a byte a second; one the
  // server closed is opened again.
  void slowSockets() {
    const std::string request = "POST /v1/private/save HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token_ +
                                "\r\nX-Slow: " + std::string(4096, 's');
    std::vector<int> fds(kSlowSockets, -1);
    std::vector<size_t> offsets(kSlowSockets, 0);
    while (!stopping_) {
      int open = 0;
      for (int i = 0; i < kSlowSockets; ++i) {
        if (fds[i] < 0) {
          fds[i] = testing::connectLoopbackFrom(kSlowAddress, port_);
          offsets[i] = 0;
          if (fds[i] < 0) continue;
        }
        char byte = request[offsets[i] % request.size()];
        const ssize_t n = ::send(fds[i], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        pollfd wait{fds[i], POLLIN, 0};
        const bool closed = n <= 0 || (::poll(&wait, 1, 0) > 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR)));
        if (closed) {
          ::close(fds[i]);
          fds[i] = -1;
          ++slowClosed_;
          continue;
        }
        ++offsets[i];
        ++open;
      }
      slowOpen_ = open;
      for (int waited = 0; waited < 10 && !stopping_; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }

  int port_;
  std::string token_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
  std::mutex mu_;
  Attack headerFlood_{"header flood (64 MiB of headers, no token)", {}, 0};
  Attack noLength_{"POST without Content-Length (256 MiB)", {}, 0};
  Attack chunked_{"POST, Transfer-Encoding: CHUNKED (256 MiB)", {}, 0};
  Attack bigPut_{"PUT announcing 96 MiB", {}, 0};
  Attack nested_{"2 MB of nested [ (Content-Length given)", {}, 0};
  std::atomic<int> slowOpen_{0};
  std::atomic<int64_t> slowClosed_{0};
};

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  int seconds = 20;
  bool attacks = true, twoInstances = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-attacks") attacks = false;
    else if (arg == "--two-instances") twoInstances = true;
    else if (arg == "--clients" && i + 1 < argc) kClients = std::max(1, std::min(256, std::atoi(argv[++i])));
    else seconds = std::max(1, std::min(120, std::atoi(argv[i])));
  }
  testing::ScratchDir dir;
  testing::PostgresCluster cluster(std::vector<std::string>{});
  testing::initCloudDatabase(cluster);
  Server server(cluster, dir.file("server.log"));
  std::vector<std::string> tokens;
  for (int a = 0; a < kAccounts; ++a)
    tokens.push_back(testing::addCloudUser(cluster, server.url(), "load" + std::to_string(a), std::nullopt, dir.path().string()).token);
  std::printf("server %s, %d clients, %d s a phase\n", testing::cloudServerProgram().c_str(), kClients, seconds);

  printLoad("clients alone", runLoad({&server}, tokens, seconds));
  std::printf("server peak RSS %lld kB\n", static_cast<long long>(server.statusKb("VmHWM:")));
  if (attacks) {
    Attackers attackers(server.port(), tokens[0]);
    attackers.start();
    std::atomic<bool> sampling{true};
    std::atomic<int64_t> maxRss{0};
    std::thread sampler([&] {
      while (sampling) {
        maxRss = std::max<int64_t>(maxRss, server.statusKb("VmRSS:"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    printLoad("clients under attack", runLoad({&server}, tokens, seconds));
    attackers.stop();
    sampling = false;
    sampler.join();
    attackers.print();
    std::printf("server peak RSS %lld kB (sampled during the attack: %lld kB)\n",
                static_cast<long long>(server.statusKb("VmHWM:")), static_cast<long long>(maxRss.load()));
  }
  if (twoInstances) {
    Server second(cluster, dir.file("second.log"));
    printLoad("clients over two servers", runLoad({&server, &second}, tokens, seconds));
  }
  return 0;
}
