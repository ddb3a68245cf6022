// The restore of a backup from the embedded store: the commands the input
// method hears, in order, read off the in-process bus; the files; the sheet.
#include <algorithm>
#include <filesystem>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/backup/backup_model.h"
#include "ZanvoMac3Setting/backup/backup_restorer.h"
#include "ZanvoMac3Setting/backup/restore_plan.h"
#include "ZanvoMac3Setting/backup/testing/backup_test_support.h"
#include "cloud/crypto.h"
#include "engine/testing/scoped_env.h"
#include "tables/model_manager.h"
#include "tables/sqlite_db.h"
#include "tables/testing/scheme_files.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
namespace field = backup_fields;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Words = std::vector<std::string>;

// The explicit length of 16 keeps the NUL bytes: a plain literal would end at the first of them,
// right after "RIFF" and the size byte. The 16 bytes are "RIFF", a four-byte size, "WAVE" and "fmt
// ", and "click" stands in the place of real sound data.
const std::string kWav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + "click";
const char* kAssistText = "工\ta\n了\tb\n";
const char* kMainText = "工\ta\n式\taa\n";

// The commands of the closing step, in order. A successful restore posts them and so does one that
// was undone, so the tests splice this list into longer expected sequences with concat().
const Words kClosingWords = {"needsReloadDBLink", "configNeedsReload", "okToUse(true)", "reloadCandidatesPanel"};

