#include "cloud/local_cloud_database.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "cloud/cloud_container.h"
#include "cloud/crypto.h"
#include "cloud/local_store.h"
#include "cloud/testing/assertions.h"
#include "cloud/testing/blocking.h"
#include "cloud/testing/store_helper_content.h"
#include "engine/testing/child_process.h"
#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

std::set<std::string> filesBelow(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) names.insert(it->path().filename().string());
  return names;
}

TEST(LocalCloudDatabaseTest, AProcessKilledMidSaveLeavesEveryRecordWholeOldOrNew) {
  ScratchDir dir;
  const std::string store = dir.file("store");
  constexpr int kRecords = 4;
  std::map<int, int64_t> acked;
  // Killed from outside right after it said it was saving, then dying at
  // each point of a save where a crash could leave something behind.
  const std::vector<std::string> points = {"", "staged", "written", "committed", ""};
  for (size_t round = 0; round < points.size(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + " " + points[round]);
    {
      std::vector<std::string> args = {store, dir.path().string(), std::to_string(kRecords)};
      if (!points[round].empty()) args.push_back(points[round]);
      testing::ChildProcess helper(ZANVO_CLOUD_STORE_HELPER, args);
      int seen = 0;
      for (;;) {
        auto line = helper.readLine();
        if (!line) {
          ASSERT_FALSE(points[round].empty()) << "the helper stopped";
          break;  // it died at its kill point
        }
        std::istringstream words(*line);
        std::string what;
        int i = 0;
        int64_t gen = 0;
        words >> what >> i >> gen;
        if (what == "acked") {
          acked[i] = gen;
          ++seen;
        } else if (what == "saving" && points[round].empty() && seen >= 6 + 5 * static_cast<int>(round)) {
          break;
        }
      }
      const int status = helper.kill();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    // Opening the store sweeps what the killed process left behind.
    LocalCloudDatabase::Options options;
    options.folder = store;
    auto db = LocalCloudDatabase::open(options);
    ASSERT_OK(db);
    std::set<std::string> linked;
    for (int i = 0; i < kRecords; ++i) {
      auto record = testing::fetchNow(**db, "rec-" + std::to_string(i));
      if (!acked.contains(i) && !record && record.error().code == CloudErrorCode::NotFound) continue;
      ASSERT_OK(record);
      const int64_t gen = *record->getInteger("Gen");
      EXPECT_GE(gen, acked[i]) << "an acknowledged save was lost";
      EXPECT_LE(gen, acked[i] + 1);
      EXPECT_EQ(record->getString("Text"), std::to_string(gen)) << "a record is half old, half new";
      EXPECT_EQ(testing::readFile(record->getAsset("Data")->path), testing::storeHelperContent(i, gen));
      linked.insert(record->getAsset("Data")->id);
    }
    std::set<std::string> onDisk = filesBelow(store + "/assets");
    EXPECT_EQ(onDisk, linked) << "files no record links were kept, or linked ones lost";
  }
}

TEST(LocalCloudDatabaseTest, SettingUpSweepsFilesThatNoRecordLinks) {
  ScratchDir dir;
  const std::string store = dir.file("store");
  {
    auto container = CloudContainer::openLocal(store);
    testing::writeFile(dir.file("kept"), "kept");
    CloudRecord record("Backups", "R");
    record.set("Config", CloudAsset::fromFile(dir.file("kept")));
    ASSERT_OK(testing::saveNow(container->privateDatabase(), record));
  }
  // A placed file whose save never committed, and a staging file of a
  // process that is gone.
  const std::string orphan = sha256Hex("orphan");
  fs::create_directories(store + "/assets/" + orphan.substr(0, 2));
  testing::writeFile(store + "/assets/" + orphan.substr(0, 2) + "/" + orphan, "orphan");
  pid_t gone = 0;
  {
    testing::ChildProcess child("/bin/true", {});
    gone = child.pid();
    child.wait();
  }
  testing::writeFile(store + "/assets/tmp/" + std::to_string(gone) + "-0-abcd", "half");
  testing::writeFile(store + "/assets/tmp/" + std::to_string(::getpid()) + "-0-abcd", "ours, still writing");

  auto container = CloudContainer::openLocal(store);
  ASSERT_TRUE(container->isUsable());
  EXPECT_EQ(filesBelow(store + "/assets"),
            (std::set<std::string>{sha256Hex("kept"), std::to_string(::getpid()) + "-0-abcd"}));
}

// The ways a store's database file is found damaged: not a database at all,
// and a page in the middle overwritten.
TEST(LocalCloudDatabaseTest, ADamagedDatabaseIsReportedKeptAsideAndAFreshStoreWorks) {
  struct Case {
    const char* what;
    std::function<void(const std::string& db)> damage;
  } cases[] = {
      {"garbage", [](const std::string& db) { testing::writeFile(db, std::string(8192, '\x5a')); }},
      {"a page overwritten",
       [](const std::string& db) {
         std::string bytes = testing::readFile(db);
         ASSERT_GT(bytes.size(), 3u * 4096);
         std::fill(bytes.begin() + 4096, bytes.begin() + 3 * 4096, '\xff');
         testing::writeFile(db, bytes);
       }},
  };
  const auto now = std::chrono::system_clock::from_time_t(1700000000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string store = dir.file("store");
    {
      auto container = CloudContainer::openLocal(store);
      testing::writeFile(dir.file("kept"), "kept");
      for (int i = 0; i < 40; ++i) {
        CloudRecord record("Backups", "R" + std::to_string(i));
        record.set("Comment", std::string(300, 'c'));
        record.set("Config", CloudAsset::fromFile(dir.file("kept")));
        ASSERT_OK(testing::saveNow(container->privateDatabase(), record));
      }
    }
    c.damage(store + "/cloud.db");

    auto damaged = CloudContainer::openLocal(store);
    ASSERT_FALSE(damaged->isUsable());
    EXPECT_TRUE(damaged->storeDamaged());
    EXPECT_EQ(damaged->problem()->code, CloudErrorCode::StoreDamaged);
    EXPECT_EQ(damaged->localFolder(), store);
    EXPECT_EQ(filesBelow(store + "/assets").count(sha256Hex("kept")), 1u) << "nothing is swept";

    auto kept = setAsideDamagedStore(store, now);
    ASSERT_OK(kept);
    EXPECT_TRUE(kept->starts_with("cloud.db.damaged-")) << *kept;
    EXPECT_EQ(kept->size(), std::string("cloud.db.damaged-20231114-221320").size()) << *kept;
    EXPECT_FALSE(fs::exists(store + "/cloud.db"));
    const std::string suffix = kept->substr(std::string("cloud.db").size());
    EXPECT_EQ(filesBelow(store + "/assets" + suffix).count(sha256Hex("kept")), 1u) << "the assets go with it";

    auto fresh = CloudContainer::openLocal(store);
    ASSERT_TRUE(fresh->isUsable());
    CloudQuery query;
    query.recordType = "Backups";
    auto listed = testing::queryNow(fresh->privateDatabase(), query);
    ASSERT_OK(listed);
    EXPECT_TRUE(listed->records.empty());
    CloudRecord record("Backups", "new");
    record.set("Config", CloudAsset::fromFile(dir.file("kept")));
    ASSERT_OK(testing::saveNow(fresh->privateDatabase(), record));
    fresh.reset();

    // Damaged again within the same second: the kept file is never replaced.
    c.damage(store + "/cloud.db");
    auto again = setAsideDamagedStore(store, now);
    ASSERT_OK(again);
    EXPECT_EQ(*again, *kept + "-2");
    EXPECT_TRUE(fs::exists(store + "/" + *kept));
    EXPECT_TRUE(fs::exists(store + "/" + *again));
  }
}

TEST(LocalCloudDatabaseTest, ADamagedAssetIsReportedAndMendedByTheNextSaveOfItsContents) {
  ScratchDir dir;
  auto container = CloudContainer::openLocal(dir.file("store"));
  CloudDatabase& db = container->privateDatabase();
  testing::writeFile(dir.file("table.txt"), "字\tzi\n");
  CloudRecord record("Backups", "R");
  record.set("CodeTable", CloudAsset::fromFile(dir.file("table.txt")));
  ASSERT_OK(testing::saveNow(db, record));
  auto fetched = testing::fetchNow(db, "R");
  ASSERT_OK(fetched);
  const std::string path = fetched->getAsset("CodeTable")->path;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0222, 0u) << "store files are read-only";

  ::chmod(path.c_str(), 0644);
  testing::writeFile(path, "字\tzz\n");
  auto damaged = testing::fetchNow(db, "R");
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().code, CloudErrorCode::AssetUnavailable);

  CloudRecord again("Backups", "S");
  again.set("CodeTable", CloudAsset::fromFile(dir.file("table.txt")));
  ASSERT_OK(testing::saveNow(db, again));
  auto mended = testing::fetchNow(db, "R");
  ASSERT_OK(mended);
  EXPECT_EQ(testing::readFile(mended->getAsset("CodeTable")->path), "字\tzi\n");
}

