// Every attack found on zanvo-cloudd so far, each on a fresh server over one
// private PostgreSQL cluster, all on loopback, each beside two honest users
// (bench/cloud_honest_users.h): one at the attacker's own address (another
// account), one at an address of its own (127.0.0.9). For each attack, the
// share of each honest user's requests that were answered and their p95,
// then a table of all. Each honest user is judged on at least 20 requests:
// the time beside an attack grows until both have made them, up to a
// bound, and a user who could not is "too slow to judge", a failure. An
// honest user answered less than 95 %, or with a p95 over 5 s or an answer
// after more than 15 s, fails the attack, and so does an attack that could
// not run to its end (the server died or did not start again): the table
// is printed whatever a row did, and the program exits 1.
//
//   slow-bodies       4 accounts x 8 saves announcing 2 MiB, sent to 1 MiB
//                     and a byte, then nothing
//   slow-readers      4 accounts x 16 downloads of 8 MiB, none read
//   kept-alive        64 kept-alive connections of one account at one
//                     address, each asking again 0.5 s after its answer
//   kept-alive-4      four such accounts, each at its own address, on a
//                     table of 256 connections
//   churn             one account's crowd from 20 addresses x 64 (the first
//                     64 at the honest user's), asking again 0.2 s after
//                     each answer, connecting again at once when closed
//   guessers-here     48 sockets guessing tokens at the honest user's address
//   guessers-restart  32 addresses x 16 sockets guessing tokens, and the
//                     server restarted halfway; the honest users take the
//                     next of their many accounts for each request, so
//                     that most are ones the server has not seen lately
//   light-readers     16 accounts x 3 + 12 x 1 downloads of an 8 MiB file
//                     read at 34 KB/s, each account light in the answer
//                     budget, together on its reserve
//   light-bodies      16 accounts x 2 saves announcing 2 MiB, stalled after
//                     1 MiB: together the whole body budget
//   oversized-wide    16 clients saving 2 MiB of `[{},{},...]` and 16
//                     sending whole 16 MiB saves, from one address
//   forged-forwarded  1,000 half heads from one address, each claiming
//                     another X-Forwarded-For, and 16 guessers claiming the
//                     other honest user's address, to a server that trusts
//                     a proxy elsewhere
//   many-accounts     8 accounts x 10 addresses x 64 kept-alive connections,
//                     each account under its share, together more than
//                     the table
//   restart           a kept-alive crowd and 16 guessers at the honest
//                     user's address, and the server restarted halfway
//                     (requests sent while it is down are not counted)
//   behind-nginx      a kept-alive crowd and 16 guessers at the honest
//                     user's address, everyone through a private nginx
//                     serving PROTOCOL.md's location block, the server
//                     trusting its proxy_bind address
//
//   cloud_attack_matrix [--short] [--seconds N] [attack ...]
// --short is the form the tests run: a table of 256 connections, smaller
// crowds, 4 s an attack (10 for the two that take hold slowly; the whole
// matrix about three minutes), 45 s at most to judge. The full form: the
// server's own table, 20 s an attack, three times that at most. The p95
// bound is far above what the slowest machine under load takes (a few
// hundred milliseconds on two busy processors): it catches a request left
// waiting, not a slow machine.
// $ZANVO_CLOUDD_PROGRAM picks another server build (for before/after).
#include <signal.h>

#include <exception>
#include <filesystem>
#include <fstream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/cloud_connection_attacks.h"
#include "bench/cloud_honest_users.h"
#include "bench/cloud_matrix_attacks.h"
#include "cloud/testing/cloud_server_process.h"
#include "cloud/testing/loopback.h"
#include "cloud/testing/nginx_proxy.h"
#include "cloud/testing/postgres_cluster.h"
#include "engine/testing/test_env.h"