// Joins the parts in the order given into one flat list, so an expected sequence can be written as
// what comes before the closing commands, those commands, and what the imports add after them.
Words concat(std::initializer_list<Words> parts) {
  Words out;
  for (const Words& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

class BackupRestoreTest : public ::testing::Test, public testing::BackupWorld {
 protected:
  BackupRestoreTest() {
    // The settings a test starts from. Tests that need others change config_ before
    // writeEverything() or writeConfig(), since those copy it into config.plist. Both tables are
    // named and have version 1, so a full restore imports two tables.
    config_ = {{"AssistPlanName", "辅码"},      {"CodeTableName", "码表"},      {"InputPlanName", "小鹤"},
               {"DisableDatabase", false},     {"StartingMode", int32_t{1}}, {"ClickSoundName", "滴答"},
               {"CodeTableVersion", int32_t{1}}, {"AssistCodePlanVersion", int32_t{1}}};
  }

  // A failed ASSERT leaves only this helper; the calling test goes on and fails at its later
  // checks.
  void writeConfig(const PlistDict& dict) {
    ASSERT_TRUE(getPlistTool()->writePlist(dataFile("config.plist").string(), PlistValue(dict)));
  }

  // Every kind of file a backup carries, and the settings loaded from them.
  void writeEverything() {
    writeConfig(config_);
    writeDocument("AssistCodes/辅码.txt", kAssistText);
    writeDocument("码表.txt", kMainText);
    writeDocument("BootButtons/BootButtons.plist", "<plist>boot</plist>");
    // The scheme goes to two places with the same text: here under its name, and below as
    // "spScheme.plist", the copy last applied. Tests that change one of them usually have to think
    // of the other.
    writeDocument("KeyMaps/小鹤.plist", tables::testing::schemeFileText());
    writeData("spScheme.plist", tables::testing::schemeFileText());
    writeDict("silence.plist", {{"org.example.app", "App"}});
    writeDict("PunctuationMapping.plist", {{",", "，"}});
    // The content is WAV although the name ends in .m4a. The restore names its copy in KeySound
    // after the content, which is why the full restore looks for "滴答.wav".
    writeData("ClickSound.m4a", kWav);
    // The table is created without IF NOT EXISTS, so custom.db must be gone before a second call
    // in the same test; the tests that loop remove it or empty the whole folder first.
    tables::SqliteDb custom(dataFile("custom.db").string(), tables::SqliteDb::Mode::readWriteCreate);
    ASSERT_TRUE(custom.exec("CREATE TABLE Phrase(code TEXT, word TEXT); INSERT INTO Phrase VALUES ('dz', '地址');"));
    // Comes last, because the settings in memory are to match the files just written.
    config.loadConfig();
  }

  // Changes every file the backup holds; the lists and the configuration
  // stay readable, with other values.
  void scribbleOverEverything() {
    for (const auto& [path, bytes] : allFiles()) {
      // Databases are passed over, as text written into them would leave files SQLite cannot open.
      // What remains is overwritten, and the configuration and the two lists are then written
      // again below in readable form.
      if (!path.ends_with(".db") && !path.ends_with(".database")) zanvo::testing::writeFile(path, "scribbled");
    }
    PlistDict changed = config_;
    changed["CodeTableName"] = "别的表";
    changed["InputPlanName"] = "别的方案";
    writeConfig(changed);
    writeDict("silence.plist", {{"org.example.other", "Other"}});
    writeDict("PunctuationMapping.plist", {{".", "。"}});
    // With the phrase database gone, rows found by customRows() after a restore can only have come
    // from the backup.
    fs::remove(dataFile("custom.db"));
  }

  // Lists the backups and waits for the listing to end, so records() and the rows are filled on
  // return. The newest backup is row 0, the row restore() takes. The list is a picture of that
  // moment: a backup saved later needs a new model.
  std::unique_ptr<BackupModel> listedModel(const BackupVariant& variant = BackupVariant::pane()) {
    auto model = std::make_unique<BackupModel>(services(), variant, sheetResolver());
    model->listBackups();
    pumpUntil([&] { return !model->loading(); });
    return model;
  }

  // Restores row 0 after confirming; waits until the closing step has run.
  void restore(BackupModel& model) {
    // Forgets what was posted earlier, so that commandsWithFlags() afterwards shows this restore
    // and nothing before it.
    bus.clearPosted();
    // Answers the coming question with button 0, which goes ahead. Button 1 is the default one and
    // keeps the present configuration.
    dialogs.script({0, {}});
    model.recover(0);
    // Two ends are possible: the sheet is closed, after success or refusal, or it stays open with
    // Done enabled to show an error. Waiting for the first alone would hang on a failed import.
    pumpUntil([&] { return sheet.dismissed > 0 || sheet.doneEnabled; });
    // Runs what is still queued at that point, so that checks made after this call see the work
    // finished.
    queue.runPending();
  }

  // The sheet closed, and an alert over the window says why.
  void expectRefusedInAnAlert(const char* title) {
    // The helper uses up what it checks: it answers the alert, clears the dialogs and resets the
    // sheet. Anything else a test wants to read from the last dialog has to be read before the
    // call.
    EXPECT_FALSE(sheet.doneEnabled);
    EXPECT_EQ(sheet.dismissed, 1);
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().alert.message, title);
    EXPECT_EQ(dialogs.shown().back().alert.style, AlertStyle::warning);
    EXPECT_FALSE(dialogs.shown().back().alert.informative.isEmpty());
    dialogs.answer(0);
    dialogs.clear();
    sheet.reset();
  }

  // A backup of the folders as they are now, changed by `edit` before it is
  // saved (a backup that an older version could have made).
  void saveBackupWith(const std::string& comment,
                      const std::function<void(CloudRecord&, const std::string& snapshot)>& edit) {
    // The snapshot folder has to live until saveNow() is done, because the assets of the record,
    // those added by `edit` included, refer to files by path and may lie in this folder.
    SnapshotFolder snapshot;
    const BackupFolders folders{paths.dataFolder(), documentFolder().string() + "/"};
    CloudRecord record = collectBackupRecord(comment, folders, BackupVariant::pane(), snapshot.path());
    edit(record, snapshot.path());
    auto saved = zanvo::testing::saveNow(database(), std::move(record));
    ASSERT_TRUE(saved) << saved.error().describe();
  }
  std::string readData(const std::string& name) const { return zanvo::testing::readFile(dataFile(name)); }
  static std::string readFile(const fs::path& path) { return zanvo::testing::readFile(path); }

  // Each row becomes code and word run together: the row ('dz', '地址') gives "dz地址".
  Words customRows() {
    Words out;
    for (const auto& row : zanvo::testing::queryRows(dataFile("custom.db"), "SELECT code, word FROM Phrase"))
      out.push_back(row[0] + row[1]);
    return out;
  }

  PlistDict config_;
};

TEST_F(BackupRestoreTest, AFullRecordComesBackInTheCommandsOrder) {
  writeEverything();
  // Taken before the backup and before the scribbling: this is the state the restore has to bring
  // back.
  auto before = allFiles();
  saveBackup("周一");
  scribbleOverEverything();

  auto model = listedModel();
  restore(*model);
  // Asked before (Return keeps what is there), told after.
  ASSERT_EQ(dialogs.messages(), (QStringList{"即将从云端取回备份", "备份已恢复"}));
  const AlertSpec& asked = dialogs.shown()[0].alert;
  EXPECT_EQ(asked.informative,
            "如果你这么做，那么现有配置将被覆盖。\n备份中有自定义短语时，这台电脑上的自定义短语也将换成备份中的。\n"
            "你的备注：周一");
  // Button 1 is the one that leaves things as they are, so pressing Return by habit overwrites
  // nothing.
  EXPECT_EQ(asked.defaultButton, 1);
  EXPECT_THAT(dialogs.shown()[1].alert.informative.toStdString(), ::testing::HasSubstr("备注：周一\n备份中的码表"));
  // The two reloads at the end belong to the assist table and the main table, one for each
  // finished import. They follow the closing commands because the closing step does not wait for
  // the imports.
  EXPECT_EQ(commandsWithFlags(), concat({{"okToUse(false)", "closeDatabase", "needReloadPlan"},
                                         kClosingWords,
                                         {"needsReloadDBLink", "needsReloadDBLink"}}));
  EXPECT_EQ(sheet.dismissed, 1);
  EXPECT_FALSE(sheet.doneEnabled);

  // Every file as it was; the click sound also under its name, as a .wav.
  auto after = allFiles();
  // The backup holds the sound once, but the restore writes it twice: as ClickSound.m4a and under
  // the name in the settings. This second file was not there before, so it is checked here and
  // dropped from the comparison.
  const std::string sound = documentFolder().string() + "/KeySound/滴答.wav";
  EXPECT_EQ(after[sound], kWav);
  after.erase(sound);
  // Databases are compared by content instead of by bytes: custom.db through its rows, the two
  // others because the restore builds them anew from the restored text files.
  for (const std::string name : {"custom.db", "assist.database", "mainCodeTable.database"}) {
    before.erase(dataFile(name).string());
    after.erase(dataFile(name).string());
  }
  EXPECT_EQ(after, before);
  EXPECT_THAT(customRows(), ElementsAre("dz地址"));
  // The two lines of kMainText become two rows with the code first, numbered in file order: line
  // one gets 1000001, line two 1000002. The last column shows that the number is stored as an
  // integer, not as text.
  EXPECT_THAT(tables::testing::codeTableRows(dataFile("mainCodeTable.database")),
              ElementsAre("a|工|1000001|integer", "aa|式|1000002|integer"));
  EXPECT_EQ(zanvo::testing::queryRows(dataFile("assist.database"), "SELECT count(*) FROM TableCode")[0][0], "2");
  // The journal exists for the time of the restore; a finished one leaves none behind.
  EXPECT_FALSE(fs::exists(dataFile(kRestoreJournalName)));
  EXPECT_EQ(config.codeTableName(), "码表");
  EXPECT_EQ(config.clickSoundName(), "滴答");
}

// A record may carry the phrases and no configuration. Then no settings are loaded and no tables
// are imported, and the databases are handed back right after the files are in place, ahead of the
// closing commands.
TEST_F(BackupRestoreTest, WithoutConfigTheDatabasesComeBackAtOnce) {
  writeEverything();
  CloudRecord record("Backups", CloudRecord::newRecordName());
  record.set(field::kCustomCodeTable, CloudAsset::fromFile(dataFile("custom.db").string()));
  // The asset refers to custom.db by path, so the record is saved before that file is removed.
  ASSERT_TRUE(zanvo::testing::saveNow(database(), record));
  fs::remove(dataFile("custom.db"));

  auto model = listedModel();
  restore(*model);
  ASSERT_EQ(dialogs.messages(), (QStringList{"即将从云端取回备份", "备份已恢复"}));
  EXPECT_EQ(dialogs.shown()[0].alert.informative,
            "如果你这么做，那么现有配置将被覆盖。\n备份中有自定义短语时，这台电脑上的自定义短语也将换成备份中的。")
      << "no note: no label left hanging";
  EXPECT_EQ(dialogs.shown()[1].alert.informative,
            "现有配置已由这份备份替换，输入法已改用恢复的配置。\n这台电脑上的自定义短语已换成备份中的。")
      << "no note, and no tables to import: nothing said of them";
  // Here okToUse(true) comes twice: once at once with the reload of the database link, once as
  // part of the closing commands.
  EXPECT_EQ(commandsWithFlags(),
            concat({{"okToUse(false)", "closeDatabase", "needsReloadDBLink", "okToUse(true)"}, kClosingWords}));
  EXPECT_THAT(customRows(), ElementsAre("dz地址"));
  EXPECT_EQ(config.codeTableName(), "码表") << "the names in use stay";
}

TEST_F(BackupRestoreTest, StartingModeZeroSavesAfterEachLoad) {
  // Both changes to config_ must come before writeEverything(), which writes it to config.plist
  // and loads it.
  config_["StartingMode"] = int32_t{0};
  config_.erase("ClickSoundName");
  writeEverything();
  fs::remove(dataFile("ClickSound.m4a"));
  // With the scheme's file gone the backup carries none, so needReloadPlan does not appear among
  // the commands expected below.
  fs::remove(documentFolder() / "KeyMaps/小鹤.plist");
  saveBackup("零");
  auto model = listedModel();
  restore(*model);
  // Starting mode 0 adds configNeedsReload twice compared with mode 1: once before the closing
  // commands and once straight after them. The reloads for the two imported tables still come
  // last.
  EXPECT_EQ(commandsWithFlags(), concat({{"okToUse(false)", "closeDatabase", "configNeedsReload"},
                                         kClosingWords,
                                         {"configNeedsReload", "needsReloadDBLink", "needsReloadDBLink"}}));
}

// "不使用辅码" and "不使用主码表" are names that mean no table. A restore must not treat them as file names,
// even when the record brings table texts along.
TEST_F(BackupRestoreTest, MarkerNamesLeaveTheDatabasesAlone) {
  writeEverything();
  saveBackup("表");
  // The restored configuration names no table, yet the record carries both.
  config_["AssistPlanName"] = "不使用辅码";
  config_["CodeTableName"] = "不使用主码表";
  writeConfig(config_);
  // This backup is made from settings that name no table, so it holds no table text itself; the
  // texts are added to it below.
  CloudRecord record = saveBackup("无表");
  auto full = zanvo::testing::fetchNow(database(), record.recordName());
  ASSERT_TRUE(full);
  // Row 1 is the older backup "表", which has both table texts. Its assets are copied into the
  // newer record to get a combination that saveBackup() does not produce.
  auto tables = zanvo::testing::fetchNow(database(), listedModel()->records()[1].recordName());
  ASSERT_TRUE(tables);
  full->set(field::kAssistCodeTable, CloudAsset::fromFile(tables->getAsset(field::kAssistCodeTable)->path));
  full->set(field::kCodeTable, CloudAsset::fromFile(tables->getAsset(field::kCodeTable)->path));
  // The record is already in the store, and AllKeys writes it over the stored one with the two
  // added fields.
  ASSERT_TRUE(zanvo::testing::saveNow(database(), *full, SavePolicy::AllKeys));

  // Plain words instead of databases: an import that touched either file would replace them, and
  // the comparison at the end would show it.
  writeData("assist.database", "old assist");
  writeData("mainCodeTable.database", "old main");
  // A text that happens to bear the marker name is a trap: a restore that built a path from the
  // marker would overwrite it with the table from the record.
  writeDocument("AssistCodes/不使用辅码.txt", "kept");
  auto model = listedModel();
  // Makes sure that row 0 is the altered backup before it is restored.
  ASSERT_EQ(model->cellText(0, "备注"), "无表");
  restore(*model);
  EXPECT_EQ(commandsWithFlags(), concat({{"okToUse(false)", "closeDatabase", "needReloadPlan"}, kClosingWords}))
      << "no import, so no reload after it";
  EXPECT_EQ(zanvo::testing::readFile(dataFile("assist.database")), "old assist");
  EXPECT_EQ(zanvo::testing::readFile(dataFile("mainCodeTable.database")), "old main");
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "AssistCodes/不使用辅码.txt"), "kept");
  EXPECT_FALSE(fs::exists(documentFolder() / "不使用主码表.txt"));
}

