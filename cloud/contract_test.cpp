// The contract of CloudDatabase, run against both back ends: the embedded
// store and zanvo-cloudd (on the program's PostgreSQL cluster).
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "cloud/cloud_container.h"
#include "cloud/cloud_rules.h"
#include "cloud/crypto.h"
#include "cloud/testing/assertions.h"
#include "cloud/testing/blocking.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/noise.h"

namespace zanvo {
namespace {

using testing::CallbackTrace;
using testing::cloudEnvironment;
using testing::fetchNow;
using testing::noise;
using testing::queryNow;
using testing::removeNow;
using testing::saveNow;
namespace fs = std::filesystem;

// Each TEST_P below runs once per value. Tests ask for the value where the stores may differ: in
// how stored assets are counted, in what becomes of pending uploads and staging files, and in the
// download count.
enum class Backend { Embedded, Server };

// Gives the last part of a test's name; gtest needs these to be unique and made of letters and
// digits. The leading "::" matters, since plain testing means zanvo::testing here.
std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Embedded ? "Embedded" : "Server";
}

// Opens containers on the back end under test and looks behind them at the assets it holds. gtest
// builds a new fixture for each test, so the embedded store has its folder in that test's own
// dir_, while the server and its database are shared by all tests. Tests that list records or
// count assets must allow for what others left there.
class CloudContractTest : public ::testing::TestWithParam<Backend> {
 protected:
  // A container of one of the three users; each call makes a new one (for
  // the server with an empty asset cache of its own).
  std::unique_ptr<CloudContainer> open(const std::string& who) {
    // Keeps cache folders apart: opening "alice" twice might give "cache-alice-0" and
    // "cache-alice-1".
    static std::atomic<int> counter{0};
    if (GetParam() == Backend::Embedded) {
      CloudRules rules;
      rules.maxAssetBytes = testing::kTestMaxAssetBytes;
      // All embedded containers of a test open the same folder, so what one user shares another
      // can see. Only the user id differs.
      return CloudContainer::openLocal(storeFolder(), rules, cloudEnvironment().userRecordName(who));
    }
    // With an empty cache, a fetch through a new container has to get its assets from the server,
    // not from a file left by the upload.
    return CloudContainer::openRemote(cloudEnvironment().account(who),
                                      dir_.file("cache-" + who + "-" + std::to_string(counter++)));
  }
  std::string storeFolder() const { return dir_.file("store"); }

  // Record types are new in every test: the server's database lives as long
  // as the program.
  std::string newType(const std::string& prefix) {
    // Shared by all tests and both back ends, so a number is used once per run: "Backups" might
    // become "BackupsT0", then "BackupsT1". Only letters and digits are added, which keeps the
    // result a valid record type.
    static std::atomic<int> counter{0};
    return prefix + "T" + std::to_string(counter++);
  }

  std::string writeFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    // The name has to be qualified: a bare writeFile would find this member and call itself
    // without end.
    testing::writeFile(path, bytes);
    return path;
  }

