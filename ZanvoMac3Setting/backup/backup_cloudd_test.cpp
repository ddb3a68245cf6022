// Backups through zanvo-cloudd on a PostgreSQL cluster of this program's
// own: the round trip of every file a backup carries, the restores that
// break off half-way (the server killed mid-download, the program killed
// between two renames and started again), and a server that stops.
#include <atomic>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>

#include "ZanvoMac3Setting/backup/back_up_controller_view.h"
#include "ZanvoMac3Setting/backup/backup_model.h"
#include "ZanvoMac3Setting/cloudui/cloud_status_line.h"
#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/backup/testing/backup_test_support.h"
#include "cloud/account_file.h"
#include "cloud/testing/cloud_environment.h"
#include "cloud/testing/cloud_server_process.h"
#include "cloud/testing/giving_up_proxy.h"
#include "engine/testing/child_process.h"
#include "tables/code_table_rebuild.h"
#include "tables/model_manager.h"
#include "tables/sqlite_db.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using zanvo::testing::cloudEnvironment;
using Words = std::vector<std::string>;

const char* kMainName = "经典版 86 五笔";
const char* kAssistName = "86版五笔辅码";
// The length 16 is given because the literal holds three NUL bytes: 4 for RIFF, 1 for the \x24, 3
// NULs and 8 for "WAVEfmt ". Without it the string would end after five bytes.
const std::string kWav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + "click";
// What the input method is told once the files are settled, whether a restore finished or an
// interrupted one was taken back. The order counts: it gets the new database link and
// configuration before okToUse(true).
const Words kClosingWords = {"needsReloadDBLink", "configNeedsReload", "okToUse(true)", "reloadCandidatesPanel"};

std::filesystem::path resource(const std::string& name) { return zanvo::testing::ShippedEngine::resources() / name; }

// Gives each test the backup world with alice's container on the environment's shared server. One
// set of folders plays both computers: the one that makes the backup and, once its files are
// changed, the one that restores it.
class BackupServerTest : public ::testing::Test, public testing::BackupWorld {
 protected:
  BackupServerTest() {
    cloud = CloudAccess([this] {
      return CloudContainer::openRemote(cloudEnvironment().account("alice"), dir.file("cache"));
    });
    // The server outlives the tests: start each with no backup.
    removeAllBackups();
  }

  // Also called within a test, to start each case with an empty list. ASSERT_TRUE returns from the
  // function it stands in, which a constructor does not allow, hence a void function of its own.
  void removeAllBackups() {
    auto listed = zanvo::testing::queryNow(database(), testing::backupsQuery());
    ASSERT_TRUE(listed) << listed.error().describe();
    for (const CloudRecord& record : listed->records) zanvo::testing::removeNow(database(), record.recordName());
  }

  // Alice's backups go to the server at `url` (its own server, or a proxy in
  // front of one), with a cache folder of their own.
  void useServerAt(const std::string& url, const std::string& cacheName) {
    // Only the address changes; the rest of alice's account is kept. The cache path is worked out
    // in the capture, so the function that opens the container holds no reference to cacheName.
    CloudAccount account = cloudEnvironment().account("alice");
    account.url = url;
    cloud = CloudAccess([account, cache = dir.file(cacheName)] { return CloudContainer::openRemote(account, cache); });
  }

  // Every file a backup carries, the Wubi tables among them.
  void writeEverything() {
    // The names and the files below belong together: the assist text, the main table's text,
    // KeyMaps/小鹤.plist and BootButtons/我的.plist each exist under the name given here. The click
    // sound is the exception: its bytes are in ClickSound.m4a, and 滴答 becomes a file name only on
    // restore.
    writeDict("config.plist", {{"AssistPlanName", kAssistName},
                               {"CodeTableName", kMainName},
                               {"InputPlanName", "小鹤"},
                               {"BootButtonName", "我的.plist"},
                               {"ClickSoundName", "滴答"},
                               {"DisableDatabase", false},
                               {"StartingMode", int32_t{1}}});
    fs::create_directories(documentFolder() / "AssistCodes");
    fs::copy_file(resource(std::string(kAssistName) + ".txt"),
                  documentFolder() / "AssistCodes" / (std::string(kAssistName) + ".txt"));
    fs::copy_file(resource(std::string(kMainName) + ".txt"), documentFolder() / (std::string(kMainName) + ".txt"));
    // The first 300 bytes only, so this file differs from the key map written next from the same
    // source; were the two swapped on restore, the comparison of bytes would show it.
    writeDocument("BootButtons/我的.plist", zanvo::testing::readFile(resource("小鹳双拼.plist")).substr(0, 300));
    writeDocument("KeyMaps/小鹤.plist", zanvo::testing::readFile(resource("小鹳双拼.plist")));
    zanvo::testing::writeFile(dataFile("spScheme.plist"), zanvo::testing::readFile(resource("小鹳双拼.plist")));
    writeDict("silence.plist", {{"org.example.app", "App"}});
    writeDict("PunctuationMapping.plist", {{",", "，"}, {".", "。"}});
    zanvo::testing::writeFile(dataFile("ClickSound.m4a"), kWav);
    // In WAL mode committed rows can stay in custom.db-wal until a checkpoint, so a copy of
    // custom.db alone could lack these three phrases.
    tables::SqliteDb custom(dataFile("custom.db").string(), tables::SqliteDb::Mode::readWriteCreate);
    ASSERT_TRUE(custom.exec("PRAGMA journal_mode=WAL; CREATE TABLE Phrase(code TEXT, word TEXT);"
                            "INSERT INTO Phrase VALUES ('dz', '地址'), ('yx', '邮箱'), ('sj', '手机');"));
    config.loadConfig();
  }

