// Downloads of one public record by many accounts at once, made as the
// settings program makes them: each lists the record, fetches it with its
// file, then saves DownloadTimes alone as the count it listed plus one. The
// server counts each account's download once, whatever number it sent.
#include <gtest/gtest.h>

#include <barrier>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cloud/cloud_container.h"
#include "cloud/testing/assertions.h"
#include "cloud/testing/blocking.h"
#include "cloud/testing/cloud_environment.h"

namespace zanvo {
namespace {

using testing::cloudEnvironment;
using testing::fetchNow;
using testing::queryNow;
using testing::saveNow;

constexpr int kDownloaders = 12;

// Accounts of their own, made once: the server outlives each test.
const std::vector<CloudAccount>& downloaderAccounts() {
  static const std::vector<CloudAccount> accounts = [] {
    std::vector<CloudAccount> made;
    for (int i = 0; i < kDownloaders; ++i)
      made.push_back(testing::addCloudUser(cloudEnvironment().cluster(), cloudEnvironment().server().url(),
                                           "downloader" + std::to_string(i), std::nullopt,
                                           cloudEnvironment().folder()));
    return made;
  }();
  return accounts;
}

class DownloadCountTest : public ::testing::Test {
 protected:
  std::unique_ptr<CloudContainer> open(CloudAccount account) {
    static std::atomic<int> counter{0};
    account.url = cloudEnvironment().server().url();
    return CloudContainer::openRemote(account, dir_.file("cache-" + std::to_string(counter++)));
  }

  // The download count the record's listing shows to `db`.
  static std::optional<int64_t> listed(CloudDatabase& db, const CloudRecord& record) {
    CloudQuery query;
    query.recordType = record.recordType();
    query.desiredKeys = std::vector<std::string>{"Name", "DownloadTimes"};
    auto page = queryNow(db, query);
    if (!page) return std::nullopt;
    for (const CloudRecord& row : page->records)
      if (row.recordName() == record.recordName()) return row.getInteger("DownloadTimes");
    return std::nullopt;
  }

  // What the settings program does on a download: the record with its file,
  // then the count it listed plus one, alone.
  static CloudStatus download(CloudDatabase& db, const std::string& recordName, int64_t listedCount) {
    auto fetched = fetchNow(db, recordName);
    if (!fetched) return fetched.error();
    const CloudAsset* data = fetched->getAsset("Data");
    if (!data || data->path.empty()) return CloudError(CloudErrorCode::NotFound, "the file did not come");
    CloudRecord count = *fetched;
    count.clearChangedKeys();
    count.set("DownloadTimes", listedCount + 1);
    auto saved = saveNow(db, std::move(count), SavePolicy::ChangedKeys);
    if (!saved) return saved.error();
    return {};
  }

  int64_t storedCount(const std::string& recordName) {
    auto result = cloudEnvironment().admin().exec(
        "SELECT (fields ->> 'DownloadTimes')::bigint FROM zanvo.records WHERE scope = 'public' AND name = $1",
        {PgParam(recordName)});
    return result.integer(0, 0);
  }

  testing::ScratchDir dir_;
};

TEST_F(DownloadCountTest, ManyAccountsAtOnceCountOneEachWhateverTheyListed) {
  auto alice = open(cloudEnvironment().account("alice"));
  CloudRecord shared("MainCodeTablesCounted", CloudRecord::newRecordName());
  shared.set("Name", std::string("郑码"));
  shared.set("DownloadTimes", int64_t{0});
  const std::string file = dir_.file("zheng.txt");
  testing::writeFile(file, "郑\tzz\n");
  shared.set("Data", CloudAsset::fromFile(file));
  auto created = saveNow(alice->publicDatabase(), shared);
  ASSERT_TRUE(created) << created.error().describe();

  std::vector<std::unique_ptr<CloudContainer>> users;
  for (const CloudAccount& account : downloaderAccounts()) users.push_back(open(account));
  std::vector<int64_t> listedBy(kDownloaders, -1);
  for (int i = 0; i < kDownloaders; ++i) listedBy[i] = listed(users[i]->publicDatabase(), shared).value_or(-1);
  ASSERT_EQ(listedBy, std::vector<int64_t>(kDownloaders, 0));

  // Every account downloads at once, twice, from the listing it holds.
  std::barrier start(kDownloaders);
  std::mutex mu;
  std::vector<std::string> failures;
  std::vector<std::string> tagAfterRound(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < kDownloaders; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 2; ++round) {
        start.arrive_and_wait();
        auto status = download(users[i]->publicDatabase(), shared.recordName(), listedBy[i]);
        if (!status) {
          std::lock_guard lock(mu);
          failures.push_back("account " + std::to_string(i) + ", round " + std::to_string(round) + ": " +
                             status.error().describe());
        }
        start.arrive_and_wait();  // every download of the round is done
        if (i == 0) tagAfterRound[round] = fetchNow(users[i]->publicDatabase(), shared.recordName())->changeTag();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures) << "\nthe server's log:\n"
                                << cloudEnvironment().server().log();
  EXPECT_EQ(storedCount(shared.recordName()), kDownloaders) << "one download of each account, counted once";
  EXPECT_EQ(tagAfterRound[1], tagAfterRound[0]) << "a second download of the same accounts writes nothing";

  // Bob listed it before them all: his download counts all the same.
  auto bob = open(cloudEnvironment().account("bob"));
  ASSERT_OK(download(bob->publicDatabase(), shared.recordName(), 0));
  EXPECT_EQ(storedCount(shared.recordName()), kDownloaders + 1);
  EXPECT_EQ(listed(bob->publicDatabase(), shared), kDownloaders + 1);
}

}  // namespace
}  // namespace zanvo