// The restored text passed the checks and broke before its import ran.
TEST_F(BackupRestoreTest, AnImportThatFailsBeforeTheClosingStepKeepsTheSheet) {
  writeEverything();
  saveBackup("坏表");
  // The capture takes a copy of the dispatcher in use before the assignment replaces it, so the
  // wrapper can still call it. Each import job runs inline, with the main table's text broken just
  // before, and so fails ahead of the closing step.
  imports = [this, inline_ = imports](std::function<void()> job) {
    writeDocument("码表.txt", "工\ta\n半行\n");
    inline_(std::move(job));
  };
  auto model = listedModel();
  restore(*model);
  EXPECT_EQ(sheet.dismissed, 0);
  EXPECT_TRUE(sheet.doneEnabled);
  EXPECT_EQ(sheet.sink.state().text, "第2行格式错误，请修正: \"半行\"");
  EXPECT_EQ(dialogs.messages(), QStringList{"即将从云端取回备份"}) << "no success is claimed";
  // The closing commands are posted despite the failure, so the input method is allowed to work
  // again. The single reload after them belongs to the assist table, whose text was left intact.
  EXPECT_EQ(commandsWithFlags(), concat({{"okToUse(false)", "closeDatabase", "needReloadPlan"},
                                         kClosingWords,
                                         {"needsReloadDBLink"}}))
      << "only the assist table imported";
}

TEST_F(BackupRestoreTest, AnImportThatFailsAfterTheClosingStepFindsTheSheetClosed) {
  writeEverything();
  saveBackup("坏表");
  // Keeps the import jobs instead of running them, so the closing step comes first and the test
  // decides when the imports happen.
  testing::HeldJobs held;
  imports = held.dispatcher();
  auto model = listedModel();
  restore(*model);
  EXPECT_EQ(sheet.dismissed, 1) << "the closing step does not wait for the imports";
  EXPECT_FALSE(sheet.doneEnabled);
  // One job for the assist table and one for the main table.
  ASSERT_EQ(held.size(), 2u);
  // The restored text broke before its import ran.
  writeDocument("码表.txt", "工\ta\n半行\n");
  held.runAll();
  queue.runPending();
  EXPECT_EQ(sheet.dismissed, 1);
  EXPECT_TRUE(sheet.doneEnabled) << "the failure enables Done of the closed sheet";
  // The restore was said done: the failure gets an alert of its own.
  ASSERT_EQ(dialogs.messages(), (QStringList{"即将从云端取回备份", "备份已恢复", "恢复的码表没有导入"}));
  EXPECT_EQ(dialogs.shown().back().alert.informative,
            "恢复的主码表“码表”没有导入：第2行格式错误，请修正: \"半行\"。\n"
            "输入法仍使用原来的码表。修正码表文件后，可在“输入模式”页面点“重新载入”再导入。");
}

// The twin variant restores the same record with two differences: the click sound is left alone,
// and finished imports post no needsReloadDBLink.
TEST_F(BackupRestoreTest, TheTwinLeavesTheClickSoundAndSendsNothingAfterImports) {
  writeEverything();
  saveBackup("双");
  // Written after the backup was saved, so a restore that did touch the sound would put kWav back
  // here.
  writeData("ClickSound.m4a", "mine");
  auto model = listedModel(BackupVariant::twin());
  restore(*model);
  EXPECT_EQ(commandsWithFlags(), concat({{"okToUse(false)", "closeDatabase", "needReloadPlan"}, kClosingWords}));
  EXPECT_EQ(zanvo::testing::readFile(dataFile("ClickSound.m4a")), "mine");
  EXPECT_FALSE(fs::exists(documentFolder() / "KeySound"));
}

// The lists live both in files and in memory. If a restore replaced just the file, the next
// saveConfig() would write the old list in memory over it.
TEST_F(BackupRestoreTest, TheListsInMemoryAreTheRestoredOnes) {
  config_["AssistPlanName"] = "不使用辅码";
  config_["CodeTableName"] = "不使用主码表";
  writeConfig(config_);
  ASSERT_TRUE(getPlistTool()->writePlist(dataFile("silence.plist").string(),
                                         PlistValue(PlistDict{{"org.example.restored", "Restored"}})));
  config.loadConfig();
  saveBackup("静音");
  // Makes the list in memory and the one on disk both differ from the backup before the first
  // restore.
  config.setSilenceDict({{"org.example.mine", "Mine"}});
  config.saveConfig();
  for (const BackupVariant& variant : {BackupVariant::pane(), BackupVariant::twin()}) {
    auto model = listedModel(variant);
    restore(*model);
    EXPECT_EQ(config.silenceDict(), (StringMap{{"org.example.restored", "Restored"}}));
    config.saveConfig();  // a later save keeps the restored list
    EXPECT_EQ(getPlistTool()->readPlistDict(dataFile("silence.plist").string()).count("org.example.restored"), 1u);
  }
}