  // How many copies of the asset the back end holds.
  int storedCopies(const std::string& id) {
    if (GetParam() == Backend::Embedded) {
      // An asset's file is named by its id, in a folder named by the id's first two digits: an id
      // that begins with "ab" is at assets/ab/ab... There can be one file of that name or none.
      return fs::exists(storeFolder() + "/assets/" + id.substr(0, 2) + "/" + id) ? 1 : 0;
    }
    auto result = cloudEnvironment().admin().exec("SELECT count(*) FROM zanvo.assets WHERE id = $1", {PgParam(id)});
    return static_cast<int>(result.integer(0, 0));
  }
  int64_t storedAssetCount() {
    if (GetParam() == Backend::Embedded) {
      int64_t count = 0;
      std::error_code ec;
      // Counts every regular file below assets, so a staging file left in assets/tmp shows up too.
      // If the folder does not exist yet, the iterator starts at the end and the count is 0.
      for (fs::recursive_directory_iterator it(storeFolder() + "/assets", ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) ++count;
      return count;
    }
    // Counts the assets of all tests and users, so a test compares it with the count it took
    // before, not with a fixed number.
    return cloudEnvironment().admin().exec("SELECT count(*) FROM zanvo.assets").integer(0, 0);
  }

  testing::ScratchDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Backends, CloudContractTest, ::testing::Values(Backend::Embedded, Backend::Server),
                         backendName);

// Leaves the sort key and the limit at their defaults.
CloudQuery ofType(const std::string& type) {
  CloudQuery query;
  query.recordType = type;
  return query;
}

// Checks the reports of one transfer: they never fall, end at exactly 1.0, and at least three lie
// strictly between 0 and 1, so a jump from 0 to 1 is not enough. They must also come on the thread
// that delivers the result. The first check returns early because back() needs a report to read.
void expectProgressRisesToOne(const CallbackTrace& trace, const char* what) {
  ASSERT_FALSE(trace.progress.empty()) << what;
  EXPECT_EQ(trace.progress.back(), 1.0) << what;
  EXPECT_TRUE(std::is_sorted(trace.progress.begin(), trace.progress.end())) << what;
  const auto partial = std::count_if(trace.progress.begin(), trace.progress.end(), [](double f) { return f > 0 && f < 1; });
  EXPECT_GE(partial, 3) << what << ": " << trace.progress.size() << " reports";
  EXPECT_EQ(trace.progressThread, trace.doneThread) << what;
}

TEST_P(CloudContractTest, SavesAndFetchesEveryKindOfValueOnTheStoresThreads) {
  auto alice = open("alice");
  const std::string config = writeFile("config.plist", "<plist>配置</plist>");
  CloudRecord record("Backups", CloudRecord::newRecordName());
  record.set("Comment", std::string("周一\n备份"));
  record.set("DeviceType", std::string("Linux"));
  // This is -(2^53 + 1), which a double cannot hold: passing through one would give
  // -9007199254740992.
  record.set("Big", int64_t{-9007199254740993});
  record.set("Config", CloudAsset::fromFile(config));

  CallbackTrace trace;
  auto saved = saveNow(alice->privateDatabase(), record, SavePolicy::IfUnchanged, &trace);
  ASSERT_TRUE(saved) << saved.error().describe();
  // The callback must run on a thread of the store, not on the one that called save.
  EXPECT_NE(trace.doneThread, std::this_thread::get_id());
  EXPECT_FALSE(saved->changeTag().empty());
  // The record returned counts as unchanged, so a later save of it sends only what is set from
  // then on.
  EXPECT_TRUE(saved->changedKeys().empty());
  EXPECT_EQ(saved->creator(), kDefaultOwner);
  // An asset's id is the SHA-256 of its bytes in hex, so a client can tell it in advance.
  EXPECT_EQ(saved->getAsset("Config")->id, sha256Hex("<plist>配置</plist>"));

  CallbackTrace fetchTrace;
  // A second container, so that the values come from the store and not from the object that saved
  // them. It lives until the end of this statement, long enough for the blocking fetch.
  auto fetched = fetchNow(open("alice")->privateDatabase(), record.recordName(), &fetchTrace);
  ASSERT_TRUE(fetched) << fetched.error().describe();
  EXPECT_NE(fetchTrace.doneThread, std::this_thread::get_id());
  EXPECT_EQ(fetched->recordType(), "Backups");
  EXPECT_EQ(fetched->getString("Comment"), "周一\n备份");
  EXPECT_EQ(fetched->getInteger("Big"), -9007199254740993);
  EXPECT_EQ(fetched->changeTag(), saved->changeTag());
  EXPECT_EQ(fetched->created(), saved->created());
  EXPECT_EQ(fetched->creator(), kDefaultOwner);
  EXPECT_TRUE(fetched->changedKeys().empty());
  const CloudAsset* asset = fetched->getAsset("Config");
  ASSERT_TRUE(asset);
  // The container that fetched the file is destroyed by now; the file must still be there.
  EXPECT_EQ(testing::readFile(asset->path), "<plist>配置</plist>");

  EXPECT_EQ(fetchNow(alice->privateDatabase(), "no-such-record").error().code, CloudErrorCode::NotFound);
  // Deleting a record that does not exist is an error, not a silent success.
  EXPECT_EQ(removeNow(alice->privateDatabase(), "no-such-record").error().code, CloudErrorCode::NotFound);
  ASSERT_OK(removeNow(alice->privateDatabase(), record.recordName()));
  EXPECT_EQ(fetchNow(alice->privateDatabase(), record.recordName()).error().code, CloudErrorCode::NotFound);
}

TEST_P(CloudContractTest, AStaleIfUnchangedSaveGetsTheServersCopy) {
  auto alice = open("alice");
  CloudDatabase& db = alice->privateDatabase();
  CloudRecord record("Backups", CloudRecord::newRecordName());
  record.set("Comment", std::string("first"));
  ASSERT_OK(saveNow(db, record));

  CloudRecord mine = *fetchNow(db, record.recordName());
  // Both copies hold the same change tag, as two devices would that fetched before either saved.
  CloudRecord theirs = mine;
  mine.set("Comment", std::string("mine"));
  // The store gives the record a new tag here, which makes the one in theirs stale.
  auto won = saveNow(db, mine);
  ASSERT_TRUE(won) << won.error().describe();

  theirs.set("Comment", std::string("theirs"));
  auto lost = saveNow(db, theirs);
  ASSERT_FALSE(lost);
  ASSERT_EQ(lost.error().code, CloudErrorCode::ServerRecordChanged);
  // planSave leaves serverRecord empty, so this checks that the store filled it in. The caller can
  // merge without another fetch.
  ASSERT_TRUE(lost.error().serverRecord);
  EXPECT_EQ(lost.error().serverRecord->getString("Comment"), "mine");
  EXPECT_EQ(lost.error().serverRecord->changeTag(), won->changeTag());

  // A record made anew under a stored name loses the same way.
  CloudRecord fresh("Backups", record.recordName());
  // It carries no change tag, which under IfUnchanged means the caller expects no record of this
  // name.
  fresh.set("Comment", std::string("fresh"));
  EXPECT_EQ(saveNow(db, fresh).error().code, CloudErrorCode::ServerRecordChanged);

  // Starting again from the server's copy wins.
  CloudRecord merged = *lost.error().serverRecord;
  // The copy brought the current tag with it, so this save is no longer stale.
  merged.set("Comment", std::string("theirs, merged"));
  ASSERT_OK(saveNow(db, merged));
  EXPECT_EQ(fetchNow(db, record.recordName())->getString("Comment"), "theirs, merged");

  // Changed keys and all keys do not look at the change tag.
  theirs.set("Comment", std::string("forced"));
  // The tag in theirs is two saves old by now; under IfUnchanged this would lose again.
  ASSERT_OK(saveNow(db, theirs, SavePolicy::ChangedKeys));
  EXPECT_EQ(fetchNow(db, record.recordName())->getString("Comment"), "forced");
}

TEST_P(CloudContractTest, AChangedKeysSaveOfTheCommentKeepsTheAssets) {
  auto alice = open("alice");
  CloudDatabase& db = alice->privateDatabase();
  // The query below expects exactly one record, so the type must not be shared with other tests.
  const std::string type = newType("Backups");
  const std::string table = noise(300000, 1);
  CloudRecord backup(type, CloudRecord::newRecordName());
  backup.set("Comment", std::string("old note"));
  backup.set("DeviceType", std::string("Linux"));
  backup.set("CodeTable", CloudAsset::fromFile(writeFile("wubi.txt", table)));
  backup.set("Config", CloudAsset::fromFile(writeFile("config.plist", "<plist/>")));
  ASSERT_OK(saveNow(db, backup));

  // The list asks for two keys only, as the backup pane does.
  CloudQuery query;
  query.recordType = type;
  query.desiredKeys = std::vector<std::string>{"DeviceType", "Comment"};
  auto page = queryNow(db, query);
  ASSERT_TRUE(page) << page.error().describe();
  ASSERT_EQ(page->records.size(), 1u);
  // Only the two listed fields are in this copy; nothing in it tells that the stored record also
  // has assets.
  CloudRecord partial = page->records[0];
  EXPECT_EQ(partial.fields().size(), 2u);
  // An empty text is a value to store, not a removal of the key.
  partial.set("Comment", std::string(""));
  // Sends Comment alone, so the store keeps the fields this copy lacks. With AllKeys the same copy
  // would delete both assets.
  ASSERT_OK(saveNow(db, partial, SavePolicy::ChangedKeys));

  // Read through a new container, so that the server has to send the asset files again.
  auto full = fetchNow(open("alice")->privateDatabase(), backup.recordName());
  ASSERT_TRUE(full) << full.error().describe();
  EXPECT_EQ(full->getString("Comment"), "");
  EXPECT_EQ(full->getString("DeviceType"), "Linux");
  ASSERT_TRUE(full->getAsset("CodeTable"));
  EXPECT_EQ(testing::readFile(full->getAsset("CodeTable")->path), table);
  EXPECT_EQ(testing::readFile(full->getAsset("Config")->path), "<plist/>");
}

TEST_P(CloudContractTest, AnAllKeysSaveReplacesTheFields) {
  auto alice = open("alice");
  CloudDatabase& db = alice->privateDatabase();
  CloudRecord record("Backups", CloudRecord::newRecordName());
  record.set("Comment", std::string("note"));
  record.set("Config", CloudAsset::fromFile(writeFile("c.plist", "x")));
  ASSERT_OK(saveNow(db, record));
  // Made anew under the stored name and without a tag; AllKeys does not look at tags, so it
  // replaces the record.
  CloudRecord bare("Backups", record.recordName());
  bare.set("DeviceType", std::string("Linux"));
  ASSERT_OK(saveNow(db, bare, SavePolicy::AllKeys));
  auto stored = fetchNow(db, record.recordName());
  ASSERT_TRUE(stored);
  // Comment and Config are gone because the save did not hold them.
  EXPECT_EQ(stored->fields().size(), 1u);
  EXPECT_EQ(stored->getString("DeviceType"), "Linux");
  EXPECT_EQ(storedCopies(sha256Hex("x")), 0) << "an asset no record names any more is dropped";
}

// A save that changes nothing writes nothing: the owner's repeat and
// anyone's save of a public record as it stands keep its change tag and
// time, so the owner's next save still wins; a real change by someone else
// is still refused.
TEST_P(CloudContractTest, ASaveThatChangesNothingWritesNothing) {
  auto alice = open("alice");
  auto bob = open("bob");
  const std::string type = newType("MainCodeTables");
  CloudRecord shared(type, CloudRecord::newRecordName());
  shared.set("Name", std::string("郑码"));
  shared.set("DownloadTimes", int64_t{3});
  shared.set("Data", CloudAsset::fromFile(writeFile("zheng.txt", "郑\tzz\n")));
  auto first = saveNow(alice->publicDatabase(), shared);
  ASSERT_TRUE(first) << first.error().describe();
  // The tag and the time are the evidence in this test: if any save below wrote the record, one of
  // them would differ.
  const std::string tag = first->changeTag();
  const int64_t changed = *first->changed();

  // The owner sends it again, its asset from the same file once more.
  auto again = saveNow(alice->publicDatabase(), shared, SavePolicy::AllKeys);
  ASSERT_TRUE(again) << again.error().describe();
  EXPECT_EQ(again->changeTag(), tag);
  EXPECT_EQ(*again->changed(), changed);
  if (GetParam() == Backend::Server) {
    // The server notes an upload until a record takes it up. The repeated save writes no record,
    // so its upload has to be cleared by other means; a row left here would be one that nothing
    // takes up later.
    auto pending = cloudEnvironment().admin().exec(
        "SELECT count(*) FROM zanvo.asset_uploads WHERE uploader = $1 AND asset_id = $2",
        {PgParam(testing::kAlice), PgParam(sha256Hex("郑\tzz\n"))});
    EXPECT_EQ(pending.integer(0, 0), 0) << "the repeated upload waits for a record that took it up";
  }

  CloudRecord seen = *fetchNow(bob->publicDatabase(), shared.recordName());
  // Bob neither owns the record nor moderates, so these saves pass only because each value equals
  // the stored one. The AllKeys round sends the whole record, with the stored count 3: not one
  // more, so not a download.
  for (SavePolicy policy : {SavePolicy::IfUnchanged, SavePolicy::ChangedKeys, SavePolicy::AllKeys}) {
    CloudRecord same = seen;
    // Setting a key to the value it already has is still only a repeat of what is stored.
    same.set("Name", std::string("郑码"));
    auto touched = saveNow(bob->publicDatabase(), same, policy);
    ASSERT_TRUE(touched) << touched.error().describe();
    EXPECT_EQ(touched->changeTag(), tag);
    EXPECT_EQ(*touched->changed(), changed);
  }
  CloudRecord renamed = seen;
  renamed.set("Name", std::string("我的郑码"));
  EXPECT_EQ(saveNow(bob->publicDatabase(), renamed).error().code, CloudErrorCode::PermissionDenied);

  // Alice's save from her first copy still finds the tag she holds.
  CloudRecord mine = *first;
  // first still holds the tag of the very first save. It is current only because the saves in
  // between wrote nothing.
  mine.set("Description", std::string("新版"));
  auto won = saveNow(alice->publicDatabase(), mine);
  ASSERT_TRUE(won) << won.error().describe();
  // A real change does give a new tag.
  EXPECT_NE(won->changeTag(), tag);
  EXPECT_EQ(fetchNow(bob->publicDatabase(), shared.recordName())->getString("Description"), "新版");
}

TEST_P(CloudContractTest, A5MBAssetReportsProgressBothWaysAndIsStoredOnceForTwoRecords) {
  auto alice = open("alice");
  const std::string bytes = noise(5'000'000, 2);
  const std::string id = sha256Hex(bytes);
  // Taken before the first upload, as the server's database may hold assets of other tests.
  const int64_t before = storedAssetCount();
  CloudRecord first("Backups", CloudRecord::newRecordName());
  first.set("CustomCodeTable", CloudAsset::fromFile(writeFile("custom.db", bytes)));
  CallbackTrace up;
  ASSERT_OK(saveNow(alice->privateDatabase(), first, SavePolicy::IfUnchanged, &up));
  expectProgressRisesToOne(up, "upload");

  CloudRecord second("Backups", CloudRecord::newRecordName());
  // Another file with the same bytes has the same id, so the store must not keep a second copy.
  second.set("CustomCodeTable", CloudAsset::fromFile(writeFile("custom-copy.db", bytes)));
  ASSERT_OK(saveNow(alice->privateDatabase(), second));
  EXPECT_EQ(storedCopies(id), 1);
  EXPECT_EQ(storedAssetCount(), before + 1);

  CallbackTrace down;
  // The new container has no cached file, so all 5,000,000 bytes are transferred and there is
  // progress to report.
  auto fetched = fetchNow(open("alice")->privateDatabase(), second.recordName(), &down);
  ASSERT_TRUE(fetched) << fetched.error().describe();
  expectProgressRisesToOne(down, "download");
  EXPECT_EQ(testing::readFile(fetched->getAsset("CustomCodeTable")->path), bytes);

  // Dropped once no record names it.
  ASSERT_OK(removeNow(alice->privateDatabase(), first.recordName()));
  // The second record still names the asset, so deleting the first must leave it.
  EXPECT_EQ(storedCopies(id), 1);
  ASSERT_OK(removeNow(alice->privateDatabase(), second.recordName()));
  // The last reference is gone, and the asset goes with it.
  EXPECT_EQ(storedCopies(id), 0);
  EXPECT_EQ(storedAssetCount(), before);
}

TEST_P(CloudContractTest, AnOversizeAssetStoresNothing) {
  auto alice = open("alice");
  // One byte over the limit that both back ends are tested with.
  const std::string bytes = noise(testing::kTestMaxAssetBytes + 1, 3);
  const int64_t before = storedAssetCount();
  CloudRecord record("Backups", CloudRecord::newRecordName());
  record.set("Comment", std::string("too big"));
  record.set("ClickSound", CloudAsset::fromFile(writeFile("sound.m4a", bytes)));
  auto saved = saveNow(alice->privateDatabase(), record);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, CloudErrorCode::AssetTooLarge);
  // A save is stored whole or not at all: the comment by itself would have been fine, but no
  // record may exist without its asset.
  EXPECT_EQ(fetchNow(alice->privateDatabase(), record.recordName()).error().code, CloudErrorCode::NotFound);
  EXPECT_EQ(storedCopies(sha256Hex(bytes)), 0);
  EXPECT_EQ(storedAssetCount(), before);
  if (GetParam() == Backend::Embedded) {
    std::error_code ec;
    // is_empty sets ec when the folder does not exist, and having no staging folder passes as
    // well. The call has to come before ec is read, which "||" ensures.
    EXPECT_TRUE(fs::is_empty(storeFolder() + "/assets/tmp", ec) || ec) << "no staging file is left";
  }
}

