// What one account's records and uploads cost PostgreSQL and the other
// accounts, on loopback against zanvo-cloudd with its defaults:
//   - the exchange's listing as the settings program asks for it (public
//     MainCodeTables by DownloadTimes descending, limit 200, five desired
//     keys) over N public records of about 1 MiB of fields from one
//     account, alone and 32 at once;
//   - 16 uploads of 64 MiB at once from that account while another saves
//     small records one after another;
// with the peak of PostgreSQL's processes' memory (the sums over the
// cluster's processes of PSS, RSS and private anonymous RSS, sampled every
// 50 ms) and the server's peak resident memory.
//
//   cloud_pg_bench [--records N (381)] [--large-key KEY (Junk)]
//                  [--uploads N (16)] [--upload-mib N (64)] [--listers N (32)]
// --large-key Description puts the large text in a key the listing wants.
// $ZANVO_CLOUDD_PROGRAM picks another server build (for before/after).
#include <signal.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/crypto.h"
#include "cloud/testing/cloud_server_process.h"
#include "cloud/testing/loopback.h"
#include "cloud/testing/noise.h"
#include "cloud/testing/postgres_cluster.h"
#include "engine/testing/test_env.h"

namespace {

using namespace zanvo;
using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// Text of `size` lower-case hex digits that no compressor shortens much.
std::string noiseText(size_t size, uint32_t seed) {
  std::string text = testing::noise(size, seed);
  for (char& c : text) c = "0123456789abcdef"[c & 15];
  return text;
}

// Samples the cluster's memory every 50 ms until stopped; the peaks.
class PgSampler {
 public:
  explicit PgSampler(int postmaster) : postmaster_(postmaster), thread_([this] { run(); }) {}
  testing::ProcessFamilyMemory stop() {
    running_ = false;
    thread_.join();
    return peak_;
  }