TEST_F(BackupRestoreTest, AFileWhereAFolderMustBeChangesNothing) {
  writeEverything();
  saveBackup("周一");
  // The backup has a file to put into KeyMaps, and a plain file of that name makes creating the
  // folder impossible. This has to be found out before the input method is told to stop and before
  // a file is moved.
  fs::remove_all(documentFolder() / "KeyMaps");
  writeDocument("KeyMaps", "a file in the way");
  const auto before = allFiles();
  auto model = listedModel();
  restore(*model);
  EXPECT_THAT(commandsWithFlags(), IsEmpty()) << "refused before any word";
  expectRefusedInAnAlert(kRestoreRefusedText);
  EXPECT_EQ(allFiles(), before);
}

// A backup holding a scheme the input method could not type with (one made
// before backups checked their scheme), and one made of a broken scheme
// now: everything else comes back; the scheme in use, its name and
// "spScheme.plist" stay; the user is told which file was left out and why.
TEST_F(BackupRestoreTest, ABrokenSchemeIsLeftOutAndTheRestComesBack) {
  const std::string cutOff = tables::testing::brokenSchemeFiles()[1].second;
  const struct {
    const char* what;
    bool madeBefore;  // the broken scheme is in the backup
  } cases[] = {{"a backup holding the broken scheme", true}, {"a backup made of a broken scheme", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sheet.reset();
    dialogs.clear();
    // writeEverything() creates the phrase table and would fail on the database left by the
    // previous round.
    fs::remove(dataFile("custom.db"));
    writeEverything();
    if (c.madeBefore) {
      // The backup is made while the scheme is still good, and the broken bytes are put into the
      // record afterwards. This gets round the check made when a backup is collected.
      saveBackupWith("坏方案", [&](CloudRecord& record, const std::string& snapshot) {
        zanvo::testing::writeFile(snapshot + "/broken", cutOff);
        record.set(field::kSPPlan, CloudAsset::fromFile(snapshot + "/broken"));
      });
    } else {
      // Here the scheme is broken on disk and the backup is made through the pane, whose own check
      // leaves the file out. The record then has no scheme at all.
      writeDocument("KeyMaps/小鹤.plist", cutOff);
      auto maker = listedModel();
      dialogs.script({0, "坏方案"});
      maker->backup();
      pumpUntil([&] { return sheet.dismissed == 1; });
      queue.runPending();
      ASSERT_EQ(dialogs.messages(), (QStringList{"现有配置将备份到云端 ", "备份已保存，但少了一个文件"}))
          << "the backup says which file it left out";
      EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(),
                  AllOf(HasSubstr("小鹤.plist 不能用："), HasSubstr("没有备份"), HasSubstr("其余的配置都已备份")));
      dialogs.answer(0);
      dialogs.clear();
      // The backup has dismissed the sheet too. Without the reset, the wait in restore() would end
      // on that earlier dismissal.
      sheet.reset();
    }
    // Afterwards: other phrases, another silent list, a sound scheme in use.
    writeDocument("KeyMaps/小鹤.plist", tables::testing::schemeFileText("p", "ai"));
    // Differs from the default text written by writeEverything(), so the checks below can tell a
    // scheme that stayed from one that was restored.
    writeData("spScheme.plist", tables::testing::schemeFileText("p", "ai"));
    writeDict("silence.plist", {{"org.example.other", "Other"}});
    fs::remove(dataFile("custom.db"));
    config.loadConfig();

    auto model = listedModel();
    restore(*model);
    EXPECT_EQ(sheet.dismissed, 1);
    EXPECT_FALSE(sheet.doneEnabled);
    // The backup made now holds no scheme: it said so when it was made.
    ASSERT_EQ(dialogs.messages(), (QStringList{"即将从云端取回备份", c.madeBefore ? "备份已恢复，但有文件没有恢复"
                                                                                 : "备份已恢复"}));
    const std::string told = dialogs.shown().back().alert.informative.toStdString();
    if (c.madeBefore) {
      // "（备份中的）" tells the user that the unusable file is the copy in the backup, not the one on
      // this computer.
      EXPECT_THAT(told, AllOf(HasSubstr("“KeyMaps/小鹤.plist”（备份中的） 不能用："), HasSubstr("仍是“小鹤”")));
    }
    dialogs.answer(0);
    EXPECT_THAT(customRows(), ElementsAre("dz地址")) << "the phrases came back";
    EXPECT_EQ(config.silenceDict(), (StringMap{{"org.example.app", "App"}}));
    EXPECT_EQ(config.codeTableName(), "码表");
    EXPECT_EQ(readFile(documentFolder() / "KeyMaps/小鹤.plist"), tables::testing::schemeFileText("p", "ai"));
    EXPECT_EQ(readData("spScheme.plist"), tables::testing::schemeFileText("p", "ai"));
    EXPECT_EQ(config.inputPlanName(), "小鹤");
    // The scheme in use did not change, so the input method is not asked to load one.
    EXPECT_EQ(count("needReloadPlan"), 0u);
  }
}