TEST_P(CloudContractTest, QueriesSortLimitSendOnlyDesiredKeysAndFollowACursorToTheEnd) {
  auto alice = open("alice");
  CloudDatabase& db = alice->publicDatabase();
  const std::string type = newType("MainCodeTables");
  std::vector<std::pair<int64_t, std::string>> expected;  // (RowCount, name)
  // RowCount takes the values 0 to 6, with 0 to 3 given to four records each and 4 to 6 to three,
  // so there are ties to settle. The names R100 to R124 are equally long, so byte order is number
  // order.
  for (int i = 0; i < 25; ++i) {
    CloudRecord record(type, "R" + std::to_string(100 + i));
    record.set("Name", "表" + std::to_string(i));
    record.set("Description", std::string("说明"));
    record.set("UploadUserName", std::string("alice"));
    record.set("RowCount", int64_t{i % 7});
    ASSERT_OK(saveNow(db, record));
    expected.emplace_back(i % 7, record.recordName());
  }
  // One name sorts before all the others and one after them. Both must come last in the descending
  // listing, which shows that the missing key decides and not the name.
  for (const char* name : {"R050", "R999"}) {  // without the sort key
    CloudRecord record(type, name);
    record.set("Name", std::string("无计数"));
    ASSERT_OK(saveNow(db, record));
  }
  // Its count is larger than any above, so it would lead the listing if the query let another type
  // in.
  CloudRecord elsewhere(newType("MainCodeTables"), "R100-other");
  elsewhere.set("RowCount", int64_t{1000});
  ASSERT_OK(saveNow(db, elsewhere));

  // Largest first; ties by name; records without the key last.
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  CloudQuery query;
  query.recordType = type;
  query.sortKey = "RowCount";
  query.ascending = false;
  query.limit = 10;
  query.desiredKeys = std::vector<std::string>{"Name", "RowCount"};
  std::vector<size_t> pageSizes;
  std::vector<std::string> names;
  // Follows the cursors until a page has none: 27 records in pages of 10, 10 and 7. The query must
  // otherwise stay the same, since a cursor belongs to the type and sort order it was made for.
  for (;;) {
    auto page = queryNow(db, query);
    ASSERT_TRUE(page) << page.error().describe();
    pageSizes.push_back(page->records.size());
    for (const CloudRecord& record : page->records) {
      names.push_back(record.recordName());
      for (const auto& [key, value] : record.fields()) EXPECT_TRUE(key == "Name" || key == "RowCount") << key;
      // The creator is a system field, so it is there although desiredKeys does not name it.
      EXPECT_EQ(record.creator(), kDefaultOwner);
    }
    if (!page->cursor) break;
    query.cursor = page->cursor;
  }
  EXPECT_EQ(pageSizes, (std::vector<size_t>{10, 10, 7}));
  std::vector<std::string> wanted;
  for (const auto& [count, name] : expected) wanted.push_back(name);
  wanted.push_back("R050");
  wanted.push_back("R999");
  EXPECT_EQ(names, wanted);

  // Ascending by a text: records without it first, then by UTF-8 bytes.
  CloudQuery byName;
  byName.recordType = type;
  byName.sortKey = "Description";
  // The two records without a description come first when ascending, the reverse of their place in
  // the descending listing, and in order of name.
  byName.limit = 3;
  auto first = queryNow(db, byName);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->records[0].recordName(), "R050");
  EXPECT_EQ(first->records[1].recordName(), "R999");

  // By creation time, and by name without a sort key.
  CloudQuery byCreation = ofType(type);
  byCreation.sortKey = std::string(kSortByCreated);
  // Room for all 27 records on one page.
  byCreation.limit = kMaxQueryLimit;
  auto created = queryNow(db, byCreation);
  ASSERT_TRUE(created);
  ASSERT_EQ(created->records.size(), 27u);
  // Records may be created at the same time, so equal times are allowed.
  for (size_t i = 1; i < created->records.size(); ++i)
    EXPECT_LE(*created->records[i - 1].created(), *created->records[i].created());
  auto unsorted = queryNow(db, ofType(type));
  ASSERT_TRUE(unsorted);
  EXPECT_EQ(unsorted->records.front().recordName(), "R050");
  // 27 records are fewer than the default limit of 200, so there is no further page.
  EXPECT_FALSE(unsorted->cursor);
}