  // Changes or deletes each of them.
  void changeEverything() {
    // Leaves no file of writeEverything as it was: each gets other content, is deleted or, for
    // custom.db, holds other rows. A restore that skipped one would show in the comparison
    // afterwards.
    writeDict("config.plist", {{"AssistPlanName", "不使用辅码"}, {"CodeTableName", "别的"}, {"StartingMode", int32_t{1}}});
    fs::remove(documentFolder() / "AssistCodes" / (std::string(kAssistName) + ".txt"));
    zanvo::testing::writeFile(documentFolder() / (std::string(kMainName) + ".txt"), "工\ta\n");
    fs::remove(documentFolder() / "BootButtons/我的.plist");
    fs::remove(documentFolder() / "KeyMaps/小鹤.plist");
    zanvo::testing::writeFile(dataFile("spScheme.plist"), "other scheme");
    fs::remove(dataFile("silence.plist"));
    writeDict("PunctuationMapping.plist", {{",", ","}});
    fs::remove(dataFile("ClickSound.m4a"));
    tables::SqliteDb custom(dataFile("custom.db").string(), tables::SqliteDb::Mode::readWrite);
    // One phrase goes and one comes, so the count stays at 3 and only a comparison of the rows
    // themselves tells the two states apart.
    ASSERT_TRUE(custom.exec("DELETE FROM Phrase WHERE code = 'yx'; INSERT INTO Phrase VALUES ('x', '新');"));
    // Neither text is a SQLite database, so the row queries after a restore can succeed only on
    // files that an import has made anew.
    zanvo::testing::writeFile(dataFile("mainCodeTable.database"), "not the table");
    zanvo::testing::writeFile(dataFile("assist.database"), "not the table");
    config.loadConfig();
  }

  // Returns a model whose first listing has ended. listBackups sets loading before it returns, so
  // the wait cannot pass before the query is answered.
  std::unique_ptr<BackupModel> listedModel(BackupServices services) {
    auto model = std::make_unique<BackupModel>(std::move(services), BackupVariant::pane(), sheetResolver());
    model->listBackups();
    pumpUntil([&] { return !model->loading(); });
    return model;
  }

  // The files without the databases, whose bytes the restore may change.
  std::map<std::string, std::string> plainFiles() {
    // The keys are full path strings, so the erased names have to be built the same way. The -wal
    // and -shm files go too, as SQLite creates and removes them while connections open and close.
    auto files = allFiles();
    for (const char* name : {"custom.db", "custom.db-wal", "custom.db-shm", "mainCodeTable.database",
                             "assist.database"}) {
      files.erase(dataFile(name).string());
    }
    return files;
  }

  // Row order is part of the result: after writeEverything it is dz, yx, sj, and a restored
  // database has to give the same sequence.
  zanvo::testing::Rows phrases() {
    return zanvo::testing::queryRows(dataFile("custom.db"), "SELECT code, word FROM Phrase ORDER BY rowid");
  }
};