// Each kind of backup, made through the pane and restored on a computer
// that never ran the input method (a fresh home): the rest comes back, the
// scheme and main table named are ones the input method has, and what stays
// is named as the input method types with it ("仍是" the scheme typed with),
// on the first restore and on the next.
TEST_F(BackupRestoreTest, EachKindOfBackupRestoresOnAFreshHome) {
  const std::string cutOff = tables::testing::brokenSchemeFiles()[1].second;
  const struct {
    const char* what;
    std::function<void()> spoil;  // done to the folders before the backup
    const char* backupSays;       // in the backup's notice; "" for none
    const char* typedWith;        // the scheme in use after the restore
    const char* mainTable;        // the main table named after the restore
    const char* restoreSays;      // in the restore's notice; "" for none
    const char* stays;            // in it too: what stays in use
  } cases[] = {
      {"everything there", [] {}, "", "小鹤", "码表", "", ""},
      {"the scheme in use broken", [&] { writeDocument("KeyMaps/小鹤.plist", cutOff); }, "小鹤.plist 不能用：",
       "智能ABC", "码表", "双拼方案“小鹤”，备份中和这台电脑上都没有它的文件", "正在使用的双拼方案仍是“智能ABC”"},
      {"the scheme in use deleted", [&] { fs::remove(documentFolder() / "KeyMaps/小鹤.plist"); },
       "“KeyMaps/小鹤.plist” 不在文档文件夹中", "智能ABC", "码表", "双拼方案“小鹤”，备份中和这台电脑上都没有它的文件",
       "正在使用的双拼方案仍是“智能ABC”"},
      {"the main table's text deleted", [&] { fs::remove(documentFolder() / "码表.txt"); },
       "码表文件 “码表.txt” 不在文档文件夹中", "小鹤", "不使用主码表",
       "主码表“码表”，备份中和这台电脑上都没有它的码表文件", "仍不使用主码表"},
  };
  // Both folders are emptied, and the settings in memory go back to their defaults before loading.
  // Without the reset, names from the previous round would live on although their files are gone.
  auto freshHome = [&] {
    fs::remove_all(paths.dataFolder());
    fs::remove_all(documentFolder());
    fs::create_directories(paths.dataFolder());
    config.resetToDefaults();
    config.loadConfig();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshHome();
    writeEverything();
    // Spoiled after the settings were written and loaded: they go on naming the scheme or table
    // whose file is now broken or missing, and the backup takes those names along.
    c.spoil();
    auto maker = listedModel();
    // Leaves the store empty, so the backup made next is the only one and row 0 cannot be one from
    // an earlier round.
    for (const CloudRecord& old : maker->records()) ASSERT_TRUE(zanvo::testing::removeNow(database(), old.recordName()));
    sheet.reset();
    dialogs.clear();
    dialogs.script({0, "换电脑"});
    maker->backup();
    pumpUntil([&] { return sheet.dismissed == 1; });
    queue.runPending();
    const std::string backupNotice = dialogs.shown().back().alert.informative.toStdString();
    // The question is one dialog; a second one appears just when the backup left something out. A
    // complete backup ends without a notice.
    EXPECT_EQ(dialogs.messages().size(), *c.backupSays ? 2 : 1) << "the backup is saved and says what it left out";
    if (*c.backupSays) {
      EXPECT_THAT(backupNotice, AllOf(HasSubstr(c.backupSays), HasSubstr("其余的配置都已备份")));
      dialogs.answer(0);
    }

    freshHome();
    // The starting point of the restores: the scheme in use is the built-in one, not the one the
    // backup names.
    ASSERT_EQ(config.inputPlanName(), "智能ABC");
    // The second round starts from what the first one left. If the first had stored a name without
    // a file, such as "小鹤", the second would report that as the scheme in use instead of "智能ABC".
    for (int time = 1; time <= 2; ++time) {
      SCOPED_TRACE(time);
      dialogs.clear();
      sheet.reset();
      auto model = listedModel();
      ASSERT_EQ(model->records().size(), 1u);
      restore(*model);
      ASSERT_EQ(dialogs.messages(),
                (QStringList{"即将从云端取回备份", *c.restoreSays ? "备份已恢复，但有文件没有恢复" : "备份已恢复"}));
      const std::string told = dialogs.shown().back().alert.informative.toStdString();
      if (*c.restoreSays) {
        EXPECT_THAT(told, AllOf(HasSubstr(c.restoreSays), HasSubstr(c.stays)));
      }
      dialogs.answer(0);
      EXPECT_EQ(config.inputPlanName(), c.typedWith);
      EXPECT_EQ(config.codeTableName(), c.mainTable);
      EXPECT_THAT(customRows(), ElementsAre("dz地址")) << "the phrases came back";
      EXPECT_EQ(config.silenceDict(), (StringMap{{"org.example.app", "App"}}));
    }
  }
}

TEST_F(BackupRestoreTest, AFailureAmongTheRenamesPutsEveryFileBack) {
  writeEverything();
  saveBackup("周一");
  scribbleOverEverything();
  // A leftover log next to the missing custom.db. It belongs to the old state, so undoing the
  // restore has to leave it exactly where it was.
  zanvo::testing::writeFile(dataFile("custom.db-wal"), "a log the old database left");
  config.loadConfig();
  const auto before = allFiles();
  const std::string codeTableBefore = config.codeTableName();
  // The present name must differ from the "码表" in the backup, or the check after each failed
  // restore would prove nothing.
  ASSERT_EQ(codeTableBefore, "别的表");
  // Fails an early, a middle and a late step in turn. The files are not written anew between the
  // rounds, so each round also depends on the one before having put them back completely.
  for (size_t failAt : {1, 5, 9}) {
    SCOPED_TRACE(failAt);
    // The hook is asked before each step is applied, and false makes that step fail. With failAt
    // 5, steps 0 to 4 are already done and must be taken back.
    prepare = [failAt](RestoreTransaction& t) {
      t.setBeforeApply([failAt](size_t index) { return index != failAt; });
    };
    sheet.reset();
    auto model = listedModel();
    restore(*model);
    EXPECT_EQ(allFiles(), before);
    EXPECT_EQ(config.codeTableName(), codeTableBefore) << "the settings are read again from the old files";
    const Words words = commandsWithFlags();
    // The checks below take the first two and the last four words, which needs six. What lies
    // between depends on how far the restore got and is not compared.
    ASSERT_GE(words.size(), 6u);
    EXPECT_THAT(Words(words.begin(), words.begin() + 2), ElementsAre("okToUse(false)", "closeDatabase"));
    EXPECT_THAT(Words(words.end() - 4, words.end()), ElementsAreArray(kClosingWords))
        << "the input method gets its databases back";
    expectRefusedInAnAlert(kRestoreUndoneText);
    EXPECT_FALSE(fs::exists(dataFile(kRestoreJournalName)));
  }
}

TEST_F(BackupRestoreTest, AFetchThatFindsNothingSaysSo) {
  writeEverything();
  saveBackup("周一");
  auto model = listedModel();
  // The model still lists the record after it is removed from the store, so the restore starts
  // with a name that can no longer be fetched.
  ASSERT_TRUE(zanvo::testing::removeNow(database(), model->records()[0].recordName()));
  restore(*model);
  ASSERT_FALSE(dialogs.shown().empty());
  // Read first, because expectRefusedInAnAlert() clears the dialogs.
  EXPECT_EQ(dialogs.shown().back().alert.informative, "找不到这个备份，它可能已被删除。");
  expectRefusedInAnAlert(kRestoreRefusedText);
  EXPECT_THAT(commandsWithFlags(), IsEmpty());
}

// restoreBackup itself, on records no store would hand over.
class RestoreCheckTest : public BackupRestoreTest {
 protected:
  // Hands the record straight to restoreBackup() and returns the reason given for refusing it. It
  // also checks what each refusal has in common: no command posted, no file changed, the sheet
  // closed once. The result is empty if nothing was refused, so a HasSubstr check on it fails.
  std::string refusal(const CloudRecord& record) {
    sheet.reset();
    bus.clearPosted();
    const auto before = allFiles();
    // The pane's model holds the ref while the restore reports.
    auto ref = std::make_shared<SheetRef>(queue, sheetResolver());
    RestoreServices services{config, queue, background, imports, {}, {}, {}, {}};
    std::string why;
    // Set after the aggregate is built, because the lambda needs `why`, which must outlive the
    // queued work run below.
    services.refused = [&why](const std::string& title, const std::string& reason) {
      EXPECT_EQ(title, kRestoreRefusedText);
      why = reason;
    };
    restoreBackup(services, BackupVariant::pane(), ref, record);
    queue.runPending();
    EXPECT_THAT(commandsWithFlags(), IsEmpty());
    EXPECT_EQ(allFiles(), before);
    EXPECT_EQ(sheet.dismissed, 1);
    return why;
  }
  // Builds an asset whose id is the SHA-256 of its bytes and whose size fits, so it passes the
  // damage check. A test that wants a damaged one changes the id afterwards.
  CloudAsset assetOf(const std::string& name, std::string_view bytes) {
    const std::string path = dir.file(name);
    zanvo::testing::writeFile(path, bytes);
    return CloudAsset{path, sha256Hex(bytes), static_cast<int64_t>(bytes.size())};
  }
};