// A listing of short texts cuts every text longer than
// kShortTextCharacters characters and names it; shorter ones come whole, as
// do texts of a record too wide for the store's small copy of it. Such a
// record cannot be saved back. fetchFields gives the texts whole and the
// asset by id, without its file.
TEST_P(CloudContractTest, AShortListingCutsLongTextsAndFetchFieldsGivesThemWhole) {
  auto alice = open("alice");
  CloudDatabase& db = alice->privateDatabase();
  const std::string type = newType("Short");
  // Repeats a whole UTF-8 sequence, so no character is split.
  auto repeat = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    std::string listed;  // what the short listing gives
  };
  // The limit counts code points, not bytes, and 128 itself is still whole. 129 "a" are cut to
  // 128; 85 Han characters are 255 bytes and stay; 129 of them are 387 bytes and are cut to 128
  // characters; 200 emoji of four bytes each are cut to 128 emoji.
  const Case cases[] = {
      {"ascii-128", repeat("a", 128), repeat("a", 128)},
      {"ascii-129", repeat("a", 129), repeat("a", 128)},
      {"ascii-300", repeat("b", 300), repeat("b", 128)},
      {"han-85", repeat("说", 85), repeat("说", 85)},
      {"han-129", repeat("说", 129), repeat("说", 128)},
      {"han-6000", repeat("说", 6000), repeat("说", 128)},
      {"emoji-200", repeat("\xF0\x9F\x98\x80", 200), repeat("\xF0\x9F\x98\x80", 128)},
  };
  const std::string file = writeFile("short-asset", "the file\n");
  for (const Case& c : cases) {
    CloudRecord record(type, c.name);
    record.set("Description", c.text);
    record.set("Name", std::string("表"));
    record.set("DownloadTimes", int64_t{7});
    record.set("Data", CloudAsset::fromFile(file));
    ASSERT_OK(saveNow(db, record));
  }
  // Many small fields before the ones asked for: the server's small copy of
  // the record has no room for them.
  CloudRecord wide(type, "wide");
  // The keys run from A10 to A49, in front of Zlong, with 4000 bytes of text between them. Each of
  // these texts is below 128 characters, so none is cut.
  for (int i = 0; i < 40; ++i) wide.set("A" + std::to_string(10 + i), repeat("w", 100));
  wide.set("Zlong", repeat("z", 500));
  ASSERT_OK(saveNow(db, wide));

  CloudQuery query = ofType(type);
  // Names keys from both kinds of record; a record that lacks one simply comes without it. A49 and
  // Zlong are the late keys of the wide record.
  query.desiredKeys = std::vector<std::string>{"Description", "Name", "DownloadTimes", "A49", "Zlong"};
  query.shortTexts = true;
  auto page = queryNow(db, query);
  ASSERT_TRUE(page) << page.error().describe();
  // The seven cases and the wide record.
  ASSERT_EQ(page->records.size(), std::size(cases) + 1);
  std::map<std::string, CloudRecord> listed;
  for (const CloudRecord& record : page->records) listed.emplace(record.recordName(), record);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CloudRecord& record = listed.at(c.name);
    EXPECT_EQ(record.getString("Description"), c.listed);
    EXPECT_EQ(record.getString("Name"), "表");
    EXPECT_EQ(record.getInteger("DownloadTimes"), 7);
    EXPECT_FALSE(record.get("Data")) << "not asked for";
    const bool cut = c.listed != c.text;
    using Keys = std::set<std::string, std::less<>>;
    // A text of exactly 128 characters is not marked: only a real cut is.
    EXPECT_EQ(record.shortenedKeys(), cut ? Keys{"Description"} : Keys{});
    if (cut) {
      CloudRecord back = record;
      back.set("Name", std::string("改"));
      // Refused although Description was not changed and ChangedKeys would not send it: a record
      // that holds a cut text cannot be saved under any of its other changes either.
      auto saved = saveNow(db, back, SavePolicy::ChangedKeys);
      ASSERT_FALSE(saved) << "a cut text would be stored";
      EXPECT_EQ(saved.error().code, CloudErrorCode::InvalidArguments);
    }
    // The way to get what the listing cut: the whole text, and no Name, since that was not asked
    // for.
    auto opened = testing::fetchFieldsNow(db, c.name, {"Description", "Data"});
    ASSERT_TRUE(opened) << opened.error().describe();
    EXPECT_EQ(opened->getString("Description"), c.text);
    EXPECT_FALSE(opened->get("Name"));
    EXPECT_TRUE(opened->shortenedKeys().empty());
    ASSERT_TRUE(opened->getAsset("Data"));
    EXPECT_EQ(opened->getAsset("Data")->id, sha256Hex("the file\n"));
    EXPECT_EQ(opened->getAsset("Data")->path, "") << "opening a record downloads no file";
  }
  const CloudRecord& listedWide = listed.at("wide");
  EXPECT_EQ(listedWide.getString("A49"), repeat("w", 100));
  EXPECT_EQ(listedWide.getString("Zlong"), repeat("z", 128));
  EXPECT_EQ(listedWide.shortenedKeys(), (std::set<std::string, std::less<>>{"Zlong"}));
  // Of the five keys asked for, this record has A49 and Zlong.
  EXPECT_EQ(listedWide.fields().size(), 2u);

  // Without shortTexts the listing is as before: whole texts.
  query.shortTexts = false;
  auto whole = queryNow(db, query);
  ASSERT_TRUE(whole);
  // The same listing with whole texts, where no key may be marked as shortened.
  for (const CloudRecord& record : whole->records) {
    EXPECT_TRUE(record.shortenedKeys().empty());
    if (record.recordName() == "han-6000") {
      EXPECT_EQ(record.getString("Description"), repeat("说", 6000));
    }
  }
  auto missing = testing::fetchFieldsNow(db, "no-such-record", {"Description"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, CloudErrorCode::NotFound);
}