// Makes a backup, alters its sources, restores and compares. Plain files are compared by bytes,
// phrases and tables by rows, since two SQLite files with equal rows may differ in bytes.
TEST_F(BackupServerTest, EveryFileComesBack) {
  writeEverything();
  const auto before = plainFiles();
  const auto phrasesBefore = phrases();

  auto model = listedModel(services());
  dialogs.script({0, "往返"});
  model->backup();
  pumpUntil([&] { return sheet.dismissed == 1; });
  // The model lists again only after kRefreshDelay, and this queue's clock is moved by hand.
  // Loading is already true here, because the model posts that step before the one that closes the
  // sheet, so the next wait is for the new listing.
  queue.advance(BackupModel::kRefreshDelay);
  pumpUntil([&] { return !model->loading(); });
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->cellText(0, "备注"), "往返");
  EXPECT_EQ(model->cellText(0, "来源设备"), "Linux");

  changeEverything();
  // dismissed is still 1 from the backup and would end the wait for the restore at once. The
  // posted commands are cleared for a like reason: the list checked at the end must hold the
  // restore's alone.
  sheet.reset();
  bus.clearPosted();
  dialogs.script({0, {}});
  model->recover(0);
  // Waiting for doneEnabled as well lets a restore that stops on its sheet end the wait, and the
  // sheet's text is then printed by the check.
  pumpUntil([&] { return sheet.dismissed == 1 || sheet.doneEnabled; });
  queue.runPending();
  EXPECT_EQ(sheet.dismissed, 1) << sheet.sink.state().text;
  EXPECT_FALSE(sheet.doneEnabled);

  auto after = plainFiles();
  // The restore adds one file that was not there before, the click sound under its configured
  // name. It is checked and then taken out, so that the sizes below can be equal.
  const std::string sound = documentFolder().string() + "/KeySound/滴答.wav";
  EXPECT_EQ(after[sound], kWav);
  after.erase(sound);
  // The size catches files that should not be there, the loop those that are absent or changed.
  // count comes first, since operator[] would insert an empty entry for an absent path.
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [path, bytes] : before) {
    EXPECT_TRUE(after.count(path) && after[path] == bytes) << path << " differs";
  }
  EXPECT_EQ(phrases(), phrasesBefore);

  // Both tables as an import of the fixture makes them.
  zanvo::testing::ScratchDir reference;
  tables::SilentProgress silent;
  ASSERT_TRUE(tables::rebuildCodeTable(resource(std::string(kMainName) + ".txt"), resource("codetable.database"),
                                       reference.file("main.database"), false, silent)
                  .success);
  ASSERT_TRUE(tables::rebuildCodeTable(resource(std::string(kAssistName) + ".txt"), resource("assist.database"),
                                       reference.file("assist.database"), true, silent)
                  .success);
  const auto mainRows = tables::testing::codeTableRows(dataFile("mainCodeTable.database"));
  // Guards the comparison that follows, as two empty tables would be equal too. The assist tables
  // below are checked for rows for the same reason.
  EXPECT_GT(mainRows.size(), 10000u);
  EXPECT_EQ(mainRows, tables::testing::codeTableRows(reference.file("main.database")));
  for (const char* sql : {"SELECT * FROM TableCode ORDER BY rowid", "SELECT * FROM CodeTable ORDER BY rowid"}) {
    const auto rows = zanvo::testing::queryRows(dataFile("assist.database"), sql);
    EXPECT_FALSE(rows.empty()) << sql;
    EXPECT_EQ(rows, zanvo::testing::queryRows(reference.file("assist.database"), sql)) << sql;
  }
  // The input method lets go of its databases first. Words four to seven are kClosingWords, and
  // the two further needsReloadDBLink follow when it is already in use again.
  EXPECT_EQ(commandsWithFlags(), (Words{"okToUse(false)", "closeDatabase", "needReloadPlan", "needsReloadDBLink",
                                        "configNeedsReload", "okToUse(true)", "reloadCandidatesPanel",
                                        "needsReloadDBLink", "needsReloadDBLink"}));
}

// Kills the server the first time a fetch reports progress short of the end.
class ServerKiller : public testing::ObservedDatabase {
 public:
  using ObservedDatabase::ObservedDatabase;
  // Hands the fetch on with its progress callback wrapped. The wrapper holds this, so the killer
  // has to outlive the download.
  void fetch(std::string recordName, Progress progress, RecordDone done) override {
    ObservedDatabase::fetch(
        std::move(recordName),
        [this, progress](double fraction) {
          // Strictly between 0 and 1 means that the download has begun and is not complete.
          // exchange returns the old value: with reports of 0.2 and 0.5, the first kills the
          // server and the second finds true and only passes its fraction on.
          if (fraction > 0 && fraction < 1 && !killed.exchange(true)) cloudEnvironment().server().kill();
          if (progress) progress(fraction);
        },
        std::move(done));
  }
  std::atomic<bool> killed{false};
};

