// Fixtures of the backup tests: scratch data and document folders, the
// settings program's fixture with its embedded cloud store and a sheet that
// records what it is told, dispatchers that run jobs at once or when the test
// says, and a wait for answers of the store's threads.
#ifndef ZANVO_ZANVOMAC3SETTING_BACKUP_TESTING_BACKUP_TEST_SUPPORT_H_
#define ZANVO_ZANVOMAC3SETTING_BACKUP_TESTING_BACKUP_TEST_SUPPORT_H_

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "ZanvoMac3Setting/backup/backup_model.h"
#include "ZanvoMac3Setting/backup/backup_record.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "cloud/testing/blocking.h"
#include "engine/testing/sqlite_fixture.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"
#include "platform/platform_paths.h"
#include "tables/tables_test_support.h"

namespace zanvo::setting::testing {

// A data folder and a document folder below a scratch folder.
class BackupFolderFixture {
 public:
  BackupFolderFixture() {
    std::filesystem::create_directories(paths.dataFolder());
    std::filesystem::create_directories(documents());
  }

  std::string documents() const { return paths.documentsDir + "/赞沃输入法/"; }
  BackupFolders folders() const { return {paths.dataFolder(), documents()}; }
  std::string dataFile(const std::string& name) const { return paths.dataFolder() + name; }

  void writeConfig(const PlistDict& config) const {
    ASSERT_TRUE(getPlistTool()->writePlist(dataFile("config.plist"), PlistValue(config)));
  }
  void writeDocument(const std::string& name, std::string_view bytes) const {
    std::filesystem::create_directories(std::filesystem::path(documents() + name).parent_path());
    zanvo::testing::writeFile(documents() + name, bytes);
  }
  void writeData(const std::string& name, std::string_view bytes) const {
    zanvo::testing::writeFile(dataFile(name), bytes);
  }
  std::string readData(const std::string& name) const { return zanvo::testing::readFile(dataFile(name)); }

  zanvo::testing::ScratchDir dir;
  PlatformPaths paths{dir.file("data"), dir.file("Documents")};
};

// Jobs that wait until the test runs them.
class HeldJobs {
 public:
  Dispatch dispatcher() {
    return [this](std::function<void()> job) { jobs_.push_back(std::move(job)); };
  }
  size_t size() const { return jobs_.size(); }
  // Runs the held jobs (and those they add) on the calling thread.
  void runAll() {
    while (!jobs_.empty()) {
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      job();
    }
  }

 private:
  std::deque<std::function<void()>> jobs_;
};

// A CloudDatabase that passes every operation on and notes it ("save",
// "fetch", "query", "remove"); it may hand the records of a query over in
// another order with other creation dates. A query's answer may come on the
// inner store's thread after this object is gone (a listing still running
// when a test ends): it touches only state it shares.
class ObservedDatabase : public CloudDatabase {
 public:
  explicit ObservedDatabase(CloudDatabase& inner) : inner_(inner) {}

  // Record name -> creation date to report, in the order to deliver.
  void deliverAs(std::vector<std::pair<std::string, int64_t>> order) {
    std::lock_guard lock(delivery_->mu);
    delivery_->order = std::move(order);
  }
  std::vector<std::string> operations() const {
    std::lock_guard lock(mu_);
    return operations_;
  }
  size_t count(const std::string& operation) const {
    const auto all = operations();
    return static_cast<size_t>(std::count(all.begin(), all.end(), operation));
  }

  CloudScope scope() const override { return inner_.scope(); }
  void save(CloudRecord record, SavePolicy policy, Progress progress, RecordDone done) override {
    note("save");
    inner_.save(std::move(record), policy, std::move(progress), std::move(done));
  }
  void fetch(std::string recordName, Progress progress, RecordDone done) override {
    note("fetch");
    inner_.fetch(std::move(recordName), std::move(progress), std::move(done));
  }
  void fetchFields(std::string recordName, std::vector<std::string> keys, RecordDone done) override {
    note("fetchFields");
    inner_.fetchFields(std::move(recordName), std::move(keys), std::move(done));
  }
  void query(CloudQuery query, QueryDone done) override {
    note("query");
    inner_.query(std::move(query), [delivery = delivery_, done = std::move(done)](CloudResult<CloudQueryPage> page) {
      std::vector<std::pair<std::string, int64_t>> order;
      {
        std::lock_guard lock(delivery->mu);
        order = delivery->order;
      }
      if (page && !order.empty()) {
        std::vector<CloudRecord> reordered;
        for (const auto& [name, created] : order) {
          for (CloudRecord record : page->records) {
            if (record.recordName() != name) continue;
            record.setSystemFields(record.changeTag(), created, created, record.creator());
            reordered.push_back(std::move(record));
          }
        }
        page->records = std::move(reordered);
      }
      done(std::move(page));
    });
  }
  void remove(std::string recordName, Done done) override {
    note("remove");
    inner_.remove(std::move(recordName), std::move(done));
  }

