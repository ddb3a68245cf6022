/*
 * Runs collectBackupRecord against real files in scratch folders and checks which fields come out,
 * what their assets hold and what is reported as left out. Two tests go through tables of cases,
 * giving each case fresh folders so that no file leaks into the next; the others use the folders
 * and the snapshot folder of the shared fixture. Assets are paths into a snapshot folder, so that
 * folder has to outlive every read or save of its record. One test lowers the thread's file rights
 * while collecting, since root would otherwise read what a user may not.
 */
#include "ZanvoMac3Setting/backup/backup_record.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/backup/testing/backup_test_support.h"
#include "cloud/local_cloud_database.h"
#include "cloud/testing/blocking.h"
#include "tables/sqlite_db.h"
#include "tables/testing/scheme_files.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
namespace field = backup_fields;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Inherits the folder fixture, so a test writes its files and calls folders() directly. Members
// live as long as the test, which keeps the asset paths of a collected record readable to its end.
class CollectBackupRecordTest : public ::testing::Test, public testing::BackupFolderFixture {
 protected:
  // Passes neither failure nor leftOut, so both pointers stay null and nothing about skipped files
  // is reported. Calls within one test share the snapshot folder, and a field's copy has the same
  // file name each time: read an earlier record's assets before collecting again.
  CloudRecord collect(const std::string& comment = "周一", const BackupVariant& variant = BackupVariant::pane()) {
    return collectBackupRecord(comment, folders(), variant, snapshot.path());
  }
  SnapshotFolder snapshot;
};

// Names only, in a set: field order plays no part, and a field with wrong contents still counts as
// present.
std::set<std::string> keysOf(const CloudRecord& record) {
  std::set<std::string> keys;
  for (const auto& [key, value] : record.fields()) keys.insert(key);
  return keys;
}

// Every case: a configuration, the files that exist, the fields that come out.
struct Case {
  const char* name;
  PlistDict config;
  std::vector<std::string> documents;  // below the document folder
  std::vector<std::string> data;       // below the data folder, besides config.plist
  std::set<std::string> fields;
};

// What a record holds once config.plist has been parsed, even with nothing else on disk. Comment,
// Config and DeviceType are set without looking for another file.
const std::set<std::string> kMinimal = {field::kComment, field::kConfig, field::kDeviceType};

std::set<std::string> plus(std::set<std::string> base, std::initializer_list<const char*> more) {
  for (const char* key : more) base.insert(key);
  return base;
}

// The starting point of the cases: both tables are switched off by their markers, while
// DisableDatabase false lets a scheme through. There is no BootButtonName, so the default
// boot-button file is looked for.
const PlistDict kMarkers = {{"AssistPlanName", "不使用辅码"},
                            {"CodeTableName", "不使用主码表"},
                            {"InputPlanName", "小鹤"},
                            {"DisableDatabase", false}};

// Takes the dictionary by value, so kMarkers itself stays unchanged and calls can be nested. The
// key is added or replaced.
PlistDict with(PlistDict base, const std::string& key, PlistValue value) {
  base[key] = std::move(value);
  return base;
}
PlistDict without(PlistDict base, const std::string& key) {
  base.erase(key);
  return base;
}