namespace {

using namespace zanvo;
using Clock = std::chrono::steady_clock;

constexpr double kLeastShare = 95.0;
constexpr int kLeastCounted = 20;
constexpr int kLongestJudgingSeconds = 45;
constexpr double kMostP95Millis = 5000;
constexpr double kMostMillis = 15000;
const char* const kOwnAddress = "127.0.0.9";

struct Scale {
  bool quick = false;
  int seconds = 20;  // the honest users' time beside each attack
  int warmupSeconds = 2;
  int pick(int quickValue, int fullValue) const { return quick ? quickValue : fullValue; }
};

struct Accounts {
  std::vector<std::string> attackers;  // 28
  std::string sharer;
  std::string neighbour, other;
  std::vector<std::string> neighbourPool, otherPool;  // fresh accounts, one a request

  std::vector<std::string> first(size_t count) const { return {attackers.begin(), attackers.begin() + count}; }
};

using Stop = std::atomic<bool>;

struct Row {
  const char* name;
  std::string neighbourAddress;
  std::function<std::string(int port, const Accounts&, const Stop&)> attack;
  std::function<void(int port, const Accounts&)> prepare = nullptr;
  std::vector<std::string> serveArgs = {};
  int restartEveryMillis = 0;
  bool freshAccounts = false;
  // An attack that takes its hold slowly runs longer in the short form
  // too, and starts longer before the honest users.
  int leastSeconds = 0;
  int warmupSeconds = 0;
  // Everyone goes through nginx bound to kProxyAddress.
  bool behindNginx = false;
};

const char* const kProxyAddress = "127.0.0.60";

std::vector<std::string> crowd(int firstHost, int count) {
  std::vector<std::string> addresses;
  for (int i = 0; i < count; ++i) addresses.push_back(bench::crowdAddress(firstHost + i));
  return addresses;
}

std::vector<Row> matrix(const Scale& s) {
  const int runMillis = (std::max(s.seconds, 10) + 3) * 1000;
  std::vector<int> lightDownloads(16, 3);
  lightDownloads.resize(28, 1);
  return {
      {"slow-bodies", bench::crowdAddress(10),
       [](int port, const Accounts& a, const Stop& stop) { return bench::stalledBodies(port, a.first(4), crowd(10, 4), 8, stop); }},
      {"slow-readers", bench::crowdAddress(30),
       [s](int port, const Accounts& a, const Stop& stop) {
         return bench::unreadDownloads(port, a.first(4), crowd(30, 4), s.pick(8, 16), stop);
       },
       [](int port, const Accounts& a) { bench::prepareDownloads(port, a.first(4)); }},
      {"kept-alive", "127.0.0.201",
       [](int port, const Accounts& a, const Stop& stop) {
         return bench::keptAlive(port, a.first(1), 1, 64, stop, "127.0.0.201", 500);
       }},
      {"kept-alive-4", "127.0.3.1",
       [](int port, const Accounts& a, const Stop& stop) { return bench::keptAliveAccounts(port, a.first(4), 1, 64, 500, "", stop); },
       nullptr, {"--max-connections", "256"}},
      {"churn", "127.0.0.202",
       [s](int port, const Accounts& a, const Stop& stop) {
         return bench::keptAlive(port, a.first(1), s.pick(5, 20), 64, stop, "127.0.0.202", 200);
       }},
      {"guessers-here", "127.0.0.203",
       [](int port, const Accounts&, const Stop& stop) { return bench::guessers(port, {"127.0.0.203"}, 48, stop); }},
      {"guessers-restart", bench::crowdAddress(160),
       [](int port, const Accounts&, const Stop& stop) { return bench::guessers(port, crowd(160, 32), 16, stop); },
       nullptr, {}, std::max(5, s.seconds / 2) * 1000, true, 10},
      {"light-readers", bench::crowdAddress(10),
       [lightDownloads, runMillis](int port, const Accounts& a, const Stop& stop) {
         return bench::pacedReaders(port, a.first(28), crowd(10, 28), lightDownloads, runMillis / 1000 + 2, stop);
       },
       [](int port, const Accounts& a) { bench::prepareLargePublicFile(port, a.sharer); }, {}, 0, false, 10, 3},
      {"light-bodies", bench::crowdAddress(40),
       [](int port, const Accounts& a, const Stop& stop) { return bench::stalledBodies(port, a.first(16), crowd(40, 16), 2, stop); }},
      {"oversized-wide", "127.0.0.204",
       [s](int port, const Accounts& a, const Stop& stop) {
         return bench::oversizedAndWide(port, a.attackers[0], "127.0.0.204", s.pick(8, 16), stop);
       }},
      {"forged-forwarded", "127.0.0.205",
       [s](int port, const Accounts&, const Stop& stop) {
         return bench::forgedForwardedFor(port, "127.0.0.205", s.pick(200, 1000), kOwnAddress, stop);
       },
       nullptr, {"--trusted-proxies", "127.0.0.50"}},
      {"many-accounts", "127.0.0.206",
       [s](int port, const Accounts& a, const Stop& stop) {
         return bench::keptAliveAccounts(port, a.first(8), s.pick(1, 10), s.pick(40, 64), 500, "127.0.0.206", stop);
       }},
      {"restart", "127.0.0.207",
       [](int port, const Accounts& a, const Stop& stop) {
         std::string guessed;
         std::thread guessing([&] { guessed = bench::guessers(port, {"127.0.0.207"}, 16, stop); });
         std::string crowded = bench::keptAlive(port, a.first(1), 1, 64, stop, "127.0.0.207", 500);
         guessing.join();
         return crowded + "; " + guessed;
       },
       nullptr, {}, s.seconds * 500},
      {"behind-nginx", "127.0.0.208",
       [](int port, const Accounts& a, const Stop& stop) {
         std::string guessed;
         std::thread guessing([&] { guessed = bench::guessers(port, {"127.0.0.208"}, 16, stop); });
         std::string crowded = bench::keptAlive(port, a.first(1), 1, 64, stop, "127.0.0.208", 500);
         guessing.join();
         return crowded + "; " + guessed;
       },
       nullptr, {"--trusted-proxies", kProxyAddress}, 0, false, 0, 0, true},
  };
}

// The accounts every attack uses, made once: useradd is a process each,
// so they are made eight at a time.
Accounts makeAccounts(const testing::PostgresCluster& cluster, const std::string& folder, int poolSize) {
  std::vector<std::string> names;
  for (int i = 0; i < 28; ++i) names.push_back("attacker" + std::to_string(i));
  for (const char* name : {"sharer", "neighbour", "other"}) names.push_back(name);
  for (int i = 0; i < 2 * poolSize; ++i) names.push_back("fresh" + std::to_string(i));
  std::vector<std::string> tokens(names.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < names.size();)
        tokens[i] = testing::addCloudUser(cluster, "http://127.0.0.1", names[i], std::nullopt, folder).token;
    });
  for (auto& thread : threads) thread.join();
  Accounts accounts;
  accounts.attackers.assign(tokens.begin(), tokens.begin() + 28);
  accounts.sharer = tokens[28];
  accounts.neighbour = tokens[29];
  accounts.other = tokens[30];
  accounts.neighbourPool.assign(tokens.begin() + 31, tokens.begin() + 31 + poolSize);
  accounts.otherPool.assign(tokens.begin() + 31 + poolSize, tokens.end());
  return accounts;
}

