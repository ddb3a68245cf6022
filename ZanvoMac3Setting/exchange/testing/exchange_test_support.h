// Fixtures of the exchange tests: the settings program's fixture with an
// embedded public store that several users share (each with a container of
// its own on one folder), a moderator flag of the test's own, a recording
// progress sheet, a database wrapper that counts operations and finished
// saves, and shared records made straight in the store.
#ifndef ZANVO_ZANVOMAC3SETTING_EXCHANGE_TESTING_EXCHANGE_TEST_SUPPORT_H_
#define ZANVO_ZANVOMAC3SETTING_EXCHANGE_TESTING_EXCHANGE_TEST_SUPPORT_H_

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZanvoMac3Setting/cloudui/sheet_ref.h"
#include "ZanvoMac3Setting/exchange/exchange_services.h"
#include "ZanvoMac3Setting/exchange/zv_record.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "cloud/cloud_container.h"
#include "cloud/testing/blocking.h"
#include "tables/tables_test_support.h"

namespace zanvo::setting::testing {

inline const std::string kAlice = "_a11ce000000000000000000000000001";
inline const std::string kBob = "_b0b00000000000000000000000000002";
inline const std::string kModerator = kDefaultModeratorIds[0];

// Passes every operation on; counts them by name ("save", "fetch",
// "fetchFields", "query", "remove"), and counts the answers that came back
// (after the answer ran); keeps the queries asked.
class CountingDatabase : public CloudDatabase {
 public:
  explicit CountingDatabase(CloudDatabase& inner) : inner_(inner) {}

  size_t count(const std::string& operation) const { return read(counts_, operation); }
  size_t answered(const std::string& operation) const { return read(answers_, operation); }
  // The record types of the queries, in order.
  std::vector<std::string> queriedTypes() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> types;
    for (const CloudQuery& query : queries_) types.push_back(query.recordType);
    return types;
  }
  std::vector<CloudQuery> queries() const {
    std::lock_guard lock(mu_);
    return queries_;
  }

  CloudScope scope() const override { return inner_.scope(); }
  void save(CloudRecord record, SavePolicy policy, Progress progress, RecordDone done) override {
    note(counts_, "save");
    inner_.save(std::move(record), policy, std::move(progress), answer("save", std::move(done)));
  }
  void fetch(std::string recordName, Progress progress, RecordDone done) override {
    note(counts_, "fetch");
    inner_.fetch(std::move(recordName), std::move(progress), answer("fetch", std::move(done)));
  }
  void fetchFields(std::string recordName, std::vector<std::string> keys, RecordDone done) override {
    note(counts_, "fetchFields");
    inner_.fetchFields(std::move(recordName), std::move(keys), answer("fetchFields", std::move(done)));
  }
  void query(CloudQuery query, QueryDone done) override {
    note(counts_, "query");
    {
      std::lock_guard lock(mu_);
      queries_.push_back(query);
    }
    inner_.query(std::move(query), answer("query", std::move(done)));
  }
  void remove(std::string recordName, Done done) override {
    note(counts_, "remove");
    inner_.remove(std::move(recordName), answer("remove", std::move(done)));
  }

 private:
  using Counts = std::map<std::string, size_t>;

  template <typename Result>
  std::function<void(Result)> answer(const std::string& operation, std::function<void(Result)> done) {
    return [this, operation, done = std::move(done)](Result result) {
      if (done) done(std::move(result));
      note(answers_, operation);
    };
  }
  void note(Counts& counts, const std::string& operation) {
    std::lock_guard lock(mu_);
    ++counts[operation];
  }
  size_t read(const Counts& counts, const std::string& operation) const {
    std::lock_guard lock(mu_);
    auto it = counts.find(operation);
    return it == counts.end() ? 0 : it->second;
  }

  CloudDatabase& inner_;
  mutable std::mutex mu_;
  Counts counts_;
  Counts answers_;
  std::vector<CloudQuery> queries_;
};