TEST_F(BackupServerTest, TheServerStoppedMidDownloadChangesNothing) {
  writeEverything();
  saveBackup("大");
  changeEverything();
  // Taken after the changes, since the state that must survive is the one at the moment of the
  // restore, not the one in the backup.
  const auto before = allFiles();

  ServerKiller killer(database());
  // The fixture's services with the database exchanged for the killer. The values are given by
  // position, so their order has to follow the members of BackupServices.
  BackupServices killing{config, dialogs, queue, killer, [] { return true; }, background, imports, prepare};
  auto model = listedModel(killing);
  ASSERT_EQ(model->rowCount(), 1);
  dialogs.script({0, {}});
  model->recover(0);
  pumpUntil([&] { return sheet.doneEnabled || sheet.dismissed > 0; });
  queue.runPending();
  // Started again before the first check, because a failed ASSERT leaves the test at once and
  // later tests use the same server.
  cloudEnvironment().server().start();

  // Without the kill the checks below would prove nothing about a broken download; one that
  // reported no fraction between 0 and 1 would not trigger it.
  EXPECT_TRUE(killer.killed) << "the download ran to its end before the kill";
  // Said in an alert over the window, the sheet gone.
  EXPECT_FALSE(sheet.doneEnabled);
  EXPECT_EQ(sheet.dismissed, 1);
  ASSERT_FALSE(dialogs.shown().empty());
  EXPECT_EQ(dialogs.shown().back().alert.message, kRestoreRefusedText);
  EXPECT_EQ(dialogs.shown().back().alert.style, AlertStyle::warning);
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), StartsWith("取回备份失败："));
  // recover goes on to restoreBackup only with a fetched record. A failed fetch ends at the alert,
  // before a command could be sent.
  EXPECT_THAT(commandsWithFlags(), IsEmpty()) << "the input method never let go of its databases";
  EXPECT_EQ(allFiles(), before);
}

TEST_F(BackupServerTest, KilledBetweenTwoRenamesThenStartedAgain) {
  writeEverything();
  const CloudRecord record = saveBackup("杀");
  changeEverything();
  const auto before = allFiles();
  const std::string accountFile = dir.file("account.json");
  // The helper is a process of its own and reads the account from this file. It works on the same
  // data and document folders as the test, so its half-done work can be seen and taken back from
  // here.
  ASSERT_TRUE(writeAccountFile(accountFile, cloudEnvironment().account("alice")));

  // Files 0 (config.plist), 7 (custom.db after its side files) and 13 (the
  // last, ClickSound.m4a): the program dies just before each.
  for (int stopBefore : {1, 7, 13}) {
    // The rounds build on each other: each ends with the files equal to before, and the next
    // helper starts from that state.
    SCOPED_TRACE(stopBefore);
    zanvo::testing::ChildProcess helper(
        ZANVO_RESTORE_HELPER,
        {"--account", accountFile, "--cache", dir.file("helper-cache"), "--data-home", paths.dataHome, "--documents",
         paths.documentsDir, "--record", record.recordName(), "--stop-before", std::to_string(stopBefore)});
    Words seen;
    // The helper talks in lines: "command X" for a word to the input method, "before N" when it
    // reaches the chosen rename. substr(8) cuts off "command ", which is 8 characters long.
    for (;;) {
      auto line = helper.readLine();
      ASSERT_TRUE(line) << "the helper ended early";
      if (*line == "before " + std::to_string(stopBefore)) break;
      if (line->starts_with("command ")) seen.push_back(line->substr(8));
    }
    EXPECT_THAT(Words(seen.begin(), seen.begin() + 2), ElementsAre("okToUse(false)", "closeDatabase"));
    helper.kill();
    // Shows that the kill left changed files behind, so the equality checked further down is the
    // work of the recovery.
    EXPECT_NE(allFiles(), before) << "killed half-way";

    // Started again.
    bus.clearPosted();
    // Gets only the data folder and a sender, so what the dead process was doing has to be found
    // on disk. It takes the restore back and does not finish it, hence the comparison with before.
    const auto recovery = recoverInterruptedRestore(paths.dataFolder(), config.sender());
    EXPECT_TRUE(recovery.found);
    EXPECT_THAT(recovery.problems, IsEmpty());
    EXPECT_EQ(commandsWithFlags(), kClosingWords) << "the input method gets its databases back";
    EXPECT_EQ(allFiles(), before);
  }

  // Not killed, the same program restores everything.
  zanvo::testing::ChildProcess helper(
      ZANVO_RESTORE_HELPER, {"--account", accountFile, "--cache", dir.file("helper-cache"), "--data-home",
                             paths.dataHome, "--documents", paths.documentsDir, "--record", record.recordName()});
  std::optional<std::string> line;
  // A timeout or the end of the output gives an empty optional, which ends the loop as "done" does
  // and then fails the ASSERT_TRUE.
  while ((line = helper.readLine(std::chrono::seconds(120))) && !line->starts_with("done")) {
  }
  ASSERT_TRUE(line);
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_EQ(zanvo::testing::readFile(dataFile("ClickSound.m4a")), kWav);
  // A completed restore leaves nothing that a later start would take for an interrupted one.
  EXPECT_FALSE(recoverInterruptedRestore(paths.dataFolder(), config.sender()).found);
}

