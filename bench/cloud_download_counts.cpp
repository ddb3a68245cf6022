/*
 * Measures whether a server keeps download counts right when many accounts download the same
 * tables at the same moment. Preparation creates the accounts, uploads the tables and leaves
 * tokens and table names in file-wide variables, which the run then only reads, so it must finish
 * first. In each round one thread per account lists the tables, waits until the others have listed
 * too, and then fetches each table, checks its file and saves the listed count plus one. Because
 * the accounts start from the same listing, their saves carry the same number: with 5 accounts and
 * a count of 0 each one writes 1, and only a server that counts accounts rather than storing the
 * number ends at 5.
 */
#include "bench/cloud_download_counts.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <latch>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/cloud_bench_client.h"
#include "cloud/crypto.h"
#include "cloud/testing/cloud_server_process.h"

namespace zanvo::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kType = "MainCodeTables";
// Bounds the run even if stop is never set.
constexpr int kMostRounds = 20;

// Written by the preparation and read without a lock by the threads of a round, so the two must
// not overlap.
std::string sharerToken;
std::vector<std::string> downloaderTokens;
std::vector<std::string> tableNames;

// The download count of each table as `token`'s listing shows it; empty
// when the listing fails.
std::map<std::string, int64_t> listedCounts(httplib::Client& http) {
  // Asks for the two needed fields only, and for at most 200 records, which also limits how many
  // shared tables a run can check.
  const nlohmann::json query = {{"recordType", kType},
                                {"sortBy", {{"key", "DownloadTimes"}, {"ascending", false}}},
                                {"limit", 200},
                                {"shortTexts", true},
                                {"desiredKeys", {"Name", "DownloadTimes"}}};
  auto answer = http.Post("/v1/public/query", query.dump(), "application/json");
  std::map<std::string, int64_t> counts;
  if (!answer || answer->status != 200) return counts;
  // Parsing without exceptions yields a discarded value for a broken body. Nothing may throw here,
  // because the caller runs in a thread that others are waiting for.
  const auto page = nlohmann::json::parse(answer->body, nullptr, false);
  if (page.is_discarded() || !page.contains("records") || !page["records"].is_array()) return counts;
  for (const auto& record : page["records"]) {
    const auto name = record.find("recordName");
    const auto fields = record.find("fields");
    // A record without a usable name or count is left out rather than read as zero, so it shows up
    // later as a table not listed.
    if (name == record.end() || !name->is_string() || fields == record.end() || !fields->is_object()) continue;
    const auto count = fields->find("DownloadTimes");
    if (count != fields->end() && count->is_number_integer()) counts[name->get<std::string>()] = count->get<int64_t>();
  }
  return counts;
}

// One download as the settings program makes it; false when any step fails.
bool download(httplib::Client& http, const std::string& name, int64_t listed) {
  // The order is that of a real download: the record names the file, the file is fetched and
  // checked, and only then is the count raised. A failure on the way leaves the count untouched.
  auto fetched = http.Post("/v1/public/fetch", nlohmann::json{{"recordName", name}}.dump(), "application/json");
  if (!fetched || fetched->status != 200) return false;
  const auto answer = nlohmann::json::parse(fetched->body, nullptr, false);
  // A missing path gives null, which the object test below turns into a failed download.
  const auto data = answer.is_discarded() ? nlohmann::json() : answer.value("/record/fields/Data"_json_pointer, nlohmann::json());
  if (!data.is_object() || !data.contains("asset") || !data["asset"].is_string()) return false;
  const std::string id = data["asset"].get<std::string>();
  auto bytes = http.Get("/v1/public/assets/" + id + "?recordName=" + name + "&key=Data");
  // A file's id is the SHA-256 of its bytes, so hashing the body shows that the whole, right file
  // arrived, not merely a 200.
  if (!bytes || bytes->status != 200 || sha256Hex(bytes->body) != id) return false;
  // The new count comes from the listing, not from the record fetched a moment ago, so accounts
  // that listed together send the same number. Naming DownloadTimes as the sole changed key keeps
  // the other fields out of the save.
  const nlohmann::json save = {
      {"policy", "changedKeys"},
      {"record", {{"recordType", kType}, {"recordName", name}, {"fields", {{"DownloadTimes", listed + 1}}}}},
      {"changedKeys", {"DownloadTimes"}}};
  auto saved = http.Post("/v1/public/save", save.dump(), "application/json");
  return saved && saved->status == 200;
}

std::string countsText(const std::map<std::string, int64_t>& counts) {
  // A listing of another size is reported as such, since a range over it would hide the missing
  // tables.
  if (counts.size() != tableNames.size())
    return std::to_string(counts.size()) + " of " + std::to_string(tableNames.size()) + " tables listed";
  int64_t least = INT64_MAX, most = INT64_MIN;
  for (const auto& [name, count] : counts) {
    least = std::min(least, count);
    most = std::max(most, count);
  }
  // Equal extremes mean the tables agree: counts of 5, 5 and 5 give "5 each", while 4, 5 and 5
  // give "4-5".
  return least == most ? std::to_string(least) + " each" : std::to_string(least) + "-" + std::to_string(most);
}