// Type matters as much as value: CodeTableName stored as the integer 3 yields no string, so no
// table is tried, and DisableDatabase stored as the integer 0 is not a Boolean false, so the
// scheme stays out. A named boot-button file that is missing does not fall back to the default
// one, though that exists in its case.
TEST_F(CollectBackupRecordTest, FieldsFollowTheConfigurationOnDisk) {
  const std::vector<Case> cases = {
      {"only config.plist, both markers", kMarkers, {}, {}, kMinimal},
      {"marker names leave their tables out though the files exist",
       kMarkers,
       {"AssistCodes/不使用辅码.txt", "不使用主码表.txt"},
       {},
       kMinimal},
      {"a table whose text is missing is left out",
       with(with(kMarkers, "CodeTableName", "五笔"), "AssistPlanName", "辅码"),
       {},
       {},
       kMinimal},
      {"a table name attaches its text", with(with(kMarkers, "CodeTableName", "五笔"), "AssistPlanName", "辅码"),
       {"五笔.txt", "AssistCodes/辅码.txt"}, {}, plus(kMinimal, {field::kCodeTable, field::kAssistCodeTable})},
      {"a marker of another type attaches nothing", with(kMarkers, "CodeTableName", int32_t{3}), {}, {}, kMinimal},
      {"the scheme goes with DisableDatabase false", kMarkers, {"KeyMaps/小鹤.plist"}, {},
       plus(kMinimal, {field::kSPPlan})},
      {"no scheme when DisableDatabase is true", with(kMarkers, "DisableDatabase", true), {"KeyMaps/小鹤.plist"}, {},
       kMinimal},
      {"no scheme when DisableDatabase is absent", without(kMarkers, "DisableDatabase"), {"KeyMaps/小鹤.plist"}, {},
       kMinimal},
      {"no scheme when DisableDatabase is not a Boolean", with(kMarkers, "DisableDatabase", int32_t{0}),
       {"KeyMaps/小鹤.plist"}, {}, kMinimal},
      {"no BootButtonName looks for BootButtons.plist", kMarkers, {"BootButtons/BootButtons.plist"}, {},
       plus(kMinimal, {field::kBootButton})},
      {"a named boot-button map that is missing is left out", with(kMarkers, "BootButtonName", "mine.plist"),
       {"BootButtons/BootButtons.plist"}, {}, kMinimal},
      {"the data folder's lists and databases that exist",
       kMarkers,
       {},
       {"custom.db", "silence.plist", "PunctuationMapping.plist", "ClickSound.m4a"},
       plus(kMinimal,
            {field::kCustomCodeTable, field::kSilenceDict, field::kPunctuationMapping, field::kClickSound})},
      {"a name that leaves its folder is never read", with(kMarkers, "CodeTableName", "../secret"), {}, {}, kMinimal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, and used instead of the folders the test class inherits; a document
    // of one case would otherwise add fields to the next.
    testing::BackupFolderFixture files;
    files.writeConfig(c.config);
    for (const std::string& name : c.documents) {
      // A scheme goes only when the input method could type with it.
      files.writeDocument(name, name.starts_with("KeyMaps/") ? tables::testing::schemeFileText() : "doc " + name);
    }
    for (const std::string& name : c.data) files.writeData(name, "data " + name);
    SnapshotFolder folder;
    const CloudRecord record = collectBackupRecord("note", files.folders(), BackupVariant::pane(), folder.path());
    EXPECT_EQ(record.recordType(), "Backups");
    // Compares whole sets, so an unexpected extra field fails just as a missing one does.
    EXPECT_EQ(keysOf(record), c.fields);
  }
}

TEST_F(CollectBackupRecordTest, RecordValuesAndSnapshots) {
  writeConfig(with(kMarkers, "CodeTableName", "五笔"));
  writeDocument("五笔.txt", "工\ta\n");
  writeDocument("KeyMaps/小鹤.plist", tables::testing::schemeFileText());
  const CloudRecord record = collect("");
  EXPECT_EQ(record.getString(field::kComment), "") << "an empty note is stored, not left out";
  EXPECT_EQ(record.getString(field::kDeviceType), "Linux");
  // The text form of a UUID: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(record.recordName().size(), 36u);

  // The assets are copies: a later change of the files does not reach them.
  const std::string configBytes = readData("config.plist");
  // The originals are overwritten only after collecting, and after configBytes was read; an asset
  // pointing at the original file would now show "changed".
  writeDocument("五笔.txt", "changed");
  writeData("config.plist", "changed");
  EXPECT_EQ(zanvo::testing::readFile(record.getAsset(field::kConfig)->path), configBytes);
  EXPECT_EQ(zanvo::testing::readFile(record.getAsset(field::kCodeTable)->path), "工\ta\n");
  EXPECT_EQ(zanvo::testing::readFile(record.getAsset(field::kSPPlan)->path), tables::testing::schemeFileText());
  for (const auto& [key, value] : record.fields()) {
    // Comment and DeviceType are text and have no path, so only the asset fields are checked.
    if (const auto* asset = std::get_if<CloudAsset>(&value)) {
      EXPECT_TRUE(asset->path.starts_with(snapshot.path() + "/")) << key;
    }
  }
}

// Each case returns before Comment is set, which is why even the note and the device type are
// absent. The first fails at reading, the other two at getting a dictionary out of the bytes.
TEST_F(CollectBackupRecordTest, NoReadableConfigurationGivesNoField) {
  EXPECT_TRUE(collect().fields().empty()) << "no config.plist";
  writeData("config.plist", "not a property list");
  EXPECT_TRUE(collect().fields().empty());
  writeData("config.plist", R"(<?xml version="1.0"?><plist version="1.0"><array/></plist>)");
  EXPECT_TRUE(collect().fields().empty()) << "not a dictionary";
}

TEST_F(CollectBackupRecordTest, ClickSoundOnlyFromThePane) {
  writeConfig(kMarkers);
  // The length is given because the text holds zero bytes: built from the literal alone, the
  // string would end after "RIFF". The 16 bytes are 4 for "RIFF", 4 zeros and 8 for "WAVEfmt "
  // with its space.
  writeData("ClickSound.m4a", std::string("RIFF\0\0\0\0WAVEfmt ", 16));
  EXPECT_TRUE(collect("n", BackupVariant::pane()).getAsset(field::kClickSound));
  // The sound file exists for both calls, so the variant alone decides. get is used here to show
  // that no value of any kind is stored.
  EXPECT_FALSE(collect("n", BackupVariant::twin()).get(field::kClickSound));
}

TEST_F(CollectBackupRecordTest, CustomPhrasesAreCopiedWithWhatTheWriteAheadLogHolds) {
  writeConfig(kMarkers);
  // The input method keeps custom.db open in WAL mode: its newest rows are
  // still in the log, which a copy of the file alone would lose.
  tables::SqliteDb writer(dataFile("custom.db"), tables::SqliteDb::Mode::readWriteCreate);
  // With wal_autocheckpoint=0 no commit moves the log into the main file. The writer must also
  // stay open until the snapshot is taken, since closing the last connection normally checkpoints
  // the log and removes it.
  ASSERT_TRUE(writer.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                          "CREATE TABLE Phrase(code TEXT, word TEXT);"
                          "INSERT INTO Phrase VALUES ('dz', '地址'), ('yx', '邮箱');"))
      << writer.error();
  // Without a log on disk the test would pass for a plain file copy too, so its presence is
  // checked first.
  ASSERT_TRUE(fs::exists(dataFile("custom.db") + "-wal"));

  const CloudRecord record = collect();
  const CloudAsset* asset = record.getAsset(field::kCustomCodeTable);
  ASSERT_NE(asset, nullptr);
  EXPECT_THAT(zanvo::testing::queryRows(asset->path, "SELECT code, word FROM Phrase ORDER BY rowid"),
              ElementsAreArray(zanvo::testing::Rows{{"dz", "地址"}, {"yx", "邮箱"}}));
  EXPECT_FALSE(fs::exists(asset->path + "-wal")) << "the snapshot is one whole file";
}