// The server stops while the user works: the list says that the server
// cannot be reached and that the backups are not lost (an empty list alone
// looked like backups gone), a backup says why it failed; both go with
// "重试" once the server is back on its address.
TEST_F(BackupServerTest, AStoppedServerIsSaidAndRetriedNotTakenForLostBackups) {
  registerBuiltInSheets(editors);
  zanvo::testing::PostgresCluster& cluster = cloudEnvironment().cluster();
  // A server of the test's own on the shared cluster: stopping it does not touch the one other
  // tests use, and the saved backup stays in the cluster while it is down.
  auto own = std::make_unique<zanvo::testing::CloudServerProcess>(cluster, dir.file("own.log"));
  // Noted while the first process runs, because the second has to listen on the same port: the
  // model keeps the URL it was given.
  const std::string address = "127.0.0.1:" + std::to_string(own->port());
  useServerAt(own->url(), "own-cache");
  writeDict("config.plist", {{"AssistPlanName", "不使用辅码"}, {"CodeTableName", "不使用主码表"}});
  saveBackup("在服务器上");
  own->stop();

  QScrollArea area;
  area.resize(700, 500);
  auto* pane = new BackUpControllerView(context, services());
  area.setWidgetResizable(true);
  area.setWidget(pane);
  area.show();
  pumpUntil([&] { return !pane->model().loading(); });
  EXPECT_EQ(pane->tableView()->rowCount(), 0);
  // An empty table would also fit an account without backups; listProblem tells the two apart.
  ASSERT_TRUE(pane->model().listProblem());
  EXPECT_EQ(pane->model().listProblem()->code, CloudErrorCode::NetworkFailure);
  CloudStatusLine* status = pane->statusLine();
  EXPECT_TRUE(status->showsProblem());
  EXPECT_THAT(status->text()->text().toStdString(),
              AllOf(HasSubstr("无法连接云端服务器"), HasSubstr("备份并没有丢失"), Not(HasSubstr("cannot talk"))));
  EXPECT_TRUE(status->retryButton()->isVisibleTo(pane));

  dialogs.script({0, QStringLiteral("服务器停着")});
  pane->backupClick();
  pumpUntil([&] { return dialogs.openSheets() == 1; });
  EXPECT_EQ(dialogs.shown().back().alert.message, "备份失败");
  // The server could not be reached at all, so the alert may say flatly that nothing was saved. A
  // lost answer gets other words, as the next test shows.
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(),
              AllOf(HasSubstr("没有保存"), HasSubstr("无法连接云端服务器"), HasSubstr("检查网络和服务器")));
  EXPECT_EQ(dialogs.shown().back().alert.buttons, (QStringList{"重试", "好"}));

  // Back on the same address: the list, then the backup.
  own = std::make_unique<zanvo::testing::CloudServerProcess>(cluster, dir.file("own.log"),
                                                            std::vector<std::string>{"--listen", address});
  // Only the list is asked for again. The alert of the failed backup is still open and is answered
  // further down.
  status->retryButton()->click();
  pumpUntil([&] { return !pane->model().loading(); });
  EXPECT_FALSE(pane->model().listProblem());
  EXPECT_FALSE(status->isVisibleTo(pane));
  ASSERT_EQ(pane->tableView()->rowCount(), 1);
  EXPECT_EQ(pane->tableView()->item(0, 2)->text(), "在服务器上");

  ASSERT_TRUE(dialogs.answer(0));  // 重试
  // Loading turns true when the upload has ended. Only then is its delayed listing on the queue;
  // advancing the clock earlier would miss it.
  pumpUntil([&] { return pane->model().loading(); });
  queue.advance(BackupModel::kRefreshDelay);
  pumpUntil([&] { return !pane->model().loading(); });
  ASSERT_EQ(pane->tableView()->rowCount(), 2);
  EXPECT_EQ(pane->tableView()->item(0, 2)->text(), "服务器停着");
  EXPECT_EQ(dialogs.openSheets(), 0);
}

