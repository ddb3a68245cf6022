#include "bench/cloud_matrix_attacks.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/cloud_bench_client.h"
#include "bench/cloud_connection_attacks.h"
#include "bench/cloud_statuses.h"
#include "cloud/crypto.h"
#include "cloud/testing/loopback.h"

namespace zanvo::bench {

namespace {

using Clock = std::chrono::steady_clock;
using testing::sendAll;

// `count` sockets held open by one thread until `stop`, each opened again
// by `open(i)` (-1 when it cannot) when the server closes it. Unread
// sockets are never read: only the server's close is watched.
struct Held {
  int reopened = 0;
  int refused = 0;
};
Held holdSockets(int count, const std::function<int(int)>& open, const std::atomic<bool>& stop, bool unread = false) {
  Held held;
  std::vector<pollfd> fds(static_cast<size_t>(count));
  const short events = unread ? POLLRDHUP : POLLIN;
  for (int i = 0; i < count && !stop; ++i) {
    fds[static_cast<size_t>(i)] = {open(i), events, 0};
    if (fds[static_cast<size_t>(i)].fd < 0) ++held.refused;
  }
  while (!stop) {
    if (::poll(fds.data(), fds.size(), 100) < 0) break;
    for (int i = 0; i < count && !stop; ++i) {
      auto& p = fds[static_cast<size_t>(i)];
      if (p.fd >= 0 && !(p.revents & (events | POLLHUP | POLLERR))) continue;
      if (p.fd >= 0) {
        char scratch[4096];
        if (!unread && ::recv(p.fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0) continue;  // an answer; the close follows
        ::close(p.fd);
        ++held.reopened;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

std::string heldText(const char* what, int count, const Held& held) {
  return std::to_string(count) + " " + what + "; " + std::to_string(held.reopened) + " closed by the server and opened again, " +
         std::to_string(held.refused) + " connects failed";
}

// Runs `body(i)` on `count` threads and joins them.
void onThreads(int count, const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
  for (auto& thread : threads) thread.join();
}

std::string saveHead(const std::string& token, size_t length, const std::string& extra = "") {
  return "POST /v1/private/save HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n" + extra +
         "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

}  // namespace

std::string crowdAddress(int host) { return "127.0.1." + std::to_string(host); }

std::string stalledBodies(int port, const std::vector<std::string>& tokens, const std::vector<std::string>& addresses,
                          int perAccount, const std::atomic<bool>& stop) {
  const std::string part((1 << 20) + 1, ' ');
  std::mutex mu;
  Held total;
  onThreads(static_cast<int>(tokens.size()), [&](int a) {
    const std::string bytes = saveHead(tokens[static_cast<size_t>(a)], 2 << 20) + part;
    const Held held = holdSockets(perAccount, [&](int) {
      const int fd = testing::connectLoopbackFrom(addresses[static_cast<size_t>(a)].c_str(), port, 2);
      if (fd >= 0 && !sendAll(fd, bytes)) {
        ::close(fd);
        return -1;
      }
      return fd;
    }, stop);
    std::lock_guard lock(mu);
    total.reopened += held.reopened;
    total.refused += held.refused;
  });
  return heldText("stalled 2 MiB bodies", static_cast<int>(tokens.size()) * perAccount, total);
}

void prepareDownloads(int port, const std::vector<std::string>& tokens) {
  const std::string bytes(8 << 20, 'd');
  const std::string id = sha256Hex(bytes);
  for (const std::string& token : tokens) {
    httplib::Client http = accountClient(port, token);
    auto put = http.Put("/v1/private/assets/" + id, bytes, "application/octet-stream");
    if (!put || put->status != 200) std::printf("  (the 8 MiB file was not stored)\n");
    const nlohmann::json save = {{"policy", "allKeys"},
                                 {"record", {{"recordType", "Download"}, {"recordName", "download"},
                                             {"fields", {{"Data", {{"asset", id}, {"size", bytes.size()}}}}}}}};
    auto saved = http.Post("/v1/private/save", save.dump(), "application/json");
    if (!saved || saved->status != 200) std::printf("  (the download record was not saved)\n");
  }
}

std::string unreadDownloads(int port, const std::vector<std::string>& tokens, const std::vector<std::string>& addresses,
                            int perAccount, const std::atomic<bool>& stop) {
  const std::string id = sha256Hex(std::string(8 << 20, 'd'));
  std::mutex mu;
  Held total;
  onThreads(static_cast<int>(tokens.size()), [&](int a) {
    const std::string ask = "GET /v1/private/assets/" + id + "?recordName=download&key=Data HTTP/1.1\r\nHost: x\r\n"
                            "Authorization: Bearer " + tokens[static_cast<size_t>(a)] + "\r\n\r\n";
    const Held held = holdSockets(perAccount, [&](int) {
      const int fd = testing::connectSlowReader(port, addresses[static_cast<size_t>(a)].c_str());
      if (fd >= 0 && !sendAll(fd, ask)) {
        ::close(fd);
        return -1;
      }
      return fd;
    }, stop, true);
    std::lock_guard lock(mu);
    total.reopened += held.reopened;
    total.refused += held.refused;
  });
  return heldText("unread 8 MiB downloads", static_cast<int>(tokens.size()) * perAccount, total);
}

std::string guessers(int port, const std::vector<std::string>& addresses, int sockets, const std::atomic<bool>& stop,
                     const std::string& forwardedFor) {
  Statuses statuses;
  std::atomic<int> guesses{0};
  const auto start = Clock::now();
  const std::string claim = forwardedFor.empty() ? "" : "X-Forwarded-For: " + forwardedFor + "\r\n";
  onThreads(static_cast<int>(addresses.size()) * sockets, [&](int i) {
    const std::string& address = addresses[static_cast<size_t>(i / sockets)];
    for (int n = 0; !stop && n < 1000000; ++n) {
      const int fd = testing::connectLoopbackFrom(address.c_str(), port, 2);
      if (fd < 0) {
        statuses.add(-1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      const std::string ask =
          "GET /v1/account HTTP/1.1\r\nHost: x\r\n" + claim + "Authorization: Bearer " + randomHex(32) + "\r\n\r\n";
      statuses.add(sendAll(fd, ask) ? readStatus(fd, 5) : 0);
      ++guesses;
      ::close(fd);
    }
  });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.0f guesses a second", guesses.load() / std::max(seconds, 0.001));
  return std::string(rate) + " from " + std::to_string(addresses.size()) + " address(es) x " + std::to_string(sockets) +
         (forwardedFor.empty() ? "" : " claiming " + forwardedFor) + " (" + statuses.text() + ")";
}

void prepareLargePublicFile(int port, const std::string& token) {
  const std::string bytes(8 << 20, 'l');
  const std::string id = sha256Hex(bytes);
  httplib::Client http = accountClient(port, token);
  auto put = http.Put("/v1/public/assets/" + id, bytes, "application/octet-stream");
  if (!put || put->status != 200) std::printf("  (the 8 MiB public file was not stored)\n");
  const nlohmann::json save = {
      {"policy", "allKeys"},
      {"record", {{"recordType", "MainCodeTables"}, {"recordName", "light-large"},
                  {"fields", {{"Name", "large"}, {"Description", "说明"}, {"UploadUserName", "分享者"}, {"DownloadTimes", 0},
                              {"Data", {{"asset", id}, {"size", bytes.size()}}}}}}}};
  auto saved = http.Post("/v1/public/save", save.dump(), "application/json");
  if (!saved || saved->status != 200) std::printf("  (the 8 MiB public record was not saved)\n");
}

std::string pacedReaders(int port, const std::vector<std::string>& tokens, const std::vector<std::string>& addresses,
                         const std::vector<int>& downloads, int seconds, const std::atomic<bool>& stop) {
  const std::string id = sha256Hex(std::string(8 << 20, 'l'));
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::atomic<int> whole{0}, cut{0}, reading{0};
  Statuses refused;
  std::vector<std::pair<size_t, int>> readers;  // account, download
  for (size_t a = 0; a < tokens.size(); ++a)
    for (int d = 0; d < downloads[a]; ++d) readers.emplace_back(a, d);
  onThreads(static_cast<int>(readers.size()), [&](int r) {
    const size_t a = readers[static_cast<size_t>(r)].first;
    const std::string ask = "GET /v1/public/assets/" + id + "?recordName=light-large&key=Data HTTP/1.1\r\nHost: x\r\n"
                            "Authorization: Bearer " + tokens[a] + "\r\n\r\n";
    while (!stop && Clock::now() + std::chrono::seconds(1) < end) {
      const int fd = testing::connectPacedReader(port, addresses[a].c_str());
      if (fd < 0 || !sendAll(fd, ask)) {
        if (fd >= 0) ::close(fd);
        refused.add(-1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(end - Clock::now()).count();
      const testing::ReadToClose read = testing::readPaced(fd, 34000, static_cast<int>(std::max<int64_t>(1, left)));
      ::close(fd);
      if (read.bytes.rfind("HTTP/1.1 200", 0) != 0) {
        refused.add(read.bytes.size() >= 12 ? std::atoi(read.bytes.substr(9, 3).c_str()) : 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      } else if (read.bytes.size() >= (8u << 20)) {
        ++whole;
      } else if (read.closed) {
        ++cut;
      } else {
        ++reading;
      }
    }
  });
  return std::to_string(readers.size()) + " readers of " + std::to_string(tokens.size()) + " accounts at 34 KB/s: " +
         std::to_string(whole.load()) + " whole, " + std::to_string(cut.load()) + " cut, " + std::to_string(reading.load()) +
         " still reading at the end; refused " + refused.text();
}

std::string oversizedAndWide(int port, const std::string& token, const std::string& address, int clients,
                             const std::atomic<bool>& stop) {
  std::string wide = "[";
  while (wide.size() + 4 < (2u << 20)) wide += "{},";
  wide.back() = ']';
  const std::string wideSave = saveHead(token, wide.size()) + wide;
  const std::string oversized = saveHead(token, 16 << 20) + std::string(16 << 20, ' ');
  Statuses wideGot, oversizedGot;
  onThreads(2 * clients, [&](int i) {
    const std::string& bytes = i % 2 ? oversized : wideSave;
    Statuses& got = i % 2 ? oversizedGot : wideGot;
    for (int n = 0; !stop && n < 100000; ++n) {
      const int fd = testing::connectLoopbackFrom(address.c_str(), port, 10);
      if (fd < 0) {
        got.add(-1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      const bool sent = sendAll(fd, bytes);
      got.add(readStatus(fd, 30) + (sent ? 0 : 1000));
      ::close(fd);
    }
  });
  return "wide bodies " + wideGot.text() + "; 16 MiB bodies " + oversizedGot.text() + " (1xxx: not all sent)";
}

std::string forgedForwardedFor(int port, const std::string& address, int heads, const std::string& victim,
                               const std::atomic<bool>& stop) {
  std::string guessed;
  std::thread guessing([&] { guessed = guessers(port, {address}, 16, stop, victim); });
  const Held held = holdSockets(heads, [&](int i) {
    const int fd = testing::connectLoopbackFrom(address.c_str(), port, 2);
    const std::string head = "GET /v1/account HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 10.0." + std::to_string(i / 250) +
                             "." + std::to_string(i % 250 + 1) + "\r\nX-Slow: ";
    if (fd >= 0 && !sendAll(fd, head)) {
      ::close(fd);
      return -1;
    }
    return fd;
  }, stop);
  guessing.join();
  return heldText("half heads, each claiming an address of its own", heads, held) + "; guessers: " + guessed;
}

std::string keptAliveAccounts(int port, const std::vector<std::string>& tokens, int addressesEach, int perAddress,
                              int pauseMillis, const std::string& firstAddress, const std::atomic<bool>& stop) {
  std::vector<std::string> seen(tokens.size());
  onThreads(static_cast<int>(tokens.size()), [&](int a) {
    seen[static_cast<size_t>(a)] = keptAlive(port, {tokens[static_cast<size_t>(a)]}, addressesEach, perAddress, stop,
                                             a == 0 ? firstAddress : "", pauseMillis, "127.0.3.", 1 + a * addressesEach);
  });
  return "the first account's " + seen.front() + (tokens.size() > 1 ? "; the last's " + seen.back() : "");
}

}  // namespace zanvo::bench