struct Outcome {
  std::string name, neighbourAddress;
  bench::HonestResult neighbour, other;
  double judgedSeconds = 0;
  std::string fault;  // why the attack did not run to its end

  // Why the attack failed; empty when it passed.
  std::string verdict() const {
    if (!fault.empty()) return fault;
    std::string why;
    for (const auto& [user, address] : {std::pair{&neighbour, neighbourAddress}, std::pair{&other, std::string(kOwnAddress)}}) {
      char text[200];
      if (user->counted() < kLeastCounted)
        std::snprintf(text, sizeof text, "too slow to judge: the honest user at %s made %d counted requests in %.0f s (%d needed)",
                      address.c_str(), user->counted(), judgedSeconds, kLeastCounted);
      else if (user->share() < kLeastShare)
        std::snprintf(text, sizeof text, "the honest user at %s was answered %.1f %% (less than %.0f %%)", address.c_str(),
                      user->share(), kLeastShare);
      else if (user->p95() > kMostP95Millis)
        std::snprintf(text, sizeof text, "the honest user at %s waited %.0f ms at p95 (more than %.0f)", address.c_str(),
                      user->p95(), kMostP95Millis);
      else if (user->longest() > kMostMillis)
        std::snprintf(text, sizeof text, "the honest user at %s waited %.0f ms for one answer (more than %.0f)",
                      address.c_str(), user->longest(), kMostMillis);
      else
        continue;
      why += (why.empty() ? "" : "; ") + std::string(text);
    }
    return why;
  }
  bool passed() const { return verdict().empty(); }
  const char* mark() const {
    if (!fault.empty()) return "ABORTED";
    if (neighbour.counted() < kLeastCounted || other.counted() < kLeastCounted) return "TOO SLOW TO JUDGE";
    return passed() ? "ok" : "FAILED";
  }
};