 private:
  void note(const char* operation) {
    std::lock_guard lock(mu_);
    operations_.push_back(operation);
  }

  CloudDatabase& inner_;
  mutable std::mutex mu_;
  std::vector<std::string> operations_;
  struct Delivery {
    std::mutex mu;
    std::vector<std::pair<std::string, int64_t>> order;
  };
  std::shared_ptr<Delivery> delivery_ = std::make_shared<Delivery>();
};

inline CloudQuery backupsQuery() {
  CloudQuery query;
  query.recordType = backup_fields::kRecordType;
  return query;
}

inline Dispatch inlineDispatch() {
  return [](std::function<void()> job) { job(); };
}

// The settings program's fixture with a sheet and the services of a backup
// model over its embedded store.
class BackupWorld : public SettingFixture {
 public:
  using Clock = std::chrono::steady_clock;

  // Runs main-queue jobs as the store's threads post them until `done`;
  // fails the test when nothing comes for a long while.
  bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    queue.runPending();
    while (!done()) {
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "no answer from the store";
        return false;
      }
      queue.waitForPosted(std::chrono::milliseconds(200));
    }
    return true;
  }

  CloudDatabase& database() { return cloud.container().privateDatabase(); }

  void writeData(const std::string& name, std::string_view bytes) const {
    zanvo::testing::writeFile(dataFile(name), bytes);
  }
  void writeDict(const std::string& name, const PlistDict& dict) const {
    ASSERT_TRUE(getPlistTool()->writePlist(dataFile(name).string(), PlistValue(dict)));
  }

  // The store as the models see it.
  ObservedDatabase& observed() {
    if (!observed_) observed_ = std::make_unique<ObservedDatabase>(database());
    return *observed_;
  }
  // The model's services: the store seen through observed().
  BackupServices services() {
    return BackupServices{config, dialogs, queue, observed(), [] { return true; }, background, imports, prepare};
  }
  // The commands posted to the input method, "okToUse" with its flag.
  Words commandsWithFlags() const {
    Words out;
    for (const BusMessage& message : bus.posted()) {
      if (message.name != kInputMethodChannel) continue;
      std::string word = message.object;
      if (word == "okToUse") {
        auto it = message.userInfo.find("okToUse");
        word += it != message.userInfo.end() && it->second.boolean() == true ? "(true)" : "(false)";
      }
      out.push_back(word);
    }
    return out;
  }
  SheetRef::Resolve sheetResolver() {
    return [this]() -> tables::ProgressSheet* { return &sheet; };
  }

  // A backup of the folders as they are now, saved straight to the store.
  CloudRecord saveBackup(const std::string& comment, const BackupVariant& variant = BackupVariant::pane()) {
    SnapshotFolder snapshot;
    const BackupFolders folders{paths.dataFolder(), documentFolder().string() + "/"};
    auto saved = zanvo::testing::saveNow(database(), collectBackupRecord(comment, folders, variant, snapshot.path()));
    EXPECT_TRUE(saved) << saved.error().describe();
    return saved ? saved.value() : CloudRecord();
  }

  // Every file below the data and document folders: path -> bytes.
  std::map<std::string, std::string> allFiles() const {
    std::map<std::string, std::string> out;
    for (const auto& root : {std::filesystem::path(paths.dataFolder()), documentFolder()}) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) out[entry.path().string()] = zanvo::testing::readFile(entry.path());
      }
    }
    return out;
  }

  tables::testing::FakeSheet sheet;
  Dispatch background = inlineDispatch();
  Dispatch imports = inlineDispatch();
  std::function<void(RestoreTransaction&)> prepare;

 private:
  std::unique_ptr<ObservedDatabase> observed_;
};

}  // namespace zanvo::setting::testing

#endif  // ZANVO_ZANVOMAC3SETTING_BACKUP_TESTING_BACKUP_TEST_SUPPORT_H_