// Expects ascending values and takes the one at p times the size, clamped to the last: of 200
// values, 0.5 picks index 100, and 1.0 would pick 200 and is brought down to 199, the maximum.
double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

}  // namespace

void prepareSharedDownloads(int port, const testing::PostgresCluster& cluster, const std::string& folder, int accounts,
                            int tables) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  // Keeps the account names of one preparation apart from those of another in the same cluster.
  const std::string suffix = "-" + randomHex(4);
  sharerToken = testing::addCloudUser(cluster, url, "counted-sharer" + suffix, std::nullopt, folder).token;
  downloaderTokens.clear();
  for (int a = 0; a < accounts; ++a)
    downloaderTokens.push_back(
        testing::addCloudUser(cluster, url, "downloader" + std::to_string(a) + suffix, std::nullopt, folder).token);
  tableNames.clear();
  httplib::Client http = accountClient(port, sharerToken);
  int stored = 0;
  for (int t = 0; t < tables; ++t) {
    // The number at the front makes each file distinct even where the filler letter repeats:
    // tables 0 and 26 both use 'a', yet get different ids.
    const std::string bytes = "表" + std::to_string(t) + "\t" + std::string(4000, 'a' + t % 26) + "\n";
    const std::string id = sha256Hex(bytes);
    auto put = http.Put("/v1/public/assets/" + id, bytes, "application/octet-stream");
    const std::string name = "counted-" + std::to_string(t);
    const nlohmann::json save = {
        {"policy", "allKeys"},
        {"record", {{"recordType", kType}, {"recordName", name},
                    {"fields", {{"Name", "表 " + std::to_string(t)}, {"UploadUserName", "分享者"}, {"DownloadTimes", 0},
                                {"Data", {{"asset", id}, {"size", bytes.size()}}}}}}}};
    // The record refers to the file by id, so it is saved only once the file is stored. A table
    // that fails either step is missing from the names and is not asked for in the rounds.
    if (!put || put->status != 200) continue;
    auto saved = http.Post("/v1/public/save", save.dump(), "application/json");
    if (saved && saved->status == 200) {
      tableNames.push_back(name);
      ++stored;
    }
  }
  std::printf("  %d of %d tables shared, %zu downloading accounts\n", stored, tables, downloaderTokens.size());
}

std::string sharedDownloads(int port, const std::atomic<bool>& stop) {
  const int accounts = static_cast<int>(downloaderTokens.size());
  std::vector<double> millis;
  std::mutex mu;
  int failed = 0, rounds = 0;
  std::string afterFirst;
  // Stop is looked at between rounds only; a round once begun runs to its end, so that each
  // account has had its turn at each table.
  for (; !stop && rounds < kMostRounds; ++rounds) {
    // A latch can be used once, so each round needs its own. It waits for exactly one arrival per
    // account, which is why a failed listing returns an empty map instead of leaving the thread
    // early.
    std::latch listed(accounts);
    std::vector<std::thread> threads;
    for (int a = 0; a < accounts; ++a) {
      threads.emplace_back([&, a] {
        httplib::Client http = accountClient(port, downloaderTokens[static_cast<size_t>(a)]);
        const auto counts = listedCounts(http);
        listed.arrive_and_wait();  // every account holds the same listing
        std::vector<double> mine;
        int lost = 0;
        for (const std::string& name : tableNames) {
          auto it = counts.find(name);
          const auto start = Clock::now();
          // A table absent from this account's listing counts as a failed download, as there is no
          // count to raise.
          if (it == counts.end() || !download(http, name, it->second)) ++lost;
          // Failed attempts are recorded as well, so the number of times is also the number of
          // downloads tried: 5 accounts, 3 tables and 2 rounds give 30.
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        // Results are merged after the account's last download, so waiting for the lock never
        // enters a measured time.
        std::lock_guard lock(mu);
        failed += lost;
        millis.insert(millis.end(), mine.begin(), mine.end());
      });
    }
    for (auto& thread : threads) thread.join();
    // The first round shows whether simultaneous saves were each counted; later rounds repeat the
    // same accounts, so the count at the end should still equal the number of accounts. It is read
    // after the join, when no save is under way.
    if (rounds == 0) {
      httplib::Client http = accountClient(port, sharerToken);
      afterFirst = countsText(listedCounts(http));
    }
  }
  httplib::Client http = accountClient(port, sharerToken);
  const std::string atEnd = countsText(listedCounts(http));
  std::sort(millis.begin(), millis.end());
  char line[400];
  std::snprintf(line, sizeof line,
                "%d rounds of %d accounts x %zu tables at once: %d of %zu downloads failed; counts after the first "
                "round %s, after the last %s (%d expected); a download (record, file, count) p50 %.0f ms, p99 %.0f "
                "ms, max %.0f ms",
                rounds, accounts, tableNames.size(), failed, millis.size(), afterFirst.c_str(), atEnd.c_str(), accounts,
                percentile(millis, 0.5), percentile(millis, 0.99), percentile(millis, 1.0));
  return line;
}

}  // namespace zanvo::bench