std::string describe(const bench::HonestResult& r) {
  char line[160];
  std::snprintf(line, sizeof line, "%d/%d answered (%.1f %%), p50 %.0f ms, p95 %.0f ms, longest %.0f ms", r.answered,
                r.counted(), r.share(), r.p50(), r.p95(), r.longest());
  std::string text = line;
  if (r.refused) text += "; not answered: " + r.failureText();
  if (r.uncounted) text += "; " + std::to_string(r.uncounted) + " sent while the server restarted, not counted";
  return text;
}

// Whether the process has ended (it may wait to be reaped).
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z' || text[paren + 2] == 'X';
}

// The last `lines` lines of a log.
std::string tailOf(const std::string& log, int lines) {
  size_t at = log.size();
  while (lines-- >= 0 && at != std::string::npos && at > 0) at = log.rfind('\n', at - 1);
  return at == std::string::npos ? log : log.substr(at + 1);
}

// The attack and the honest users' threads: stopped and joined however the
// row ends, the honest users first.
struct RowThreads {
  Stop attackStop{false}, honestStop{false};
  std::thread attacker, near, far;
  void stopHonest() {
    honestStop = true;
    for (std::thread* t : {&near, &far})
      if (t->joinable()) t->join();
  }
  ~RowThreads() {
    stopHonest();
    attackStop = true;
    if (attacker.joinable()) attacker.join();
  }
};