TEST_F(RestoreCheckTest, RefusesARecordThatDoesNotHoldTogether) {
  writeEverything();
  CloudRecord damaged("Backups", "A");
  CloudAsset silence = assetOf("silence", "<plist/>");
  // The digest now belongs to other bytes, as if the file had been changed after it was stored.
  silence.id = sha256Hex("something else");
  damaged.set(field::kSilenceDict, silence);
  EXPECT_THAT(refusal(damaged), HasSubstr("SilenceDict 已损坏"));

  CloudRecord garbled("Backups", "B");
  // Digest and size are right here; the refusal comes from reading the content as a property list.
  garbled.set(field::kConfig, assetOf("config", "not a property list"));
  EXPECT_THAT(refusal(garbled), HasSubstr("配置文件无法读取"));

  // Each of these settings becomes part of a file path, and "../../escape" would lead out of the
  // folder meant for it. One key is changed at a time on a fresh copy of config_, so the refusal
  // must name exactly that key.
  for (const char* key : {"CodeTableName", "BootButtonName", "ClickSoundName", "InputPlanName", "AssistPlanName"}) {
    PlistDict dict = config_;
    dict[key] = "../../escape";
    const PlistBytes bytes = getPlistTool()->writePlistToData(PlistValue(dict));
    CloudRecord escaping("Backups", "C");
    escaping.set(field::kConfig, assetOf("config", std::string(bytes.begin(), bytes.end())));
    EXPECT_THAT(refusal(escaping), HasSubstr(key));
  }
}

// Every broken scheme file, in the backup or named by its settings and
// found broken in the document folder, is left out, and the scheme in use
// stays; the rest is planned.
TEST_F(RestoreCheckTest, LeavesOutASchemeTheInputMethodCouldNotTypeWith) {
  writeEverything();
  // The settings in use on this computer, handed to planRestore() directly. The plan falls back to
  // these names for whatever it leaves out.
  const RestoreSettings current{"辅码", "BootButtons.plist", "码表", "小鹤", "滴答", ""};
  auto schemeFiles = [](const RestorePlan& plan) {
    return std::count_if(plan.files.begin(), plan.files.end(),
                         [](const RestorePlan::File& f) { return f.step == RestoreStep::scheme; });
  };
  for (const auto& [what, bytes] : tables::testing::brokenSchemeFiles()) {
    SCOPED_TRACE(what);
    CloudRecord broken("Backups", "S");
    broken.set(field::kSPPlan, assetOf("scheme", bytes));
    broken.set(field::kSilenceDict, assetOf("silence", "<plist/>"));
    RestorePlanResult result = planRestore(broken, current, paths, BackupVariant::pane());
    ASSERT_TRUE(result.plan) << result.error;
    EXPECT_EQ(schemeFiles(*result.plan), 0);
    EXPECT_FALSE(result.plan->hasScheme);
    // One file is left of the two in the record: the scheme is dropped, the silent list stays.
    EXPECT_EQ(result.plan->files.size(), 1u) << "the silent list still comes back";
    ASSERT_EQ(result.plan->leftOut.size(), 1u);
    EXPECT_THAT(result.plan->leftOut[0], HasSubstr("双拼方案文件 “KeyMaps/小鹤.plist”（备份中的） 不能用："));

    // Settings that name a scheme broken here: the name in use stays.
    writeDocument("KeyMaps/坏.plist", bytes);
    PlistDict dict = config_;
    dict["InputPlanName"] = "坏";
    const PlistBytes plist = getPlistTool()->writePlistToData(PlistValue(dict));
    CloudRecord naming("Backups", "T");
    naming.set(field::kConfig, assetOf("config", std::string(plist.begin(), plist.end())));
    result = planRestore(naming, current, paths, BackupVariant::pane());
    ASSERT_TRUE(result.plan) << result.error;
    EXPECT_EQ(result.plan->settings.inputPlanName, "小鹤");
    ASSERT_EQ(result.plan->leftOut.size(), 1u);
    EXPECT_THAT(result.plan->leftOut[0], AllOf(HasSubstr("坏.plist 不能用："), HasSubstr("仍是“小鹤”")));
    // Both, the scheme in the backup broken too.
    naming.set(field::kSPPlan, assetOf("scheme", bytes));
    // Both sources are broken now, and the outcome is the same: no scheme file in the plan and the
    // name in use kept.
    result = planRestore(naming, current, paths, BackupVariant::pane());
    ASSERT_TRUE(result.plan) << result.error;
    EXPECT_EQ(result.plan->settings.inputPlanName, "小鹤");
    EXPECT_EQ(schemeFiles(*result.plan), 0);
  }
}

// Settings that name a scheme neither the backup nor this computer has keep
// the one in use, and the restore names the scheme the input method types
// with: the one in use when it can be typed with, else the copy last
// applied, else the built-in one (a name an older restore left behind).
TEST_F(RestoreCheckTest, TheSchemeSaidToStayIsTheOneTypedWith) {
  const struct {
    const char* inUse;
    bool lastAppliedCopy;  // "spScheme.plist" usable in the data folder
    const char* said;
  } cases[] = {
      {"小鹤", true, "正在使用的双拼方案仍是“小鹤”。"},
      {"我的方案", true, "正在使用的双拼方案仍是上次应用的那一个。"},
      {"我的方案", false, "正在使用的双拼方案仍是“智能ABC”。"},
  };
  PlistDict dict = config_;
  dict["InputPlanName"] = "别的方案";
  const PlistBytes plist = getPlistTool()->writePlistToData(PlistValue(dict));
  CloudRecord naming("Backups", "N");
  naming.set(field::kConfig, assetOf("config", std::string(plist.begin(), plist.end())));
  writeEverything();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    if (c.lastAppliedCopy) {
      writeData("spScheme.plist", tables::testing::schemeFileText());
    } else {
      fs::remove(dataFile("spScheme.plist"));
    }
    const RestoreSettings current{"辅码", "BootButtons.plist", "码表", c.inUse, "滴答", ""};
    RestorePlanResult result = planRestore(naming, current, paths, BackupVariant::pane());
    ASSERT_TRUE(result.plan) << result.error;
    // The stored name stays as it was even when no file for it exists. Just the sentence to the
    // user names the scheme really typed with, so the two can differ, as in the third case.
    EXPECT_EQ(result.plan->settings.inputPlanName, c.inUse);
    ASSERT_EQ(result.plan->leftOut.size(), 1u);
    EXPECT_THAT(result.plan->leftOut[0], AllOf(HasSubstr("双拼方案“别的方案”，备份中和这台电脑上都没有它的文件"),
                                               HasSubstr(c.said)));
  }
}