// Root reads any file whatever its mode: while it lives, this thread reads
// as a user does (capabilities belong to a thread).
class ReadsAsAUser {
 public:
  // Clears the two capabilities that let root pass over file modes. The raw system calls act on
  // the calling thread alone, so the collecting has to run on the thread that made this object.
  ReadsAsAUser() {
    ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
    __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
    // Capabilities are spread over two 32-bit words: cap / 32 picks the word, cap % 32 the bit.
    // CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is 2, so both sit in word 0. Only the
    // effective set is changed; the permitted set keeps them, which is what allows the destructor
    // to raise them again.
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) dropped[cap / 32].effective &= ~(1u << (cap % 32));
    ok_ = ok_ && ::syscall(SYS_capset, &header_, dropped) == 0;
  }
  ~ReadsAsAUser() { ::syscall(SYS_capset, &header_, saved_); }
  bool ok() const { return ok_; }

 private:
  // The pid of 0 means the calling thread. Version 3 of the interface fills two data structures,
  // hence the arrays of two.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool ok_ = false;
};

// A table text or a scheme the settings name that is not there, or a table
// text that cannot be read, is left out with a word, and the rest is saved:
// a backup is not lost for one file.
TEST(CollectBackupRecordLeftOutTest, AMissingOrUnreadableFileIsLeftOutWithAWord) {
  // This scheme is shipped, so its absence from KeyMaps is not reported and the other cases get
  // just the one sentence about their own file.
  const PlistDict shipped = with(kMarkers, "InputPlanName", "小浪双拼");
  const PlistDict bothTables = with(with(shipped, "CodeTableName", "五笔"), "AssistPlanName", "辅码");
  using Prepare = std::function<void(const testing::BackupFolderFixture&)>;
  // Puts a good assist table beside a bad main table, so those cases also show that one unreadable
  // table does not keep the other out.
  const Prepare assistThere = [](const auto& files) { files.writeDocument("AssistCodes/辅码.txt", "工\ta\n"); };
  const struct {
    const char* what;
    PlistDict config;
    Prepare prepare;
    const char* said;  // "" for nothing
    // Only the fields beyond those every case yields; the loop adds kMinimal and SilenceDict.
    std::set<std::string> fields;
  } cases[] = {
      {"the main table's text is missing", with(shipped, "CodeTableName", "五笔"), [](const auto&) {},
       "码表文件 “五笔.txt” 不在文档文件夹中。这个文件没有备份。", {}},
      {"the assist table's text is missing", with(shipped, "AssistPlanName", "辅码"), [](const auto&) {},
       "码表文件 “AssistCodes/辅码.txt” 不在文档文件夹中", {}},
      {"the main table's text may not be read", bothTables,
       [&](const auto& files) {
         assistThere(files);
         files.writeDocument("五笔.txt", "工\ta\n");
         // With no permission bits even the owner is refused with EACCES, but only while the
         // capabilities are dropped.
         fs::permissions(files.documents() + "五笔.txt", fs::perms::none);
       },
       "码表文件 “五笔.txt” 无法读取：没有读取它的权限。这个文件没有备份。", {field::kAssistCodeTable}},
      {"a folder in the main table's place", bothTables,
       [&](const auto& files) {
         assistThere(files);
         fs::create_directories(files.documents() + "五笔.txt");
       },
       "码表文件 “五笔.txt” 无法读取：它是一个文件夹，不是文件。", {field::kAssistCodeTable}},
      {"the assist table's text gives a read error", bothTables,
       [](const auto& files) {
         files.writeDocument("五笔.txt", "工\ta\n");
         // Reading a process's memory at address 0 fails with EIO.
         fs::create_directories(files.documents() + "AssistCodes");
         fs::create_symlink("/proc/self/mem", files.documents() + "AssistCodes/辅码.txt");
       },
       "码表文件 “AssistCodes/辅码.txt” 无法读取：磁盘读取出错。", {field::kCodeTable}},
      {"a FIFO in the main table's place (nothing ever writes it)", bothTables,
       [&](const auto& files) {
         assistThere(files);
         // Opening a FIFO for reading normally waits for a writer, so a reader that did not check
         // the file type would hang here instead of failing.
         ASSERT_EQ(::mkfifo((files.documents() + "五笔.txt").c_str(), 0600), 0);
       },
       "码表文件 “五笔.txt” 无法读取：它不是普通文件。", {field::kAssistCodeTable}},
      {"a device that never ends in the assist table's place", bothTables,
       [](const auto& files) {
         files.writeDocument("五笔.txt", "工\ta\n");
         fs::create_directories(files.documents() + "AssistCodes");
         // Reading this to its end would never finish, so it has to be refused by its type, before
         // its contents are read.
         fs::create_symlink("/dev/zero", files.documents() + "AssistCodes/辅码.txt");
       },
       "码表文件 “AssistCodes/辅码.txt” 无法读取：它不是普通文件。", {field::kCodeTable}},
      {"a scheme of the user's is missing", with(kMarkers, "InputPlanName", "我的方案"), [](const auto&) {},
       "双拼方案文件 “KeyMaps/我的方案.plist” 不在文档文件夹中", {}},
      {"a shipped scheme needs no file", shipped, [](const auto&) {}, "", {}},
  };
  // Declared before the store, and so destroyed after it: the store's files lie in this folder.
  // All cases save into the one store, which works because each record gets a new name.
  zanvo::testing::ScratchDir storeDir;
  LocalCloudDatabase::Options options;
  options.folder = storeDir.file("store");
  auto store = LocalCloudDatabase::open(options);
  ASSERT_TRUE(store) << store.error().describe();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::BackupFolderFixture files;
    files.writeConfig(c.config);
    // Stands for the rest of the backup: SilenceDict must come out in each case, whatever happened
    // to the table or the scheme.
    files.writeData("silence.plist", "<plist/>");
    c.prepare(files);
    std::vector<std::string> leftOut;
    std::optional<SnapshotFailure> failure;
    // Has to outlive saveNow below, because the record's assets are files in this folder.
    SnapshotFolder folder;
    CloudRecord record;
    {
      // The block ends right after collecting, so the rights are back before the record is saved
      // and the folders are cleaned up.
      ReadsAsAUser asAUser;
      ASSERT_TRUE(asAUser.ok()) << std::strerror(errno);
      record = collectBackupRecord("n", files.folders(), BackupVariant::pane(), folder.path(), &failure, &leftOut);
    }
    // The message is evaluated only when the check fails, so failure is dereferenced only when it
    // holds a value.
    EXPECT_FALSE(failure) << "the backup goes on: " << failure->file << " " << std::strerror(failure->error);
    if (*c.said) {
      // Exactly one sentence is expected; a second one about any other file would fail the case.
      EXPECT_THAT(leftOut, ElementsAre(HasSubstr(c.said)));
    } else {
      EXPECT_THAT(leftOut, IsEmpty());
    }
    std::set<std::string> fields = plus(kMinimal, {field::kSilenceDict});
    fields.insert(c.fields.begin(), c.fields.end());
    EXPECT_EQ(keysOf(record), fields);
    EXPECT_TRUE(zanvo::testing::saveNow(**store, record)) << "the rest is saved";
  }
}

TEST(SnapshotFolderTest, IsPrivateAndGoesWithItsFiles) {
  std::string path;
  {
    SnapshotFolder folder;
    path = folder.path();
    ASSERT_FALSE(path.empty());
    // The mask keeps the nine permission bits and drops special ones such as set-group-ID, which a
    // folder can inherit from its parent.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
    // A file inside makes the folder non-empty, so the check after the block shows that the
    // destructor removes contents as well as the folder.
    zanvo::testing::writeFile(path + "/Config", "x");
  }
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace zanvo::setting