// Texts sort by their first kSortTextCharacters characters: longer ones
// alike that far sort by record name, and a cursor after one of them leads
// on.
TEST_P(CloudContractTest, TextsSortByTheirFirstCharacters) {
  auto alice = open("alice");
  CloudDatabase& db = alice->publicDatabase();
  const std::string type = newType("MainCodeTables");
  std::string prefix;
  // Exactly as many characters as the sort looks at; each takes three bytes in UTF-8.
  for (int i = 0; i < kSortTextCharacters; ++i) prefix += "码";
  // A and B differ only after the prefix, so their names decide and A comes first although "z" is
  // after "a". C has "b" in place of the prefix's last character, a smaller byte than any in a Han
  // character, so it sorts before them. D is the start of all the others and comes first.
  const std::pair<const char*, std::string> records[] = {
      {"A", prefix + "z"}, {"B", prefix + "a"}, {"C", prefix.substr(0, prefix.size() - 3) + "b"}, {"D", "码"}};
  for (const auto& [name, text] : records) {
    CloudRecord record(type, name);
    record.set("Description", text);
    ASSERT_OK(saveNow(db, record));
  }
  CloudQuery query = ofType(type);
  query.sortKey = "Description";
  // Two records a page, so the order D, C, A, B has to hold across a cursor.
  query.limit = 2;
  query.desiredKeys = std::vector<std::string>{"Description"};
  std::vector<std::string> names;
  // Two pages are enough; the bound ends the test if the cursors never do.
  for (int page = 0; page < 4; ++page) {
    auto listed = queryNow(db, query);
    ASSERT_TRUE(listed) << listed.error().describe();
    for (const CloudRecord& record : listed->records) names.push_back(record.recordName());
    if (!listed->cursor) break;
    query.cursor = listed->cursor;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"D", "C", "A", "B"}));
  EXPECT_EQ(fetchNow(db, "B")->getString("Description"), prefix + "a") << "the text itself is whole";
}