// A backup whose settings name a table it holds no text of (the text was
// gone when it was made): a text of that name here is imported as a
// restored one would be; without one the table in use stays, and so do the
// mode keys that need it when the backup's need it. The restore says which.
TEST_F(RestoreCheckTest, ATableLeftOutOfTheBackupIsImportedFromHereElseTheModeStays) {
  // No table in use. Fields not listed keep their defaults, which here give the mode "全拼" and the
  // assist version -1, meaning switched off.
  const RestoreSettings current{"不使用辅码", "BootButtons.plist", "不使用主码表", "小鹤", "", ""};
  // These keys together select typing by the main table, shown as "五笔（码表）". They are of no use
  // without that table, so they are restored or left out along with it.
  const PlistDict mabiao{{"QuanPin", false}, {"DisableDatabase", true}, {"CodeTableVersion", int32_t{0}},
                         {"CodeTableName", "五笔"}};
  // Names the same table but types in full pinyin, so a missing table holds back the table's name
  // and not the mode.
  const PlistDict quanpin{{"QuanPin", true}, {"DisableDatabase", false}, {"CodeTableVersion", int32_t{-1}},
                          {"CodeTableName", "五笔"}};
  // QuanPin false needs no table and is restored either way, which gives "双拼".
  // AssistCodePlanVersion 0 needs the assist table: it comes through when the text is here and
  // stays at -1 when it is not.
  const PlistDict assisted{{"QuanPin", false}, {"AssistPlanName", "形码"}, {"AssistCodePlanVersion", int32_t{0}}};
  const struct {
    const char* what;
    PlistDict settings;
    const char* textHere;  // in the document folder; "" for none
    const char* codeTable;
    const char* assistTable;
    const char* imported;  // the text the plan imports; "" for none
    const char* mode;
    int32_t assistVersion;
    const char* said;
  } cases[] = {
      {"main, its text here", mabiao, "五笔.txt", "五笔", "不使用辅码", "五笔.txt", "五笔（码表）", -1,
       "主码表“五笔”，备份中没有它的码表文件。已导入这台电脑上的“五笔.txt”。"},
      {"main, no text", mabiao, "", "不使用主码表", "不使用辅码", "", "全拼", -1,
       "主码表“五笔”，备份中和这台电脑上都没有它的码表文件。备份中的主码表设置没有恢复，仍不使用主码表。"
       "备份中的输入模式“五笔（码表）”要用主码表，也没有恢复，输入模式仍是“全拼”。"},
      {"main, no text, a mode without it", quanpin, "", "不使用主码表", "不使用辅码", "", "全拼", -1,
       "备份中的主码表设置没有恢复，仍不使用主码表。"},
      {"assist, its text here", assisted, "AssistCodes/形码.txt", "不使用主码表", "形码", "AssistCodes/形码.txt",
       "双拼", 0, "辅码“形码”，备份中没有它的码表文件。已导入这台电脑上的“AssistCodes/形码.txt”。"},
      {"assist, no text", assisted, "", "不使用主码表", "不使用辅码", "", "双拼", -1,
       "辅码“形码”，备份中和这台电脑上都没有它的码表文件。备份中的辅码设置没有恢复，仍不使用辅码。辅码仍是关闭的。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the text of the previous case, so that the one named in textHere is the only one to
    // be found.
    fs::remove_all(documentFolder());
    if (*c.textHere) writeDocument(c.textHere, kMainText);
    const PlistBytes plist = getPlistTool()->writePlistToData(PlistValue(c.settings));
    CloudRecord record("Backups", "L");
    record.set(field::kConfig, assetOf("config", std::string(plist.begin(), plist.end())));
    const RestorePlanResult result = planRestore(record, current, paths, BackupVariant::pane());
    ASSERT_TRUE(result.plan) << result.error;
    const RestorePlan& plan = *result.plan;
    EXPECT_EQ(plan.settings.codeTableName, c.codeTable);
    EXPECT_EQ(plan.settings.assistPlanName, c.assistTable);
    EXPECT_EQ(inputModeName(plan.settings), c.mode);
    EXPECT_EQ(plan.settings.assistCodePlanVersion, c.assistVersion);
    const std::string imported = *c.imported ? plan.documentFolder + c.imported : "";
    // A case imports one text at most, so the two paths joined equal whichever is set, or the
    // empty string when neither is.
    EXPECT_EQ(plan.mainText + plan.assistText, imported);
    // A text already here is imported from where it lies, so it is not among the files to put in
    // place.
    EXPECT_EQ(plan.files.size(), 1u) << "only the configuration is put in place";
    ASSERT_EQ(plan.leftOut.size(), 1u);
    EXPECT_THAT(plan.leftOut[0], HasSubstr(c.said));
  }

  // The name in use keeps its database: nothing imported, nothing said.
  RestoreSettings wubi = current;
  // The table in use now has the name the backup gives, and a good text of that name is here too;
  // the plan still imports nothing.
  wubi.codeTableName = "五笔";
  writeDocument("五笔.txt", kMainText);
  const PlistBytes plist = getPlistTool()->writePlistToData(PlistValue(mabiao));
  CloudRecord record("Backups", "M");
  record.set(field::kConfig, assetOf("config", std::string(plist.begin(), plist.end())));
  const RestorePlanResult result = planRestore(record, wubi, paths, BackupVariant::pane());
  ASSERT_TRUE(result.plan) << result.error;
  EXPECT_EQ(result.plan->mainText, "");
  EXPECT_THAT(result.plan->leftOut, IsEmpty());
  EXPECT_EQ(inputModeName(result.plan->settings), "五笔（码表）");
}

// A text here of the name the backup's settings give, that the import
// would refuse, is no table to import: the table and mode in use stay and
// the restore says why, in the import's words.
TEST_F(RestoreCheckTest, ATextHereTheImportWouldRefuseIsNotPromised) {
  const RestoreSettings current{"不使用辅码", "BootButtons.plist", "不使用主码表", "小鹤", "", ""};
  const PlistDict mabiao{{"QuanPin", false}, {"DisableDatabase", true}, {"CodeTableVersion", int32_t{0}},
                         {"CodeTableName", "五笔"}};
  const PlistDict assisted{{"QuanPin", false}, {"AssistPlanName", "形码"}, {"AssistCodePlanVersion", int32_t{0}}};
  const struct {
    const char* what;
    PlistDict settings;
    const char* file;
    std::string bytes;
    const char* said;
    const char* mode;  // the one in use: the backup's needs no main table
  } cases[] = {
      {"main, one line", mabiao, "五笔.txt", "坏", "“五笔.txt”无法导入：码表文件只有一行", "全拼"},
      {"main, empty", mabiao, "五笔.txt", "", "“五笔.txt”无法导入：码表文件是空的", "全拼"},
      {"main, a line without a code", mabiao, "五笔.txt", "工\ta\n坏\n式\taa\n", "第2行格式错误，请修正: \"坏\"",
       "全拼"},
      {"main, not text", mabiao, "五笔.txt", std::string("工\ta\n\0\0\0\n", 10), "码表文件不是文本文件", "全拼"},
      {"assist, a weight", assisted, "AssistCodes/形码.txt", "工\ta\t1\n式\taa\n", "第1行格式错误", "双拼"},
      {"assist, one line", assisted, "AssistCodes/形码.txt", "坏", "“AssistCodes/形码.txt”无法导入：码表文件只有一行",
       "双拼"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(documentFolder());
    writeDocument(c.file, c.bytes);
    const PlistBytes plist = getPlistTool()->writePlistToData(PlistValue(c.settings));
    CloudRecord record("Backups", "B");
    record.set(field::kConfig, assetOf("config", std::string(plist.begin(), plist.end())));
    const RestorePlanResult result = planRestore(record, current, paths, BackupVariant::pane());
    ASSERT_TRUE(result.plan) << result.error;
    const RestorePlan& plan = *result.plan;
    EXPECT_EQ(plan.mainText + plan.assistText, "") << "nothing to import";
    EXPECT_EQ(plan.settings.codeTableName, "不使用主码表");
    EXPECT_EQ(plan.settings.assistPlanName, "不使用辅码");
    // In the main table cases the backup's mode needs the missing table, so "全拼" stays. In the
    // assist cases "双拼" comes from the backup, as it needs no table.
    EXPECT_EQ(inputModeName(plan.settings), c.mode);
    EXPECT_EQ(plan.settings.assistCodePlanVersion, -1);
    ASSERT_EQ(plan.leftOut.size(), 1u);
    EXPECT_THAT(plan.leftOut[0], AllOf(HasSubstr("备份中没有它的码表文件，这台电脑上的"), HasSubstr(c.said),
                                       HasSubstr("设置没有恢复"), ::testing::Not(HasSubstr("已导入"))));
  }
}

// A phrase database without phrases (a computer that had none backs up its
// empty one) replaces none here; one with phrases replaces them, and the
// restore counts them.
TEST_F(RestoreCheckTest, APhraseDatabaseWithoutPhrasesReplacesNone) {
  // Makes a database with the input method's own code table, runs the optional inserts and returns
  // the bytes of the file, ready to be put into a record.
  auto database = [&](const char* name, const std::string& sql) {
    const std::string path = dir.file(name);
    tables::SqliteDb db(path, tables::SqliteDb::Mode::readWriteCreate);
    EXPECT_TRUE(db.exec(tables::ModelManager::kCreateCodeTable));
    EXPECT_TRUE(sql.empty() || db.exec(sql));
    return zanvo::testing::readFile(path);
  };
  const struct {
    const char* what;
    std::string bytes;
    bool replaces;
    const char* said;
  } cases[] = {
      {"no phrases", database("none.db", ""), false, "备份中没有自定义短语，这台电脑上的自定义短语没有改动。"},
      {"an empty file", "", false, "备份中没有自定义短语，这台电脑上的自定义短语没有改动。"},
      {"two phrases",
       database("two.db", "INSERT INTO CodeTable (\"Code\", \"Table\", \"Weight\") VALUES ('a', '啊', 0), ('b', '不', 0)"),
       true, "这台电脑上的自定义短语已换成备份中的 2 条。"},
  };
  const RestoreSettings current{"不使用辅码", "BootButtons.plist", "不使用主码表", "小鹤", "", ""};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloudRecord record("Backups", "P");
    record.set(field::kCustomCodeTable, assetOf("custom", c.bytes));
    const RestorePlanResult result = planRestore(record, current, paths, BackupVariant::pane());
    ASSERT_TRUE(result.plan) << result.error;
    // The one asset becomes four entries in the plan when the phrases are replaced, and none when
    // they are not.
    EXPECT_EQ(result.plan->files.size(), c.replaces ? 4u : 0u);
    EXPECT_EQ(result.plan->phrases, c.said);
    EXPECT_THAT(result.plan->leftOut, IsEmpty());
  }
  // SQLite can create "-shm" and "-wal" files next to a database it opens. Counting the phrases
  // must not leave such files beside the asset.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().string().ends_with("-shm") || entry.path().string().ends_with("-wal"))
        << "read without writing beside it: " << entry.path();
  }
}