TEST(LocalCloudDatabaseTest, AFileThatCannotBeReadSavesNothing) {
  ScratchDir dir;
  auto container = CloudContainer::openLocal(dir.file("store"));
  CloudRecord record("Backups", "R");
  record.set("Comment", std::string("x"));
  record.set("CodeTable", CloudAsset::fromFile(dir.file("missing.txt")));
  auto saved = testing::saveNow(container->privateDatabase(), record);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, CloudErrorCode::AssetUnavailable);
  EXPECT_NE(saved.error().message.find("missing.txt"), std::string::npos);
  EXPECT_EQ(testing::fetchNow(container->privateDatabase(), "R").error().code, CloudErrorCode::NotFound);
}

// A download answers, then raises the record's counter from its callback:
// closing the store meanwhile runs such follow-ups too. A chain of them is
// still going when the store closes.
TEST(LocalCloudDatabaseTest, ClosingRunsTheOperationsThatAnswersStart) {
  ScratchDir dir;
  constexpr int kChain = 20;
  std::atomic<int> answered{0};
  std::function<void(int)> raise;  // outlives the store
  {
    auto container = CloudContainer::openLocal(dir.file("store"));
    CloudDatabase& db = container->publicDatabase();
    raise = [&](int times) {
      CloudRecord record("KeyboardMaps", "R");
      record.set("DownloadTimes", int64_t{times});
      db.save(std::move(record), SavePolicy::AllKeys, {}, [&, times](CloudResult<CloudRecord> saved) {
        if (!saved) return;
        ++answered;
        if (times < kChain) raise(times + 1);
      });
    };
    raise(1);
  }
  EXPECT_EQ(answered, kChain);
  auto reopened = CloudContainer::openLocal(dir.file("store"));
  auto stored = testing::fetchNow(reopened->publicDatabase(), "R");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->getInteger("DownloadTimes"), kChain);
}

}  // namespace
}  // namespace zanvo
