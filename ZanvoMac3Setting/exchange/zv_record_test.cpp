/*
 * Tests how a listed CloudRecord becomes a ZvRecord, how a model is refreshed, how ModeratorFlag
 * learns, and how a download ends. The plain tests build their records in memory with listed().
 * The fixture's tests go through the exchange: alice shares a record, bob lists it into a model
 * and downloads through that model, and the test then reads back what is stored. A model keeps the
 * values it was listed with, so several tests depend on whether the listing came before or after a
 * change.
 */
#include "ZanvoMac3Setting/exchange/zv_record.h"

#include <future>

#include <gtest/gtest.h>

#include "ZanvoMac3Setting/exchange/testing/exchange_test_support.h"

namespace zanvo::setting {
namespace {

using testing::kAlice;
using testing::kBob;
using testing::kModerator;
using Outcome = ZvRecord::Download::Outcome;

// An empty rowCount leaves that field out of the record. An empty changed skips setSystemFields
// altogether, so the record then carries no creator either, whatever the creator argument says.
// The two times lie 1000 apart, so a model that took the earlier one would fail the date checks.
CloudRecord listed(const std::string& creator, std::optional<int64_t> rowCount, std::optional<int64_t> changed) {
  CloudRecord record("MainCodeTables", "5A9B0000-0000-4000-8000-000000000001");
  record.setStoredField(zv_fields::kName, std::string("五笔"));
  record.setStoredField(zv_fields::kDescription, std::string("说明"));
  record.setStoredField(zv_fields::kUploadUserName, std::string("小明"));
  record.setStoredField(zv_fields::kDownloadTimes, int64_t{7});
  if (rowCount) record.setStoredField(zv_fields::kRowCount, *rowCount);
  if (changed) record.setSystemFields("tag", *changed - 1000, *changed, creator);
  return record;
}

TEST(ZvRecordTest, MadeFromAListedRecord) {
  // 500000 hours are 1800000000000 ms, later than the 1700000000000 used in the cases, so a date
  // that fell back to now cannot be mistaken for one read from the record.
  const auto now = ZvRecord::Clock::time_point(std::chrono::hours(500000));
  const auto at = [](int64_t ms) { return ZvRecord::Clock::time_point(std::chrono::milliseconds(ms)); };
  // A missing RowCount must read as -1 and a stored 0 must stay 0, so the two remain
  // distinguishable. Ownership comes from either the creator being kDefaultOwner or the moderator
  // argument, and the last two cases show that the moderator argument is enough even without a
  // creator.
  const struct {
    const char* what;
    std::string creator;
    bool moderator;
    std::optional<int64_t> rowCount;
    std::optional<int64_t> changed;  // none: neither date
    int64_t wantRows;
    ZvRecord::Clock::time_point wantDate;
    bool wantMine;
  } cases[] = {
      {"another's, no RowCount", kBob, false, std::nullopt, 1700000000000, -1, at(1700000000000), false},
      {"another's, RowCount 0", kBob, false, 0, 1700000000000, 0, at(1700000000000), false},
      {"own", std::string(kDefaultOwner), false, 1200, 1700000000000, 1200, at(1700000000000), true},
      {"another's, as moderator", kBob, true, 5, 1700000000000, 5, at(1700000000000), true},
      {"no dates, no creator", "", false, 3, std::nullopt, 3, now, false},
      {"no creator, as moderator", "", true, 3, std::nullopt, 3, now, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = ZvRecord::make(listed(c.creator, c.rowCount, c.changed), c.moderator, now);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name, "五笔");
    EXPECT_EQ(model->des, "说明");
    EXPECT_EQ(model->nickName, "小明");
    EXPECT_EQ(model->downLoadNumber, 7);
    EXPECT_EQ(model->recordId, "5A9B0000-0000-4000-8000-000000000001");
    EXPECT_EQ(model->rowCount, c.wantRows);
    EXPECT_EQ(model->changeDate, c.wantDate);
    EXPECT_EQ(model->isMyRecord, c.wantMine);
    EXPECT_FALSE(model->isDeleted);
  }
}

TEST(ZvRecordTest, ForeignRecordsAreNotModelled) {
  // These four fields are required: make() returns null when one is absent or holds another type.
  // RowCount is not in the list because a record without it is still modelled.
  for (const char* key : {zv_fields::kName, zv_fields::kDescription, zv_fields::kUploadUserName,
                          zv_fields::kDownloadTimes}) {
    CloudRecord record = listed(kBob, 1, 1);
    record.remove(key);
    EXPECT_EQ(ZvRecord::make(record, false), nullptr) << "without " << key;
    // Gives the field the wrong type: text for the download count, an integer for the three text
    // fields. The std::string makes this a comparison of contents, not of pointers.
    record.set(key, key == std::string(zv_fields::kDownloadTimes) ? CloudValue(std::string("3")) : CloudValue(int64_t{3}));
    EXPECT_EQ(ZvRecord::make(record, false), nullptr) << key << " of another type";
  }
}

TEST(ZvRecordTest, RefreshKeepsOwnershipAndDeletion) {
  // Made as moderator, which is what makes bob's record count as mine. refresh() takes only the
  // record, so it must leave that answer as it was.
  auto model = ZvRecord::make(listed(kBob, 10, 1000), true);
  model->isDeleted = true;
  // The edited record has no RowCount, so the refreshed model must go from 10 to -1 and not keep
  // the old count.
  CloudRecord edited = listed(kBob, std::nullopt, 5000);
  edited.setStoredField(zv_fields::kName, std::string("新五笔"));
  model->refresh(edited);
  EXPECT_EQ(model->name, "新五笔");
  EXPECT_EQ(model->rowCount, -1);
  EXPECT_EQ(model->changeDate, ZvRecord::Clock::time_point(std::chrono::milliseconds(5000)));
  EXPECT_TRUE(model->isMyRecord);
  EXPECT_TRUE(model->isDeleted);
}

TEST(ModeratorFlagTest, SetByTheStoresListOnlyAndNeverCleared) {
  ModeratorFlag flag;
  flag.learn({kAlice, kDefaultModeratorIds, 1});
  EXPECT_FALSE(flag.isSet());
  flag.learn({kAlice, {kBob}, 1});
  EXPECT_FALSE(flag.isSet());
  flag.learn({kModerator.substr(0, 32), kDefaultModeratorIds, 1});
  EXPECT_FALSE(flag.isSet()) << "compared exactly";
  // Here the user's own id is in the list passed along with it, which is what sets the flag. The
  // empty list that follows must not take it back.
  flag.learn({kBob, {kAlice, kBob}, 1});
  EXPECT_TRUE(flag.isSet()) << "the store's list, not a built-in one";
  flag.learn({kAlice, {}, 1});
  EXPECT_TRUE(flag.isSet());
}

// Adds a second user, bob, to the shared world. Its helpers turn the asynchronous calls into
// blocking ones, so that a test reads as a plain sequence of steps.
class ZvRecordDownloadTest : public ::testing::Test, public testing::ExchangeWorld {
 protected:
  // Queries as the given user and models the record with that name, without moderator rights. When
  // the name is not listed the test is marked failed and null is returned, so callers assert on
  // the result before using it.
  std::shared_ptr<ZvRecord> listedAs(testing::ExchangeUser& user, const std::string& recordName) {
    CloudQuery query;
    query.recordType = "KeyboardMaps";
    auto page = zanvo::testing::queryNow(user.database, query);
    EXPECT_TRUE(page);
    for (const CloudRecord& record : page->records) {
      if (record.recordName() == recordName) return ZvRecord::make(record, false);
    }
    ADD_FAILURE() << "not listed";
    return nullptr;
  }
  // Blocks until the completion callback has run. The callback holds references to the local
  // promise and bytes, which stay alive because this function waits for the result.
  ZvRecord::Download download(const ZvRecord& model, std::vector<double>* fractions = nullptr) {
    std::promise<ZvRecord::Download> promise;
    std::string bytes;
    model.download(
        bob.database, [fractions](double f) { if (fractions) fractions->push_back(f); },
        [&promise, &bytes](const ZvRecord::Download& result) {
          // The file is read while the callback still runs, so the test does not rely on it
          // remaining afterwards. The bytes must be filled before set_value() releases the waiting
          // thread.
          if (result.outcome == Outcome::file) bytes = zanvo::testing::readFile(result.path);
          promise.set_value(result);
        });
    ZvRecord::Download result = promise.get_future().get();
    downloadedBytes = bytes;
    return result;
  }