void runRowOn(const Row& row, const Scale& scale, const testing::PostgresCluster& cluster, const testing::ScratchDir& dir,
              const Accounts& accounts, Outcome& outcome, std::unique_ptr<testing::CloudServerProcess>& server,
              std::string& seen, std::string& restarts) {
  std::vector<std::string> args = row.serveArgs;
  if (scale.quick && std::find(args.begin(), args.end(), "--max-connections") == args.end())
    args.insert(args.end(), {"--max-connections", "256"});
  const std::string log = dir.file(std::string(row.name) + ".log");
  server = std::make_unique<testing::CloudServerProcess>(cluster, log, args);
  args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(server->port())});  // the same port after a restart
  std::unique_ptr<testing::NginxProxy> nginx;
  if (row.behindNginx) {
    const std::string folder = dir.file(std::string(row.name) + "-nginx");
    std::filesystem::create_directories(folder);
    nginx = std::make_unique<testing::NginxProxy>(folder, server->port(), kProxyAddress);
  }
  const int port = nginx ? nginx->port() : server->port();
  bench::HonestUser neighbour{row.neighbourAddress, {accounts.neighbour}, bench::prepareHonestFile(port, accounts.sharer)};
  bench::HonestUser other{kOwnAddress, {accounts.other}, neighbour.sharedFile};
  if (row.freshAccounts) {
    neighbour.tokens = accounts.neighbourPool;
    other.tokens = accounts.otherPool;
    neighbour.pauseMillis = other.pauseMillis = 300;
  }
  if (row.prepare) row.prepare(port, accounts);

  bench::ServerEpoch epoch;
  std::atomic<int> nearCounted{0}, farCounted{0};
  RowThreads threads;
  threads.attacker = std::thread([&] {
    try {
      seen = row.attack(port, accounts, threads.attackStop);
    } catch (const std::exception& e) {
      seen = std::string("the attack ended on an error: ") + e.what();
    }
  });
  const int seconds = std::max(scale.seconds, row.leastSeconds);
  const int longest = std::max(3 * seconds, kLongestJudgingSeconds);
  std::this_thread::sleep_for(std::chrono::seconds(std::max(scale.warmupSeconds, row.warmupSeconds)));
  threads.near = std::thread(
      [&] { outcome.neighbour = bench::runHonestUser(port, neighbour, epoch, threads.honestStop, &nearCounted); });
  threads.far =
      std::thread([&] { outcome.other = bench::runHonestUser(port, other, epoch, threads.honestStop, &farCounted); });
  const auto start = Clock::now();
  auto lastStart = start;
  for (;;) {
    const auto elapsed = Clock::now() - start;
    const bool enough = nearCounted >= kLeastCounted && farCounted >= kLeastCounted;
    if (elapsed >= std::chrono::seconds(seconds) && (enough || elapsed >= std::chrono::seconds(longest))) break;
    if (ended(server->pid())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Restarts belong to the attack's own time; a longer window only
    // judges what follows them.
    if (row.restartEveryMillis == 0 || Clock::now() - lastStart < std::chrono::milliseconds(row.restartEveryMillis) ||
        Clock::now() - start >= std::chrono::seconds(seconds))
      continue;
    epoch.down = true;
    const auto down = Clock::now();
    server.reset();  // SIGTERM, and waits for it to end
    server = std::make_unique<testing::CloudServerProcess>(cluster, log, args);
    ++epoch.epoch;
    epoch.down = false;
    lastStart = Clock::now();
    char took[48];
    std::snprintf(took, sizeof took, "%s%.1f s", restarts.empty() ? "" : ", ",
                  std::chrono::duration<double>(lastStart - down).count());
    restarts += took;
  }
  outcome.judgedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (ended(server->pid())) outcome.fault = "ABORTED: the server died; its log ends:\n" + tailOf(server->log(), 8);
  threads.stopHonest();
}

Outcome runRow(const Row& row, const Scale& scale, const testing::PostgresCluster& cluster, const testing::ScratchDir& dir,
               const Accounts& accounts) {
  const auto began = Clock::now();
  Outcome outcome;
  outcome.name = row.name;
  outcome.neighbourAddress = row.neighbourAddress;
  std::unique_ptr<testing::CloudServerProcess> server;
  std::string seen, restarts;
  try {
    runRowOn(row, scale, cluster, dir, accounts, outcome, server, seen, restarts);
  } catch (const std::exception& e) {
    outcome.fault = "ABORTED: " + tailOf(e.what(), 8);  // a server that did not start says its whole log
  }
  const int64_t peak = server && !ended(server->pid()) ? testing::processStatusKb(server->pid(), "VmHWM:") : 0;
  if (server) server->kill();  // what it got is counted; a graceful end would wait on the attack's leftovers

  std::printf("%s\n  attack: %s\n", row.name, seen.c_str());
  if (!restarts.empty()) std::printf("  restarts (down for): %s\n", restarts.c_str());
  std::printf("  server peak %.0f MB; the attack took %.1f s in all, the honest users were judged over %.1f s\n"
              "  honest user at %s: %s\n  honest user at %s: %s\n  %s%s\n",
              peak / 1024.0, std::chrono::duration<double>(Clock::now() - began).count(), outcome.judgedSeconds,
              row.neighbourAddress.c_str(), describe(outcome.neighbour).c_str(), kOwnAddress, describe(outcome.other).c_str(),
              outcome.passed() ? "ok" : "FAILED: ", outcome.verdict().c_str());
  std::fflush(stdout);
  return outcome;
}