 private:
  void run() {
    while (running_) {
      const testing::ProcessFamilyMemory now = testing::processFamilyMemory(postmaster_);
      peak_.pssKb = std::max(peak_.pssKb, now.pssKb);
      peak_.rssKb = std::max(peak_.rssKb, now.rssKb);
      peak_.anonKb = std::max(peak_.anonKb, now.anonKb);
      peak_.processes = std::max(peak_.processes, now.processes);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  int postmaster_;
  std::atomic<bool> running_{true};
  testing::ProcessFamilyMemory peak_;
  std::thread thread_;
};

void printMemory(const char* what, const testing::ProcessFamilyMemory& m, int64_t serverHwmKb) {
  std::printf("%-28s PostgreSQL peak: PSS %.0f MB, RSS %.0f MB, private %.0f MB (%d processes); server VmHWM %.0f MB\n",
              what, m.pssKb / 1024.0, m.rssKb / 1024.0, m.anonKb / 1024.0, m.processes, serverHwmKb / 1024.0);
}

httplib::Client client(int port, const std::string& token) {
  httplib::Client http("127.0.0.1", port);
  http.set_bearer_token_auth(token);
  http.set_read_timeout(300);
  http.set_write_timeout(300);
  return http;
}

// A request sent again after the server's Retry-After while it answers
// that it is busy, as the settings program's client does.
std::atomic<int> busyRetries{0};
httplib::Result retried(const std::function<httplib::Result()>& send) {
  for (int tries = 0;; ++tries) {
    auto answer = send();
    if (tries == 30 || !answer || answer->status != 503 || !answer->has_header("Retry-After")) return answer;
    ++busyRetries;
    std::this_thread::sleep_for(std::chrono::seconds(std::max(1, std::atoi(answer->get_header_value("Retry-After").c_str()))));
  }
}

struct Listing {
  int status = 0;
  double firstPageMillis = 0;
  double allMillis = 0;
  int pages = 0;
  size_t records = 0;
};

// The settings program's listing; the first page's time and the whole.
Listing listExchange(int port, const std::string& token) {
  Listing listing;
  auto http = client(port, token);
  nlohmann::json request = {{"recordType", "MainCodeTables"},
                            {"sortBy", {{"key", "DownloadTimes"}, {"ascending", false}}},
                            {"limit", 200},
                            {"desiredKeys", {"Description", "Name", "DownloadTimes", "UploadUserName", "RowCount"}}};
  const auto start = Clock::now();
  for (;;) {
    auto answer = retried([&] { return http.Post("/v1/public/query", request.dump(), "application/json"); });
    listing.status = answer ? answer->status : 0;
    if (listing.pages == 0) listing.firstPageMillis = millisSince(start);
    if (!answer || answer->status != 200) break;
    ++listing.pages;
    auto body = nlohmann::json::parse(answer->body);
    listing.records += body["records"].size();
    if (!body.contains("cursor")) break;
    request["cursor"] = body["cursor"];
  }
  listing.allMillis = millisSince(start);
  return listing;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  int records = 381, uploads = 16, uploadMib = 64, listers = 32;
  std::string largeKey = "Junk";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--records") records = std::atoi(argv[i + 1]);
    else if (arg == "--large-key") largeKey = argv[i + 1];
    else if (arg == "--uploads") uploads = std::atoi(argv[i + 1]);
    else if (arg == "--upload-mib") uploadMib = std::atoi(argv[i + 1]);
    else if (arg == "--listers") listers = std::atoi(argv[i + 1]);
  }
  testing::ScratchDir dir;
  testing::PostgresCluster cluster(std::vector<std::string>{});
  // Room for all the uploads at once, and public records as large as any
  // record (as databases of older servers hold them) from one account: the
  // figures are of the database's work, not of the quotas.
  testing::initCloudDatabase(cluster, {"--max-pending-bytes", std::to_string(int64_t{4} << 30), "--max-stored-bytes",
                                       std::to_string(int64_t{8} << 30), "--max-public-record-bytes",
                                       std::to_string(1 << 20), "--max-public-records", "1000000",
                                       "--max-public-records-per-day", "1000000"});
  testing::CloudServerProcess server(cluster, dir.file("server.log"));
  const std::string attacker = testing::addCloudUser(cluster, server.url(), "attacker", std::nullopt, dir.path().string()).token;
  const std::string other = testing::addCloudUser(cluster, server.url(), "other", std::nullopt, dir.path().string()).token;
  const std::string lister = testing::addCloudUser(cluster, server.url(), "lister", std::nullopt, dir.path().string()).token;
  const int postmaster = cluster.postmasterPid();
  const int port = server.port();
  std::printf("server %s; %d records with 1 MiB in %s; %d uploads of %d MiB; %d listers\n",
              testing::cloudServerProgram().c_str(), records, largeKey.c_str(), uploads, uploadMib, listers);

  // The records: the exchange's keys, and about 1 MiB of fields in all.
  {
    const auto start = Clock::now();
    std::atomic<int> next{0}, failed{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
      writers.emplace_back([&] {
        auto http = client(port, attacker);
        for (int i = next++; i < records; i = next++) {
          nlohmann::json fields = {{"Name", "表 " + std::to_string(i)}, {"Description", "一张表"}, {"DownloadTimes", 1000 + i},
                                   {"UploadUserName", "attacker"}, {"RowCount", i}};
          fields[largeKey] = noiseText((1 << 20) - 400, static_cast<uint32_t>(i));
          nlohmann::json body = {{"policy", "allKeys"},
                                 {"record", {{"recordType", "MainCodeTables"}, {"recordName", "big-" + std::to_string(i)},
                                             {"fields", fields}}}};
          auto answer = retried([&] { return http.Post("/v1/public/save", body.dump(), "application/json"); });
          if (!answer || answer->status != 200) {
            if (failed++ == 0) std::printf("a save failed: %s\n", answer ? answer->body.c_str() : "no answer");
          }
        }
      });
    }
    for (auto& thread : writers) thread.join();
    std::printf("saved %d records in %.1f s (%d failed, %d sent again after a busy answer)\n", records,
                millisSince(start) / 1000, failed.load(), busyRetries.load());
    busyRetries = 0;
  }

  {
    PgSampler sampler(postmaster);
    for (int run = 0; run < 3; ++run) {
      const Listing alone = listExchange(port, lister);
      std::printf("listing alone, run %d: status %d, first page %.0f ms, all %d pages (%zu records) %.0f ms\n", run + 1,
                  alone.status, alone.firstPageMillis, alone.pages, alone.records, alone.allMillis);
    }
    std::vector<Listing> results(listers);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int i = 0; i < listers; ++i) threads.emplace_back([&, i] { results[i] = listExchange(port, lister); });
    for (auto& thread : threads) thread.join();
    const double wall = millisSince(start);
    std::vector<double> first, all;
    int ok = 0;
    for (const Listing& r : results) {
      first.push_back(r.firstPageMillis);
      all.push_back(r.allMillis);
      ok += r.status == 200;
    }
    std::printf("%d listings at once (%d requests sent again after a busy answer): %d ok; first page p50 %.0f ms, max %.0f ms; whole listing p50 %.0f ms, max %.0f ms; "
                "%.1f s in all\n",
                listers, busyRetries.load(), ok, percentile(first, 0.5), percentile(first, 1.0), percentile(all, 0.5), percentile(all, 1.0),
                wall / 1000);
    printMemory("listings:", sampler.stop(), testing::processStatusKb(server.pid(), "VmHWM:"));
  }