// A save the server stored whose answer a proxy replaced with 504: the
// backup may have been saved, and is said so (not "没有保存"); "重试" sends
// the same backup again, however often, and the server keeps one.
TEST_F(BackupServerTest, ASaveWhoseAnswerNeverCameIsSaidAndStoredOnce) {
  zanvo::testing::GivingUpProxy proxy(cloudEnvironment().server().port());
  useServerAt(proxy.url(), "proxied-cache");
  writeDict("config.plist", {{"AssistPlanName", "不使用辅码"}, {"CodeTableName", "不使用主码表"}});
  writeDict("silence.plist", {{"org.example.app", "App"}});
  config.loadConfig();
  auto model = listedModel(services());
  ASSERT_EQ(model->rowCount(), 0);

  auto listAgain = [&] {
    pumpUntil([&] { return model->loading(); });
    queue.advance(BackupModel::kRefreshDelay);
    pumpUntil([&] { return !model->loading(); });
  };
  dialogs.script({0, QStringLiteral("代理之后")});
  model->backup();
  // Three alerts, for the first save and two retries. The third stays open until the proxy passes
  // answers on, and answering it makes the fourth save counted below.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    pumpUntil([&] { return dialogs.openSheets() == 1; });
    listAgain();
    const AlertSpec& alert = dialogs.shown().back().alert;
    EXPECT_EQ(alert.message, "备份可能已经保存");
    EXPECT_THAT(alert.informative.toStdString(),
                AllOf(HasSubstr("不知道这次备份是否已经保存"), HasSubstr("代理等得太久"), HasSubstr("只会留下一份"),
                      Not(HasSubstr("没有保存")), Not(HasSubstr("连不上"))));
    EXPECT_EQ(alert.buttons, (QStringList{"重试", "好"}));
    // Holds in each round: a retry goes out under the same record name, so one, two or three saves
    // leave one record.
    ASSERT_EQ(model->rowCount(), 1) << "the server stored it";
    if (round < 2) ASSERT_TRUE(dialogs.answer(0));  // 重试
  }
  // The proxy answers again: the retry is saved, and is the same backup.
  proxy.givesUp = false;
  ASSERT_TRUE(dialogs.answer(0));
  listAgain();
  EXPECT_EQ(dialogs.openSheets(), 0) << dialogs.shown().back().alert.message.toStdString();
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->cellText(0, "备注"), "代理之后");
  EXPECT_EQ(proxy.saves(), 4);
  auto stored = zanvo::testing::queryNow(database(), testing::backupsQuery());
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->records.size(), 1u);
  // The asset's file lies in the snapshot folder, which the model keeps while a retry may come.
  // Had the folder gone with the first save, the repeats would have had no file to send.
  EXPECT_TRUE(stored->records[0].getAsset(backup_fields::kSilenceDict));
}

// A backup made in 五笔 while its table text was gone, restored on a
// computer whose text of that name cannot be imported (one line, empty,
// malformed): nothing is promised, the table and the mode in use stay and
// the alert says why. The backup's phrase database is empty (its computer
// had none): this computer's phrases stay, and the alert says so.
TEST_F(BackupServerTest, ATableTextHereThatCannotBeImportedIsNotPromised) {
  // The config names this table, but the file is not written before saveBackup, so the backup
  // holds a table name without its text.
  const std::string text = std::string(kMainName) + ".txt";
  writeDict("config.plist", {{"AssistPlanName", "不使用辅码"},
                             {"CodeTableName", kMainName},
                             {"QuanPin", false},
                             {"DisableDatabase", true},
                             {"CodeTableVersion", int32_t{0}},
                             {"StartingMode", int32_t{1}}});
  {
    // Creates the table and no rows, so the backup carries a phrase database with nothing in it.
    tables::SqliteDb custom(dataFile("custom.db").string(), tables::SqliteDb::Mode::readWriteCreate);
    ASSERT_TRUE(custom.exec(tables::ModelManager::kCreateCodeTable));
  }
  config.loadConfig();
  saveBackup("五笔，没有码表文件");

  // This computer: 全拼 without a main table, with two phrases.
  writeDict("config.plist", {{"AssistPlanName", "不使用辅码"},
                             {"CodeTableName", "不使用主码表"},
                             {"QuanPin", true},
                             {"DisableDatabase", false},
                             {"CodeTableVersion", int32_t{-1}},
                             {"StartingMode", int32_t{1}}});
  {
    // The same file goes on as this computer's database, and the two phrases are added after the
    // backup was made.
    tables::SqliteDb custom(dataFile("custom.db").string(), tables::SqliteDb::Mode::readWrite);
    ASSERT_TRUE(custom.exec("INSERT INTO CodeTable (\"Code\", \"Table\", \"Weight\") VALUES ('dz', '地址', 0), "
                            "('yx', '邮箱', 0)"));
  }
  config.loadConfig();
  const auto phrasesHere = zanvo::testing::queryRows(dataFile("custom.db"), "SELECT Code, \"Table\" FROM CodeTable");
  ASSERT_EQ(phrasesHere.size(), 2u);

  const struct {
    const char* what;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"one line", "坏", "码表文件只有一行"},
      {"empty", "", "码表文件是空的"},
      {"malformed", "工\ta\n坏\n", "第2行格式错误，请修正: \"坏\""},
  };
  auto model = listedModel(services());
  ASSERT_EQ(model->rowCount(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeDocument(text, c.bytes);
    // After clear, shown()[0] is the confirmation and shown()[1] the result; alerts left from the
    // previous case would shift both.
    dialogs.clear();
    sheet.reset();
    dialogs.script({0, {}});
    model->recover(0);
    pumpUntil([&] { return dialogs.openSheets() == 1 || sheet.doneEnabled; });
    EXPECT_FALSE(sheet.doneEnabled) << sheet.sink.state().text;
    ASSERT_EQ(dialogs.shown().size(), 2u);
    // The confirmation comes before the download, when the backup's phrases are not yet known, so
    // it speaks of replacing them. The result alert then has to say that they stayed.
    EXPECT_THAT(dialogs.shown()[0].alert.informative.toStdString(), HasSubstr("这台电脑上的自定义短语也将换成备份中的"));
    const AlertSpec& alert = dialogs.shown()[1].alert;
    EXPECT_EQ(alert.message, "备份已恢复，但有文件没有恢复");
    const std::string said = alert.informative.toStdString();
    EXPECT_THAT(said, AllOf(HasSubstr("这台电脑上的“" + text + "”无法导入：" + c.why),
                            HasSubstr("仍不使用主码表"), HasSubstr("输入模式仍是“全拼”"), Not(HasSubstr("已导入")),
                            Not(HasSubstr("正在后台重新导入")),
                            HasSubstr("备份中没有自定义短语，这台电脑上的自定义短语没有改动")));
    ASSERT_TRUE(dialogs.answer(0));
    // The four values here differ from the backup's (五笔, false, true, 0), so one taken over from
    // it would show.
    EXPECT_EQ(config.codeTableName(), "不使用主码表");
    EXPECT_TRUE(config.quanPin());
    EXPECT_FALSE(config.disableDatabase());
    EXPECT_EQ(config.codeTableVersion(), -1);
    EXPECT_FALSE(fs::exists(dataFile("mainCodeTable.database")));
    EXPECT_EQ(zanvo::testing::readFile(documentFolder() / text), c.bytes) << "the text here is left as it is";
    EXPECT_EQ(zanvo::testing::queryRows(dataFile("custom.db"), "SELECT Code, \"Table\" FROM CodeTable"), phrasesHere);
  }
}