  // Opened on the world's own store folder, so bob sees what alice shares. The base class is
  // constructed before this member, which is why storeFolder() can be used here.
  testing::ExchangeUser bob{storeFolder(), kBob};
  std::string downloadedBytes;
};

TEST_F(ZvRecordDownloadTest, TwoDownloadsFromOneListBothStoreTheListedValuePlusOne) {
  const CloudRecord shared = share(alice, "KeyboardMaps", {"小鹤", "小明", "说明", 3, std::nullopt, "<plist/>"});
  auto model = listedAs(bob, shared.recordName());
  ASSERT_NE(model, nullptr);
  std::vector<double> fractions;
  // The model still says 3 after the first download, so both rounds store 3 + 1 = 4 and the second
  // does not reach 5. The counter's save can be answered after the download has completed, so each
  // round waits for the i-th answer before reading the store.
  for (int i = 1; i <= 2; ++i) {
    const ZvRecord::Download result = download(*model, &fractions);
    ASSERT_EQ(result.outcome, Outcome::file);
    EXPECT_EQ(downloadedBytes, "<plist/>");
    while (bob.database.answered("save") < static_cast<size_t>(i)) std::this_thread::yield();
    EXPECT_EQ(storedDownloads(shared.recordName()), 4) << "download " << i;
  }
  EXPECT_EQ(model->downLoadNumber, 3);
  ASSERT_FALSE(fractions.empty());
  EXPECT_EQ(fractions.back(), 1.0);
  // Only the counter changed.
  const CloudRecord after = stored(shared.recordName());
  EXPECT_EQ(after.getString(zv_fields::kName), "小鹤");
  EXPECT_EQ(after.getAsset(zv_fields::kData)->id, shared.getAsset(zv_fields::kData)->id);
}

TEST_F(ZvRecordDownloadTest, ARecordWithoutDataCompletesWithNothing) {
  const CloudRecord shared = share(alice, "KeyboardMaps", {"空", "小明", "说明", 9, std::nullopt, std::nullopt});
  auto model = listedAs(bob, shared.recordName());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(download(*model).outcome, Outcome::noData);
  // Without data there is nothing to count: no save is sent and the stored 9 stays.
  EXPECT_EQ(bob.database.count("save"), 0u);
  EXPECT_EQ(storedDownloads(shared.recordName()), 9);
}

TEST_F(ZvRecordDownloadTest, ARecordThatIsGoneFails) {
  const CloudRecord shared = share(alice, "KeyboardMaps", {"删", "小明", "说明", 1, std::nullopt, "x"});
  auto model = listedAs(bob, shared.recordName());
  ASSERT_NE(model, nullptr);
  // Removed only after bob has listed it, so his model refers to a record that no longer exists.
  // The download must report NotFound and leave the counter alone.
  ASSERT_TRUE(zanvo::testing::removeNow(alice.database, shared.recordName()));
  const ZvRecord::Download result = download(*model);
  EXPECT_EQ(result.outcome, Outcome::failed);
  EXPECT_EQ(result.error.code, CloudErrorCode::NotFound);
  EXPECT_EQ(bob.database.count("save"), 0u);
}

}  // namespace
}  // namespace zanvo::setting