TEST_P(CloudContractTest, QueriesTakeTwoHundredByDefaultAndRefuseBadLimitsAndCursors) {
  auto bob = open("bob");
  CloudDatabase& db = bob->privateDatabase();
  const std::string type = newType("Backups");
  // Five more than the default page of 200, so the second page holds exactly those five.
  for (int i = 0; i < 205; ++i) {
    CloudRecord record(type, "N" + std::to_string(1000 + i));
    record.set("Comment", std::to_string(i));
    ASSERT_OK(saveNow(db, record));
  }
  auto page = queryNow(db, ofType(type));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->records.size(), 200u);
  ASSERT_TRUE(page->cursor);
  CloudQuery rest = ofType(type);
  rest.cursor = page->cursor;
  EXPECT_EQ(queryNow(db, rest)->records.size(), 5u);
  // Another user's private records are not there.
  EXPECT_TRUE(queryNow(open("alice")->privateDatabase(), ofType(type))->records.empty());

  // Limits out of range are refused, not moved to the nearest one allowed.
  for (int limit : {-1, 0, kMaxQueryLimit + 1}) {
    CloudQuery bad = ofType(type);
    bad.limit = limit;
    auto refused = queryNow(db, bad);
    ASSERT_FALSE(refused) << limit;
    EXPECT_EQ(refused.error().code, CloudErrorCode::InvalidArguments) << limit;
  }
  CloudQuery forged = ofType(type);
  // A cursor that the store did not give out is an error; it does not start the listing over.
  forged.cursor = "eyJ2IjoxfQ.AAAA";
  EXPECT_EQ(queryNow(db, forged).error().code, CloudErrorCode::InvalidArguments);
  // A cursor marks a place in one listing, so it is refused for another record type and, below,
  // for another sort key.
  CloudQuery otherType = ofType(newType("Backups"));
  otherType.cursor = page->cursor;
  EXPECT_EQ(queryNow(db, otherType).error().code, CloudErrorCode::InvalidArguments);
  CloudQuery otherSort = ofType(type);
  otherSort.sortKey = "Comment";
  otherSort.cursor = page->cursor;
  EXPECT_EQ(queryNow(db, otherSort).error().code, CloudErrorCode::InvalidArguments);
}