  {
    std::vector<std::string> blobs;
    for (int i = 0; i < uploads; ++i) blobs.push_back(noiseText(static_cast<size_t>(uploadMib) << 20, 1000 + i));
    std::atomic<bool> uploading{true};
    std::vector<double> saveMillis;
    int saveErrors = 0;
    std::thread saver([&] {
      auto http = client(port, other);
      for (int n = 0; uploading; ++n) {
        nlohmann::json body = {{"policy", "allKeys"},
                               {"record", {{"recordType", "Backups"}, {"recordName", "small-" + std::to_string(n % 20)},
                                           {"fields", {{"Comment", "run " + std::to_string(n)}, {"N", n}}}}}};
        const auto start = Clock::now();
        auto answer = http.Post("/v1/private/save", body.dump(), "application/json");
        saveMillis.push_back(millisSince(start));
        if (!answer || answer->status != 200) ++saveErrors;
      }
    });
    PgSampler sampler(postmaster);
    std::vector<int> statuses(uploads);
    std::vector<double> uploadMillis(uploads);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int i = 0; i < uploads; ++i) {
      threads.emplace_back([&, i] {
        const auto begun = Clock::now();
        auto answer = client(port, attacker)
                          .Put("/v1/private/assets/" + sha256Hex(blobs[i]), blobs[i], "application/octet-stream");
        statuses[i] = answer ? answer->status : 0;
        uploadMillis[i] = millisSince(begun);
      });
    }
    for (auto& thread : threads) thread.join();
    const double wall = millisSince(start);
    uploading = false;
    saver.join();
    const testing::ProcessFamilyMemory peak = sampler.stop();
    std::printf("%d uploads of %d MiB at once: statuses", uploads, uploadMib);
    for (int s : statuses) std::printf(" %d", s);
    std::printf("; p50 %.1f s, max %.1f s, %.1f s in all\n", percentile(uploadMillis, 0.5) / 1000,
                percentile(uploadMillis, 1.0) / 1000, wall / 1000);
    std::printf("another account's saves meanwhile: %zu, %d failed (%.1f %% ok); p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                saveMillis.size(), saveErrors,
                saveMillis.empty() ? 0 : 100.0 * static_cast<double>(saveMillis.size() - saveErrors) / saveMillis.size(),
                percentile(saveMillis, 0.5), percentile(saveMillis, 0.99), percentile(saveMillis, 1.0));
    printMemory("uploads:", peak, testing::processStatusKb(server.pid(), "VmHWM:"));
  }
  return 0;
}