// A backup made elsewhere (or made up) may name any folder as DocumentPath;
// only an existing folder in the user's home here is taken.
TEST_F(RestoreCheckTest, ADocumentPathOutsideTheHomeIsIgnored) {
  const fs::path home = dir.file("home");
  fs::create_directories(home / "mine");
  fs::create_directories(dir.file("outside"));
  // The link lies inside the home but leads out of it. It must be judged by where it leads, so
  // comparing the beginning of the path is not enough.
  fs::create_directory_symlink(dir.file("outside"), home / "link-out");
  // Makes the temporary folder the home the plan checks against, so the result does not depend on
  // the computer running the test.
  zanvo::testing::ScopedEnv homeVar("HOME", home.string());
  const RestoreSettings current{"辅码", "BootButtons.plist", "码表", "小鹤", "", ""};
  const std::string ours = paths.documentsDir + "/赞沃输入法/";
  const struct {
    std::string documentPath;
    std::string folder;  // the document folder the plan goes by
  } cases[] = {
      {(home / "mine").string(), (home / "mine").string() + "/赞沃输入法/"},
      {home.string(), home.string() + "/赞沃输入法/"},
      {dir.file("outside"), ours},
      {(home / "link-out").string(), ours},
      {(home / "mine/../..").string(), ours},
      {(home / "missing").string(), ours},
      {"/etc", ours},
      {"mine", ours},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.documentPath);
    PlistDict dict = config_;
    dict["DocumentPath"] = c.documentPath;
    const PlistBytes bytes = getPlistTool()->writePlistToData(PlistValue(dict));
    CloudRecord record("Backups", "D");
    record.set(field::kConfig, assetOf("config", std::string(bytes.begin(), bytes.end())));
    const RestorePlanResult result = planRestore(record, current, paths, BackupVariant::pane());
    ASSERT_TRUE(result.plan) << result.error;
    EXPECT_EQ(result.plan->documentFolder, c.folder);
    // A path that was taken is kept in the settings as written. One that was ignored is stored as
    // empty, so it cannot come into use later through the configuration.
    EXPECT_EQ(result.plan->settings.documentPath, c.folder == ours ? "" : c.documentPath);
  }
}

TEST(SoundExtensionTest, FollowsTheContent) {
  // The size field is zero here and 0x24 in kWav, and both give .wav: "RIFF" and "WAVE" decide,
  // not the size.
  EXPECT_EQ(soundExtension(std::string("RIFF\0\0\0\0WAVEfmt ", 16)), ".wav");
  EXPECT_EQ(soundExtension("OggS\0\x02"), ".ogg");
  // An MP4 file starts with a four-byte size followed by "ftyp". The literal is split because the
  // f would otherwise be read as another digit of the escape \x20.
  EXPECT_EQ(soundExtension(std::string("\0\0\0\x20" "ftypM4A ", 12)), ".m4a");
  // "RIFF" alone is too short to show "WAVE", so it gets .m4a, the fallback for content that is
  // not recognised; empty content gets the same.
  EXPECT_EQ(soundExtension("RIFF"), ".m4a");
  EXPECT_EQ(soundExtension(""), ".m4a");
}

}  // namespace
}  // namespace zanvo::setting