TEST_P(CloudContractTest, TwoUsersAndAModeratorPassEveryRule) {
  auto alice = open("alice");
  auto bob = open("bob");
  auto moderator = open("moderator");

  // Private: alice's alone; "not yours" is "not found"; bob's own record of
  // the same name is another record.
  CloudRecord backup("Backups", CloudRecord::newRecordName());
  backup.set("Comment", std::string("alice's"));
  backup.set("Config", CloudAsset::fromFile(writeFile("secret.plist", "alice's settings")));
  ASSERT_OK(saveNow(alice->privateDatabase(), backup));
  // Being a moderator gives no access to private records, so both users get the same answers. The
  // last check shows that a private record cannot be found through the public database either.
  for (CloudContainer* other : {bob.get(), moderator.get()}) {
    EXPECT_EQ(fetchNow(other->privateDatabase(), backup.recordName()).error().code, CloudErrorCode::NotFound);
    EXPECT_EQ(removeNow(other->privateDatabase(), backup.recordName()).error().code, CloudErrorCode::NotFound);
    EXPECT_EQ(fetchNow(other->publicDatabase(), backup.recordName()).error().code, CloudErrorCode::NotFound);
  }
  // Private records are looked up by owner and name together, so this save creates a record and
  // does not collide with Alice's.
  CloudRecord bobs("Backups", backup.recordName());
  bobs.set("Comment", std::string("bob's"));
  ASSERT_OK(saveNow(bob->privateDatabase(), bobs));
  EXPECT_EQ(fetchNow(alice->privateDatabase(), backup.recordName())->getString("Comment"), "alice's");
  EXPECT_EQ(fetchNow(bob->privateDatabase(), backup.recordName())->getString("Comment"), "bob's");
  // Naming alice's asset by its id gets bob nothing.
  CloudRecord thief("Backups", CloudRecord::newRecordName());
  // The id and the size of 16 bytes are right, and the path is empty, so there is nothing to
  // upload. The store must refuse although it holds the bytes, or knowing an id would be enough to
  // read a private file.
  thief.set("Config", CloudAsset{"", sha256Hex("alice's settings"), 16});
  EXPECT_EQ(saveNow(bob->privateDatabase(), thief).error().code, CloudErrorCode::AssetUnavailable);

  // Public: everyone reads; only alice or a moderator changes or deletes.
  const std::string type = newType("MainCodeTables");
  CloudRecord shared(type, CloudRecord::newRecordName());
  shared.set("Name", std::string("五笔"));
  shared.set("Description", std::string("86 版"));
  shared.set("UploadUserName", std::string("小明"));
  shared.set("DownloadTimes", int64_t{0});
  shared.set("Data", CloudAsset::fromFile(writeFile("wubi.txt", "工\taaaa\n")));
  ASSERT_OK(saveNow(alice->publicDatabase(), shared));

  auto seen = fetchNow(bob->publicDatabase(), shared.recordName());
  ASSERT_TRUE(seen) << seen.error().describe();
  // Others see the owner's user id; she sees the placeholder for her own records, as the last
  // check here shows.
  EXPECT_EQ(seen->creator(), testing::kAlice);
  EXPECT_EQ(testing::readFile(seen->getAsset("Data")->path), "工\taaaa\n");
  EXPECT_EQ(fetchNow(alice->publicDatabase(), shared.recordName())->creator(), kDefaultOwner);

  CloudRecord renamed = *seen;
  renamed.set("Name", std::string("我的五笔"));
  EXPECT_EQ(saveNow(bob->publicDatabase(), renamed).error().code, CloudErrorCode::PermissionDenied);
  EXPECT_EQ(removeNow(bob->publicDatabase(), shared.recordName()).error().code, CloudErrorCode::PermissionDenied);

  // The download count: the stored value or one more, whatever the policy.
  // The server's counts are its own: a save of the count alone (whatever
  // its value) or of the stored value plus one is a download, and it counts
  // one account's downloads of a record once, keeping the stored count for
  // anything else, without an error; the embedded store serves one person
  // and refuses other values.
  const bool counted = GetParam() == Backend::Server;
  struct Count {
    int64_t value;
    SavePolicy policy;
    bool allowed;
  };
  // From a stored 0, the embedded store goes to 1, takes the repeated 1 as no change, refuses 3
  // and 0, goes to 2 and refuses -1, ending at 2. The server counts Bob's first save and nothing
  // after it, ending at 1, and reports success each time.
  for (const Count& c : {Count{1, SavePolicy::IfUnchanged, true}, Count{1, SavePolicy::ChangedKeys, true},
                         Count{3, SavePolicy::ChangedKeys, counted}, Count{0, SavePolicy::ChangedKeys, counted},
                         Count{2, SavePolicy::AllKeys, true}, Count{-1, SavePolicy::AllKeys, counted}}) {
    // Fetched again in each round, so that the tag is current and the AllKeys saves hold every
    // field.
    CloudRecord raised = *fetchNow(bob->publicDatabase(), shared.recordName());
    raised.set("DownloadTimes", c.value);
    auto result = saveNow(bob->publicDatabase(), raised, c.policy);
    EXPECT_EQ(result.ok(), c.allowed) << "to " << c.value << (result ? "" : ": " + result.error().describe());
    if (!c.allowed) {
      EXPECT_EQ(result.error().code, CloudErrorCode::PermissionDenied);
    }
  }
  EXPECT_EQ(fetchNow(alice->publicDatabase(), shared.recordName())->getInteger("DownloadTimes"), counted ? 1 : 2);
  // The owner may set any count in the embedded store; the server keeps its
  // own, and takes her save of the count alone for her download, once.
  for (int times = 0; times < 2; ++times) {
    // In the embedded store both rounds leave 40. On the server the first round is Alice's own
    // download, 1 + 1 = 2, and the second adds nothing because hers is already counted.
    CloudRecord reset = *fetchNow(alice->publicDatabase(), shared.recordName());
    reset.set("DownloadTimes", int64_t{40});
    ASSERT_OK(saveNow(alice->publicDatabase(), reset));
    EXPECT_EQ(fetchNow(bob->publicDatabase(), shared.recordName())->getInteger("DownloadTimes"), counted ? 2 : 40);
  }

  // A moderator changes and deletes what others shared.
  CloudRecord moderated = *fetchNow(moderator->publicDatabase(), shared.recordName());
  // Changing a record does not make the moderator its owner, and he sees Alice as its creator.
  EXPECT_EQ(moderated.creator(), testing::kAlice);
  moderated.set("Description", std::string("已审核"));
  ASSERT_OK(saveNow(moderator->publicDatabase(), moderated));
  EXPECT_EQ(fetchNow(bob->publicDatabase(), shared.recordName())->getString("Description"), "已审核");
  ASSERT_OK(removeNow(moderator->publicDatabase(), shared.recordName()));
  EXPECT_EQ(fetchNow(alice->publicDatabase(), shared.recordName()).error().code, CloudErrorCode::NotFound);
  // Nobody else's record named this file, so deleting the record drops it, whoever deletes.
  EXPECT_EQ(storedCopies(sha256Hex("工\taaaa\n")), 0);

  // New public records with a forbidden word are refused; edits are not.
  for (const char* key : {"Name", "Description", "UploadUserName"}) {
    CloudRecord refused(type, CloudRecord::newRecordName());
    refused.set("Name", std::string("表"));
    // In the round for Name this replaces the harmless name set just before.
    refused.set(key, std::string("我的备份"));
    auto result = saveNow(bob->publicDatabase(), refused);
    ASSERT_FALSE(result) << key;
    EXPECT_EQ(result.error().code, CloudErrorCode::ContentRefused) << key;
  }
  CloudRecord clean(type, CloudRecord::newRecordName());
  clean.set("Name", std::string("双拼"));
  auto created = saveNow(bob->publicDatabase(), clean);
  ASSERT_TRUE(created);
  CloudRecord edited = *created;
  // Holds a forbidden word, and passes because the record is already stored.
  edited.set("Name", std::string("自用双拼"));
  EXPECT_OK(saveNow(bob->publicDatabase(), edited));
}

