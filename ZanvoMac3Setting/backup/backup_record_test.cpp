#include "ZanvoMac3Setting/backup/backup_record.h"

#include <filesystem>
#include <set>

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
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class CollectBackupRecordTest : public ::testing::Test, public testing::BackupFolderFixture {
 protected:
  CloudRecord collect(const std::string& comment = "周一", const BackupVariant& variant = BackupVariant::pane()) {
    return collectBackupRecord(comment, folders(), variant, snapshot.path());
  }
  SnapshotFolder snapshot;
};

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

const std::set<std::string> kMinimal = {field::kComment, field::kConfig, field::kDeviceType};

std::set<std::string> plus(std::set<std::string> base, std::initializer_list<const char*> more) {
  for (const char* key : more) base.insert(key);
  return base;
}

const PlistDict kMarkers = {{"AssistPlanName", "不使用辅码"},
                            {"CodeTableName", "不使用主码表"},
                            {"InputPlanName", "小鹤"},
                            {"DisableDatabase", false}};

PlistDict with(PlistDict base, const std::string& key, PlistValue value) {
  base[key] = std::move(value);
  return base;
}
PlistDict without(PlistDict base, const std::string& key) {
  base.erase(key);
  return base;
}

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
  EXPECT_EQ(record.recordName().size(), 36u);

  // The assets are copies: a later change of the files does not reach them.
  const std::string configBytes = readData("config.plist");
  writeDocument("五笔.txt", "changed");
  writeData("config.plist", "changed");
  EXPECT_EQ(zanvo::testing::readFile(record.getAsset(field::kConfig)->path), configBytes);
  EXPECT_EQ(zanvo::testing::readFile(record.getAsset(field::kCodeTable)->path), "工\ta\n");
  EXPECT_EQ(zanvo::testing::readFile(record.getAsset(field::kSPPlan)->path), tables::testing::schemeFileText());
  for (const auto& [key, value] : record.fields()) {
    if (const auto* asset = std::get_if<CloudAsset>(&value)) {
      EXPECT_TRUE(asset->path.starts_with(snapshot.path() + "/")) << key;
    }
  }
}

TEST_F(CollectBackupRecordTest, NoReadableConfigurationGivesNoField) {
  EXPECT_TRUE(collect().fields().empty()) << "no config.plist";
  writeData("config.plist", "not a property list");
  EXPECT_TRUE(collect().fields().empty());
  writeData("config.plist", R"(<?xml version="1.0"?><plist version="1.0"><array/></plist>)");
  EXPECT_TRUE(collect().fields().empty()) << "not a dictionary";
}

TEST_F(CollectBackupRecordTest, ClickSoundOnlyFromThePane) {
  writeConfig(kMarkers);
  writeData("ClickSound.m4a", std::string("RIFF\0\0\0\0WAVEfmt ", 16));
  EXPECT_TRUE(collect("n", BackupVariant::pane()).getAsset(field::kClickSound));
  EXPECT_FALSE(collect("n", BackupVariant::twin()).get(field::kClickSound));
}

TEST_F(CollectBackupRecordTest, CustomPhrasesAreCopiedWithWhatTheWriteAheadLogHolds) {
  writeConfig(kMarkers);
  // The input method keeps custom.db open in WAL mode: its newest rows are
  // still in the log, which a copy of the file alone would lose.
  tables::SqliteDb writer(dataFile("custom.db"), tables::SqliteDb::Mode::readWriteCreate);
  ASSERT_TRUE(writer.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                          "CREATE TABLE Phrase(code TEXT, word TEXT);"
                          "INSERT INTO Phrase VALUES ('dz', '地址'), ('yx', '邮箱');"))
      << writer.error();
  ASSERT_TRUE(fs::exists(dataFile("custom.db") + "-wal"));

  const CloudRecord record = collect();
  const CloudAsset* asset = record.getAsset(field::kCustomCodeTable);
  ASSERT_NE(asset, nullptr);
  EXPECT_THAT(zanvo::testing::queryRows(asset->path, "SELECT code, word FROM Phrase ORDER BY rowid"),
              ElementsAreArray(zanvo::testing::Rows{{"dz", "地址"}, {"yx", "邮箱"}}));
  EXPECT_FALSE(fs::exists(asset->path + "-wal")) << "the snapshot is one whole file";
}

// A table text or a scheme the settings name that is not there is left out
// with a word, and the rest is saved: a backup is not lost for one file.
TEST_F(CollectBackupRecordTest, AMissingFileIsLeftOutWithAWord) {
  const PlistDict shipped = with(kMarkers, "InputPlanName", "小浪双拼");
  const struct {
    const char* what;
    PlistDict config;
    const char* said;  // "" for nothing
  } cases[] = {
      {"the main table's text", with(shipped, "CodeTableName", "五笔"), "码表文件 “五笔.txt” 不在文档文件夹中"},
      {"the assist table's text", with(shipped, "AssistPlanName", "辅码"),
       "码表文件 “AssistCodes/辅码.txt” 不在文档文件夹中"},
      {"a scheme of the user's", with(kMarkers, "InputPlanName", "我的方案"),
       "双拼方案文件 “KeyMaps/我的方案.plist” 不在文档文件夹中"},
      {"a shipped scheme needs no file", shipped, ""},
  };
  LocalCloudDatabase::Options options;
  options.folder = dir.file("store");
  auto store = LocalCloudDatabase::open(options);
  ASSERT_TRUE(store) << store.error().describe();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeConfig(c.config);
    writeData("silence.plist", "<plist/>");
    std::vector<std::string> leftOut;
    SnapshotFolder folder;
    const CloudRecord record = collectBackupRecord("n", folders(), BackupVariant::pane(), folder.path(), nullptr,
                                                   &leftOut);
    if (*c.said) {
      ASSERT_EQ(leftOut.size(), 1u);
      EXPECT_THAT(leftOut[0], HasSubstr(c.said));
    } else {
      EXPECT_THAT(leftOut, IsEmpty());
    }
    EXPECT_EQ(keysOf(record), plus(kMinimal, {field::kSilenceDict}));
    EXPECT_TRUE(zanvo::testing::saveNow(**store, record)) << "the rest is saved";
  }
}

TEST(SnapshotFolderTest, IsPrivateAndGoesWithItsFiles) {
  std::string path;
  {
    SnapshotFolder folder;
    path = folder.path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
    zanvo::testing::writeFile(path + "/Config", "x");
  }
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace zanvo::setting