void printTable(const std::vector<Outcome>& outcomes) {
  std::printf("\n%-17s %-12s %17s %7s %-13s  %17s %7s %-13s\n", "attack", "its address", "answered there", "p95 ms",
              "least step", "answered at own", "p95 ms", "least step");
  for (const Outcome& o : outcomes) {
    auto cell = [](const bench::HonestResult& r) {
      char text[40];
      std::snprintf(text, sizeof text, "%d/%d %.1f %%", r.answered, r.counted(), r.share());
      return std::string(text);
    };
    std::printf("%-17s %-12s %17s %7.0f %-13s  %17s %7.0f %-13s %s\n", o.name.c_str(), o.neighbourAddress.c_str(),
                cell(o.neighbour).c_str(), o.neighbour.p95(), o.neighbour.worstStep().c_str(), cell(o.other).c_str(),
                o.other.p95(), o.other.worstStep().c_str(), o.mark());
  }
  std::fflush(stdout);
}

// The rows so far, for a table printed even as the program aborts.
std::vector<Outcome>* outcomesSoFar = nullptr;
const char* rowRunning = nullptr;

[[noreturn]] void printTableAndAbort() {
  std::printf("\nthe matrix ended abnormally%s%s; the attacks before it:\n", rowRunning ? " during " : "",
              rowRunning ? rowRunning : "");
  if (outcomesSoFar) printTable(*outcomesSoFar);
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  Scale scale;
  std::vector<std::string> chosen;
  bool secondsGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--short") == 0) {
      scale.quick = true;
    } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      scale.seconds = std::clamp(std::atoi(argv[++i]), 2, 300);
      secondsGiven = true;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: cloud_attack_matrix [--short] [--seconds N] [attack ...]\n");
      return 2;
    } else {
      chosen.push_back(argv[i]);
    }
  }
  if (scale.quick) {
    scale.warmupSeconds = 1;
    if (!secondsGiven) scale.seconds = 4;
  }
  std::vector<Row> rows = matrix(scale);
  for (const std::string& name : chosen)
    if (std::none_of(rows.begin(), rows.end(), [&](const Row& r) { return name == r.name; })) {
      std::fprintf(stderr, "no attack named %s\n", name.c_str());
      return 2;
    }

  testing::ScratchDir dir;
  testing::PostgresCluster cluster;
  testing::initCloudDatabase(cluster, {"--max-public-records-per-day", "1000"});
  const auto made = Clock::now();
  const Accounts accounts = makeAccounts(cluster, dir.path().string(), scale.pick(16, 48));
  std::printf("server %s, %s form, %d s beside each attack (accounts made in %.1f s)\n",
              testing::cloudServerProgram().c_str(), scale.quick ? "short" : "full", scale.seconds,
              std::chrono::duration<double>(Clock::now() - made).count());
  std::vector<Outcome> outcomes;
  outcomesSoFar = &outcomes;
  std::set_terminate(printTableAndAbort);
  for (const Row& row : rows) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), row.name) == chosen.end()) continue;
    rowRunning = row.name;
    outcomes.push_back(runRow(row, scale, cluster, dir, accounts));
  }
  rowRunning = nullptr;
  printTable(outcomes);
  const bool passed = std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.passed(); });
  std::printf("%s\n", passed ? "every honest user was answered at least 95 %, p95 within 5 s, each within 15 s, "
                              "on 20 requests or more"
                              : "FAILED");
  for (const Outcome& o : outcomes)
    if (!o.passed()) std::printf("  %s: %s\n", o.name.c_str(), o.verdict().c_str());
  return passed ? 0 : 1;
}