TEST_P(CloudContractTest, SixteenClientsAtOnce) {
  constexpr int kClients = 16;
  constexpr int kSavesEach = 12;
  constexpr int kRounds = 4;
  std::vector<std::unique_ptr<CloudContainer>> clients;
  // Odd clients are Alice's and even ones the moderator's: eight containers each, all allowed to
  // change the contested record.
  for (int i = 0; i < kClients; ++i) clients.push_back(open(i % 2 ? "alice" : "moderator"));
  const std::string type = newType("MainCodeTables");
  CloudRecord contested(type, CloudRecord::newRecordName());
  contested.set("Name", std::string("抢"));
  contested.set("DownloadTimes", int64_t{0});
  // Alice's: her clients own it, the moderator's may change it.
  ASSERT_OK(saveNow(clients[1]->publicDatabase(), contested));

  // Each thread has to arrive twice in every round. One that left early would keep the other
  // fifteen waiting forever, so failures below are counted and the thread goes on.
  std::barrier sync(kClients);
  // One list per round; winsMu guards it while the threads run.
  std::vector<std::vector<std::string>> wins(kRounds);  // change tags of the winners, per round
  std::mutex winsMu;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    // c is copied because the loop goes on while the thread runs. The rest is taken by reference,
    // which holds as the threads are joined before the function ends.
    threads.emplace_back([&, c] {
      CloudDatabase& db = clients[c]->publicDatabase();
      // Each client's own record, saved over and over from its last answer.
      CloudRecord own(type, "own-" + std::to_string(c));
      for (int i = 1; i <= kSavesEach; ++i) {
        own.set("Name", "v" + std::to_string(i));
        auto saved = saveNow(db, own);
        if (!saved) {
          ++failures;
          ADD_FAILURE() << "client " << c << " saving its own record: " << saved.error().describe();
          break;  // still take part in the rounds below
        }
        // Takes over the new change tag; without it the next IfUnchanged save would be stale.
        own = *saved;
      }
      // Racing saves of one record from the same change tag.
      for (int round = 0; round < kRounds; ++round) {
        auto fetched = fetchNow(db, contested.recordName());
        sync.arrive_and_wait();  // everyone holds the same tag
        // Looked at only after the barrier, so that a failed fetch does not keep the others from
        // starting the round.
        if (!fetched) {
          ++failures;
        } else {
          CloudRecord mine = *fetched;
          // The text differs for every client and round. With equal texts a later save might
          // change nothing and succeed, and a round would have more than one winner.
          mine.set("Description", "client " + std::to_string(c) + ", round " + std::to_string(round));
          auto saved = saveNow(db, mine);
          if (saved) {
            std::lock_guard lock(winsMu);
            // The winner's tag is the one it started from, the same for all clients in the round.
            wins[round].push_back(fetched->changeTag());
          } else if (saved.error().code != CloudErrorCode::ServerRecordChanged) {
            // Losing to a changed record is what the other fifteen expect; any other error is a
            // failure.
            ++failures;
          }
        }
        sync.arrive_and_wait();  // the round is over before anyone fetches again
      }
    });
  }
  // After the joins no thread touches wins any more, so it is read below without the lock.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0) << (GetParam() == Backend::Server ? "the server's log:\n" + cloudEnvironment().server().log()
                                                                   : std::string());
  // Two winners would mean that one save silently overwrote another; none would mean that all lost
  // to nobody.
  for (int round = 0; round < kRounds; ++round) EXPECT_EQ(wins[round].size(), 1u) << "round " << round;
  // Bob owns none of these records and reads them through a container that took no part. The last
  // of the twelve saves must be the one stored, "v12" for every client.
  auto check = open("bob");
  for (int c = 0; c < kClients; ++c) {
    auto stored = fetchNow(check->publicDatabase(), "own-" + std::to_string(c));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->getString("Name"), "v" + std::to_string(kSavesEach)) << "client " << c;
  }
}

}  // namespace
}  // namespace zanvo
