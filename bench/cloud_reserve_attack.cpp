/*
 * Measures how one newcomer account fares while many other accounts keep slow downloads open.
 * Preparation creates the accounts, uploads the files and leaves tokens and asset ids in
 * file-level variables; the run only reads those, so it has to come second. The run starts its
 * reader threads, gives them a moment to connect, then repeats the newcomer's three requests on
 * the calling thread. Readers count outcomes in atomics, the newcomer keeps one tally per kind of
 * request, and both go into one line of text once the readers have ended.
 */
#include "bench/cloud_reserve_attack.h"

#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/cloud_bench_client.h"
#include "cloud/crypto.h"
#include "cloud/testing/cloud_server_process.h"
#include "cloud/testing/loopback.h"

namespace zanvo::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDownloadsEach = 3;
// Bytes per second for each download. At this rate 8 MiB (8388608 bytes) takes about 247 seconds,
// so a shorter run leaves downloads unfinished.
constexpr int64_t kReaderPace = 34000;

// Filled by the preparing call and read by the reader threads without a lock, which works because
// nothing changes them during a run.
std::vector<std::string> readerTokens;
std::string newcomerToken;
std::string largeId;
std::string smallId;

// Uploads the bytes under their SHA-256 first, so that the asset is there when the record's Data
// field names it. A failure is printed and the caller goes on.
void share(httplib::Client& http, const std::string& scope, const std::string& name, const std::string& bytes) {
  const std::string id = sha256Hex(bytes);
  auto put = http.Put("/v1/" + scope + "/assets/" + id, bytes, "application/octet-stream");
  if (!put || put->status != 200) std::printf("  (%s's file was not stored)\n", name.c_str());
  const nlohmann::json save = {
      {"policy", "allKeys"},
      {"record", {{"recordType", "MainCodeTables"}, {"recordName", name},
                  {"fields", {{"Name", name}, {"Description", "说明"}, {"UploadUserName", "分享者"}, {"DownloadTimes", 0},
                              {"Data", {{"asset", id}, {"size", bytes.size()}}}}}}}};
  auto saved = http.Post("/v1/" + scope + "/save", save.dump(), "application/json");
  if (!saved || saved->status != 200) std::printf("  (%s was not saved)\n", name.c_str());
}

// One step's answers and times.
struct Step {
  std::map<int, int> statuses;
  std::vector<double> millis;

  void add(int status, double took) {
    ++statuses[status];
    millis.push_back(took);
  }
  std::string text(const char* what) {
    std::sort(millis.begin(), millis.end());
    // Picks index p x (n - 1), rounded down, and relies on the sort above: of 20 times, p95 gives
    // index 18, the second longest. With no times it gives 0.
    auto at = [this](double p) { return millis.empty() ? 0.0 : millis[static_cast<size_t>(p * (millis.size() - 1))]; };
    std::string line = std::string(what) + ":";
    int ok = 0, all = 0;
    for (auto [status, times] : statuses) {
      line += " " + std::to_string(status) + " x" + std::to_string(times);
      all += times;
      if (status == 200) ok += times;
    }
    char figures[160];
    std::snprintf(figures, sizeof figures, " (%d/%d), p50 %.0f ms, p95 %.0f ms, max %.0f ms", ok, all, at(0.5), at(0.95),
                  at(1.0));
    return line + figures;
  }
};

}  // namespace

void prepareLightAccounts(int port, const testing::PostgresCluster& cluster, const std::string& folder, int readers) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  // A second preparation replaces the earlier tokens instead of adding to them.
  readerTokens.clear();
  for (int i = 0; i < readers; ++i)
    readerTokens.push_back(testing::addCloudUser(cluster, url, "light" + std::to_string(i), std::nullopt, folder).token);
  newcomerToken = testing::addCloudUser(cluster, url, "newcomer", std::nullopt, folder).token;
  const std::string sharer = testing::addCloudUser(cluster, url, "light-sharer", std::nullopt, folder).token;
  httplib::Client http = accountClient(port, sharer);
  const std::string large(8 << 20, 'l');
  const std::string small(1 << 20, 's');
  largeId = sha256Hex(large);
  smallId = sha256Hex(small);
  share(http, "public", "large", large);
  share(http, "public", "small", small);
  // The newcomer's backup, a record of a few hundred bytes.
  httplib::Client own = accountClient(port, newcomerToken);
  const nlohmann::json backup = {{"policy", "allKeys"},
                                 {"record", {{"recordType", "Backups"}, {"recordName", "backup"},
                                             {"fields", {{"Comment", std::string(300, 'b')}}}}}};
  auto saved = own.Post("/v1/private/save", backup.dump(), "application/json");
  if (!saved || saved->status != 200) std::printf("  (the backup was not saved)\n");
}