// One user of the shared embedded store.
class ExchangeUser {
 public:
  ExchangeUser(const std::string& folder, const std::string& user, const CloudRules& rules = {})
      : container(CloudContainer::openLocal(folder, rules, user)), database(container->publicDatabase()) {}
  // The store first: it waits for operations whose answers pass `database`.
  ~ExchangeUser() { container.reset(); }

  std::unique_ptr<CloudContainer> container;
  CountingDatabase database;
};

// The texts and counters of a shared record, as the upload sheet makes it.
struct SharedFile {
  std::string name;
  std::string nickName;
  std::string des = "说明";
  int64_t downloads = 0;
  std::optional<int64_t> rowCount = std::nullopt;
  std::optional<std::string> data = std::nullopt;  // the file's bytes; none: no Data
};

class ExchangeWorld : public SettingFixture {
 public:
  using Clock = std::chrono::steady_clock;

  ExchangeWorld() : alice(storeFolder(), kAlice) {}

  std::string storeFolder() const { return dir.file("exchange-store"); }

  // Runs main-queue jobs as other threads post them until `done`; fails the
  // test when nothing comes for a long while.
  bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    queue.runPending();
    while (!done()) {
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "no answer in time";
        return false;
      }
      queue.waitForPosted(std::chrono::milliseconds(200));
    }
    return true;
  }

  // The services of a model run by the user of `container`, through
  // `database`; the word-list import runs inline.
  ExchangeServices servicesOf(CloudContainer& container, CloudDatabase& database, ModeratorFlag& flag) {
    return ExchangeServices{config,
                            dialogs,
                            queue,
                            database,
                            tables,
                            flag,
                            [&container](ExchangeServices::AccountInfoDone done) {
                              container.fetchAccountInfo(std::move(done));
                            },
                            [] { return true; },
                            [](std::function<void()> job) { job(); }};
  }
  ExchangeServices services(ExchangeUser& user) { return servicesOf(*user.container, user.database, moderator); }
  SheetRef::Resolve sheetResolver() {
    return [this]() -> tables::ProgressSheet* { return &sheet; };
  }

  // A record of `type` saved by `user` straight into the store.
  CloudRecord share(ExchangeUser& user, const std::string& type, const SharedFile& file) {
    CloudRecord record(type, CloudRecord::newRecordName());
    record.set(zv_fields::kName, file.name);
    record.set(zv_fields::kUploadUserName, file.nickName);
    record.set(zv_fields::kDescription, file.des);
    record.set(zv_fields::kDownloadTimes, file.downloads);
    record.set(zv_fields::kVoteUpTimes, int64_t{0});
    record.set(zv_fields::kVoteDownTimes, int64_t{0});
    if (file.rowCount) record.set(zv_fields::kRowCount, *file.rowCount);
    if (file.data) {
      const std::string path = dir.file("upload-" + record.recordName());
      zanvo::testing::writeFile(path, *file.data);
      record.set(zv_fields::kData, CloudAsset::fromFile(path));
    }
    auto saved = zanvo::testing::saveNow(user.database, record);
    EXPECT_TRUE(saved) << saved.error().describe();
    return saved ? saved.value() : record;
  }

  CloudRecord stored(const std::string& recordName) {
    auto fetched = zanvo::testing::fetchNow(alice.database, recordName);
    EXPECT_TRUE(fetched) << fetched.error().describe();
    return fetched ? fetched.value() : CloudRecord();
  }
  int64_t storedDownloads(const std::string& recordName) {
    return stored(recordName).getInteger(zv_fields::kDownloadTimes).value_or(-1);
  }

  // Every file below the document folder: relative path -> bytes.
  std::map<std::string, std::string> documents() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(documentFolder())) {
      if (entry.is_regular_file()) {
        out[std::filesystem::relative(entry.path(), documentFolder()).string()] =
            zanvo::testing::readFile(entry.path());
      }
    }
    return out;
  }

  ModeratorFlag moderator;
  tables::testing::FakeSheet sheet;
  ExchangeUser alice;
};

}  // namespace zanvo::setting::testing

#endif  // ZANVO_ZANVOMAC3SETTING_EXCHANGE_TESTING_EXCHANGE_TEST_SUPPORT_H_