// A backup whose own table text the import would refuse (made from a
// broken text): the text is not put in place and no import is promised. A
// computer without that table keeps its table and mode; one that types
// with the same table keeps its text and database.
TEST_F(BackupServerTest, ABackupsOwnTableTextThatCannotBeImportedIsNotRestored) {
  const std::string text = std::string(kMainName) + ".txt";
  const std::string good = zanvo::testing::readFile(resource(text));
  // The config each backup is made with. In the last case it stays in place, since that computer
  // types with the same table; the other two replace it.
  const PlistDict wubi = {{"AssistPlanName", "不使用辅码"}, {"CodeTableName", kMainName},
                          {"QuanPin", false},             {"DisableDatabase", true},
                          {"CodeTableVersion", int32_t{0}}, {"StartingMode", int32_t{1}}};
  const struct {
    const char* what;
    std::string bytes;
    const char* why;
    bool sameTableHere;
  } cases[] = {
      {"one line, no table here", "坏", "码表文件只有一行", false},
      {"malformed, no table here", "工\ta\n坏\n", "第2行格式错误，请修正: \"坏\"", false},
      {"one line, the same table here", "坏", "码表文件只有一行", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Row 0 has to be this case's backup, so those of earlier cases go first.
    removeAllBackups();
    writeDict("config.plist", wubi);
    writeDocument(text, c.bytes);
    config.loadConfig();
    saveBackup(c.what);

    if (c.sameTableHere) {
      writeDocument(text, good);
      // Not a real database, just bytes that would be gone if an import wrote the file.
      zanvo::testing::writeFile(dataFile("mainCodeTable.database"), "the table here");
    } else {
      // Removes the text that was just backed up. If it stayed, it would count as this computer's
      // own, and the later check that no text is put in place could not hold.
      fs::remove(documentFolder() / text);
      fs::remove(dataFile("mainCodeTable.database"));
      writeDict("config.plist", {{"AssistPlanName", "不使用辅码"},
                                 {"CodeTableName", "不使用主码表"},
                                 {"QuanPin", true},
                                 {"DisableDatabase", false},
                                 {"CodeTableVersion", int32_t{-1}},
                                 {"StartingMode", int32_t{1}}});
    }
    config.loadConfig();

    auto model = listedModel(services());
    ASSERT_EQ(model->rowCount(), 1);
    dialogs.clear();
    sheet.reset();
    dialogs.script({0, {}});
    model->recover(0);
    pumpUntil([&] { return dialogs.openSheets() == 1 || sheet.doneEnabled; });
    EXPECT_FALSE(sheet.doneEnabled) << sheet.sink.state().text;
    ASSERT_EQ(dialogs.shown().size(), 2u);
    const AlertSpec& alert = dialogs.shown()[1].alert;
    EXPECT_EQ(alert.message, "备份已恢复，但有文件没有恢复");
    const std::string said = alert.informative.toStdString();
    EXPECT_THAT(said, AllOf(HasSubstr("备份中它的码表文件无法导入：" + std::string(c.why)), Not(HasSubstr("已导入")),
                            Not(HasSubstr("正在后台重新导入"))));
    ASSERT_TRUE(dialogs.answer(0));
    // Runs what is still queued, so that a late alert about a failed import would be counted by
    // the next line.
    queue.runPending();
    EXPECT_EQ(dialogs.openSheets(), 0) << dialogs.shown().back().alert.message.toStdString();
    if (c.sameTableHere) {
      EXPECT_THAT(said, HasSubstr("这台电脑上的“" + text + "”和正在使用的主码表没有改动"));
      EXPECT_EQ(config.codeTableName(), kMainName);
      EXPECT_EQ(zanvo::testing::readFile(documentFolder() / text), good);
      EXPECT_EQ(zanvo::testing::readFile(dataFile("mainCodeTable.database")), "the table here");
    } else {
      EXPECT_THAT(said, AllOf(HasSubstr("这台电脑上也没有它的码表文件"), HasSubstr("仍不使用主码表"),
                              HasSubstr("输入模式仍是“全拼”")));
      EXPECT_EQ(config.codeTableName(), "不使用主码表");
      EXPECT_TRUE(config.quanPin());
      EXPECT_FALSE(config.disableDatabase());
      EXPECT_EQ(config.codeTableVersion(), -1);
      EXPECT_FALSE(fs::exists(documentFolder() / text)) << "the backup's text is not put in place";
      EXPECT_FALSE(fs::exists(dataFile("mainCodeTable.database")));
    }
  }
}

// A text here that passes the checks but whose import fails after the
// restore was said done (it broke in between) gets an alert of its own.
TEST_F(BackupServerTest, AnImportThatFailsAfterTheRestoreWasSaidDoneIsSaid) {
  const std::string text = std::string(kMainName) + ".txt";
  writeDict("config.plist", {{"AssistPlanName", "不使用辅码"},
                             {"CodeTableName", kMainName},
                             {"QuanPin", false},
                             {"DisableDatabase", true},
                             {"CodeTableVersion", int32_t{0}},
                             {"StartingMode", int32_t{1}}});
  config.loadConfig();
  saveBackup("五笔");
  writeDict("config.plist", {{"AssistPlanName", "不使用辅码"}, {"CodeTableName", "不使用主码表"}, {"StartingMode", int32_t{1}}});
  config.loadConfig();
  fs::copy_file(resource(text), documentFolder() / text);

  // Holds import jobs until runAll, which opens the gap between the restore's alert and the
  // import. It has to be in imports before services() hands them to the model.
  testing::HeldJobs held;
  imports = held.dispatcher();
  auto model = listedModel(services());
  ASSERT_EQ(model->rowCount(), 1);
  dialogs.script({0, {}});
  model->recover(0);
  pumpUntil([&] { return dialogs.openSheets() == 1; });
  EXPECT_EQ(sheet.dismissed, 1);
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(),
              AllOf(HasSubstr("已导入这台电脑上的“" + text + "”"), HasSubstr("正在后台重新导入")));
  ASSERT_TRUE(dialogs.answer(0));
  // One job only: the assist plan is 不使用辅码, so just the main table is to be imported.
  ASSERT_EQ(held.size(), 1u);

  // The restore accepted the good text and promised an import; the job meets the file as it is
  // when it runs, now a single line.
  writeDocument(text, "坏");
  held.runAll();
  pumpUntil([&] { return sheet.doneEnabled; });
  ASSERT_EQ(dialogs.openSheets(), 1);
  const AlertSpec& alert = dialogs.shown().back().alert;
  EXPECT_EQ(alert.message, "恢复的码表没有导入");
  EXPECT_EQ(alert.style, AlertStyle::warning);
  EXPECT_THAT(alert.informative.toStdString(),
              AllOf(HasSubstr("恢复的主码表“" + std::string(kMainName) + "”没有导入：码表文件只有一行"),
                    HasSubstr("输入法仍使用原来的码表")));
  EXPECT_FALSE(fs::exists(dataFile("mainCodeTable.database")));
}

}  // namespace
}  // namespace zanvo::setting