std::string lightAccounts(int port, int seconds, const std::atomic<bool>& stop) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::atomic<int> whole{0}, cut{0}, reading{0}, refused{0};
  // Has no lock of its own, so the readers add to it under refusalsMu.
  Step refusals;
  std::mutex refusalsMu;
  std::vector<std::thread> readers;
  for (size_t a = 0; a < readerTokens.size(); ++a)
    for (int d = 0; d < kDownloadsEach; ++d)
      readers.emplace_back([&, a] {
        const std::string ask = "GET /v1/public/assets/" + largeId + "?recordName=large&key=Data HTTP/1.1\r\nHost: x\r\n"
                                "Authorization: Bearer " + readerTokens[a] + "\r\n\r\n";
        // One source address per account, shared by its three downloads: account 0 connects from
        // 127.0.1.10. The last octet stays within 255 for up to 246 accounts.
        const std::string from = "127.0.1." + std::to_string(10 + a);
        // No download starts in the last second; the time left is cut to whole seconds below and
        // raised to at least 1.
        while (!stop && Clock::now() + std::chrono::seconds(1) < end) {
          const int fd = testing::connectPacedReader(port, from.c_str());
          // A failed connection counts as refused but adds no status, so the refused total can
          // exceed the statuses listed. The pause keeps a failing reader from spinning.
          if (fd < 0 || !testing::sendAll(fd, ask)) {
            if (fd >= 0) ::close(fd);
            ++refused;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
          }
          const auto left = std::chrono::duration_cast<std::chrono::seconds>(end - Clock::now()).count();
          const testing::ReadToClose read = testing::readPaced(fd, kReaderPace, static_cast<int>(std::max<int64_t>(1, left)));
          ::close(fd);
          if (read.bytes.rfind("HTTP/1.1 200", 0) != 0) {
            ++refused;
            {
              std::lock_guard lock(refusalsMu);
              // In "HTTP/1.1 503" the code is the three characters from offset 9, hence the 12
              // bytes; a shorter answer counts as status 0.
              refusals.add(read.bytes.size() >= 12 ? std::atoi(read.bytes.substr(9, 3).c_str()) : 0, 0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
          } else if (read.bytes.size() >= (8u << 20)) {
            ++whole;
          } else if (read.closed) {
            // The connection ended before 8 MiB had come.
            ++cut;
          } else {
            ++reading;  // when the run ended
          }
        }
      });
  // The newcomer starts once the readers hold their room.
  std::this_thread::sleep_for(std::chrono::seconds(std::min(3, seconds / 3)));
  Step listings, fetches, downloads;
  httplib::Client http = accountClient(port, newcomerToken);
  http.set_interface("127.0.0.9");
  // Records status 0 when no answer came, so lost requests still show in the tally and the times.
  auto timed = [](auto&& call, Step& step) {
    const auto start = Clock::now();
    auto answer = call();
    step.add(answer ? answer->status : 0, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  };
  while (!stop && Clock::now() + std::chrono::seconds(1) < end) {
    timed([&] {
      return http.Post("/v1/public/query",
                       R"({"recordType": "MainCodeTables", "shortTexts": true, "limit": 50,
                           "sortBy": {"key": "DownloadTimes", "ascending": false}})",
                       "application/json");
    }, listings);
    timed([&] { return http.Post("/v1/private/fetch", R"({"recordName": "backup"})", "application/json"); }, fetches);
    timed([&] { return http.Get("/v1/public/assets/" + smallId + "?recordName=small&key=Data"); }, downloads);
  }
  // The readers must have ended first, since refusals is read below without its lock.
  for (auto& thread : readers) thread.join();
  // The substr(10) drops the "statuses: " label from the refusals' text; the times there are all 0
  // because refusals are added without one.
  return std::to_string(readerTokens.size()) + " accounts x " + std::to_string(kDownloadsEach) +
         " readers at 34 KB/s: " + std::to_string(whole.load()) + " whole, " + std::to_string(cut.load()) + " cut, " +
         std::to_string(reading.load()) + " unfinished as the run ended, " + std::to_string(refused.load()) + " refused (" +
         refusals.text("statuses").substr(10) + "); newcomer " + listings.text("listings") + "; " +
         fetches.text("fetches") + "; " + downloads.text("1 MiB downloads");
}

}  // namespace zanvo::bench
