#include "ZanvoMac3Setting/panes/sec_pri_model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "engine/testing/scoped_env.h"
#include "platform/testing/event_loop.h"
#include "tables/sqlite_db.h"
#include "tables/user_dict_file.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using testing::SettingFixture;
using testing::Words;
using WordSet = std::set<std::pair<std::string, std::string>>;

// Names in order, without their arguments: the two "okToUse" entries are the start and the end of
// the handshake, and a comparison with this list does not look at the flag each carries.
const Words kOpenAndClose = {"okToUse", "closeDatabase", "needsReloadDBLink", "okToUse"};

// Adds the words to a dictionary at `path`, creating the file and its one table when they are
// missing. A failed ASSERT leaves only this helper, not the test that called it.
void makeUserDict(const std::string& path, const WordSet& words) {
  tables::SqliteDb db(path, tables::SqliteDb::Mode::readWriteCreate);
  // WAL mode is stored in the database file, so later openings use it as well and the words can
  // sit in a "-wal" file beside it. Export and import are thus tried on a database that may have
  // side files.
  ASSERT_TRUE(db.exec("PRAGMA journal_mode = WAL")) << db.error();
  ASSERT_TRUE(db.exec("CREATE TABLE IF NOT EXISTS Quanpin (Py TEXT NOT NULL, Word TEXT NOT NULL, "
                      "Weight double NOT NULL, New BOOL NOT NULL DEFAULT true)"))
      << db.error();
  // ?1 takes the pinyin and ?2 the word; Weight is the constant 1 and New falls back to its
  // default. One prepared statement serves all pairs.
  tables::SqliteStatement insert = db.prepare("INSERT INTO Quanpin (Py, Word, Weight) VALUES (?1, ?2, 1)");
  for (const auto& [py, word] : words) ASSERT_TRUE(insert.bind(1, py).bind(2, word).run()) << db.error();
}

// The pairs in the table, without order or repeats. When the query cannot be prepared the result
// is an empty set, so an unreadable file looks like an empty dictionary; comparing with a
// non-empty set also proves that the file could be read.
WordSet wordsOf(const std::string& path) {
  tables::SqliteDb db(path, tables::SqliteDb::Mode::readOnly);
  WordSet words;
  tables::SqliteStatement select = db.prepare("SELECT Py, Word FROM Quanpin");
  if (!select.isValid()) return words;
  while (select.step() == tables::SqliteStatement::Step::row) words.emplace(select.text(0), select.text(1));
  return words;
}

// Runs argv as told and remembers what it was given.
class RecordingLauncher final : public PrivilegedLauncher {
 public:
  // Calls `done` before it returns, so a test can look at the alerts straight after
  // runUninstallScript() without turning the event loop. The arguments are stored first, so they
  // are there even for a run that reports failure.
  void run(const std::vector<std::string>& argv, Done done) override {
    runs.push_back(argv);
    done(status, {});
  }
  // Read on each run, so a test may change it between runs without making a new model.
  int status = 0;
  std::vector<std::vector<std::string>> runs;
};

// Keeps everything the model's services point at or read. Paths are built from the base fixture's
// `dir`, which exists before these members are initialised.
class SecPriModelTest : public ::testing::Test, protected SettingFixture {
 protected:
  SecPriModelTest() {
    // New folders get their mode through the umask: with 002, 0777 becomes 0775, which the script
    // check refuses as group-writable. The chmod that follows sets the script's own folder to 0755
    // whatever the umask is.
    fs::create_directories(scripts);
    ::chmod(scripts.c_str(), 0755);
    // Files the test writes belong to this process's user, so naming that user as script owner
    // makes them pass as root's and sends the run to `launcher`.
    model = makeModel(::getuid());
  }

  // `scriptOwner` stands for root: the model runs as this process's user.
  std::unique_ptr<SecPriModel> makeModel(uid_t scriptOwner) {
    SecPriModel::Services services;
    services.launcher = &launcher;
    // The pointer is copied here: a test that sets `ownLauncher` must do so before it makes its
    // model.
    services.userLauncher = ownLauncher;
    // symlink_status looks at the link itself, so a symbolic link in the script's place is still
    // handed to the model and must be refused by its check, not overlooked as missing.
    services.uninstallScript = [this] { return fs::exists(fs::symlink_status(script)) ? script : std::string(); };
    // Copied by value, unlike the script, program and package lookups around it, which go through
    // `this` and see later changes.
    services.packaged = packaged;
    services.programPath = [this] { return program; };
    // Stands in for the dpkg query: only an exact path match yields a package name, and "" means
    // that no package lists the file.
    services.packageOf = [this](const std::string& path) {
      auto it = packageFiles.find(path);
      return it == packageFiles.end() ? std::string() : it->second;
    };
    services.scriptOwner = scriptOwner;
    // Ends the folder check at the test folder. The folders above it, such as the system's
    // temporary folder, have owners and modes the test does not control.
    services.trustedTop = dir.path().string();
    services.userId = ::getuid();
    // Counts instead of ending the process, so a test can tell "not yet" (0) from "once" (1).
    services.terminate = [this] { ++terminated; };
    // A fixed time, so nothing the model derives from the clock varies between runs.
    services.clock = [] { return std::chrono::system_clock::from_time_t(1700000000); };
    return std::make_unique<SecPriModel>(context, std::move(services));
  }

  std::string user() const { return dataFile("user.db").string(); }
  // The mode is set by chmod after writing because the umask would strip bits from it at creation:
  // 0777 under 022 would end up as 0755 and pass the check it is meant to fail.
  void writeScript(mode_t mode) {
    zanvo::testing::writeFile(script, "exit 0\n");
    ::chmod(script.c_str(), mode);
  }

  // How the uninstall script lies, and whether it may run.
  struct ScriptCase {
    // Goes into the failure trace, to tell which case of the loop failed.
    const char* what;
    std::function<void()> arrange;
    bool runs;
  };
  // Lays `c` out afresh (no script, the prefix's folders 0755) and lets the
  // model try the script.
  void runScriptCase(const ScriptCase& c) {
    // Removes a symbolic link itself and not its target, and does nothing when there is no script.
    // The chmod after it undoes a 0775 left by an earlier case.
    fs::remove(script);
    ::chmod((dir.path() / "lib").c_str(), 0755);
    c.arrange();
    launcher.runs.clear();
    userLauncher.runs.clear();
    dialogs.clear();
    // Enters after the question, so neither the critical alert nor the package check of
    // uninstall() takes part; what happens depends on the script check and the launcher alone.
    model->runUninstallScript();
  }

  // Two recorders, so a test can tell which rights were used: this one stands for administrator
  // rights, the next for the user's own.
  RecordingLauncher launcher;
  RecordingLauncher userLauncher;
  // The one for an install of the user's own, as models are made.
  PrivilegedLauncher* ownLauncher = &userLauncher;
  // Must be declared before `script` and `program`, which are built from it in declaration order.
  std::string scripts = dir.file("lib/zanvo");
  std::string script = scripts + "/uninstall.sh";
  std::string program = scripts + "/ZanvoMac3Setting";
  // A build for a distribution package, and the files dpkg lists (path to
  // package), as the model is made.
  bool packaged = false;
  std::map<std::string, std::string> packageFiles;
  int terminated = 0;
  // Declared last and so destroyed first, while the launchers and the fields its lambdas read
  // still exist.
  std::unique_ptr<SecPriModel> model;
};

// The handshake brackets the copy and the replace only: while a chooser or
// the question is open the input method types.
TEST_F(SecPriModelTest, ExportAndImportBracketOnlyTheFileWork) {
  makeUserDict(user(), {{"nihao", "你好"}});
  const std::string target = dir.file("export.db");
  const std::string text = dir.file("words.txt");
  zanvo::testing::writeFile(text, "nihao 你好\n");

  // Cancelled choosers.
  model->gotoExportUserdict();
  EXPECT_EQ(commands(), Words{}) << "the input method is locked out while the chooser is open";
  // std::nullopt is a cancelled chooser; a path is a chosen file.
  ASSERT_TRUE(dialogs.answerPathChooser(std::nullopt));
  EXPECT_EQ(commands(), Words{});
  model->gotoImportUserdict();
  EXPECT_EQ(dialogs.pathChooserSuffixes().back(), QStringList{"db"});
  EXPECT_EQ(commands(), Words{}) << "the input method is locked out while the chooser is open";
  ASSERT_TRUE(dialogs.answerPathChooser(std::nullopt));
  EXPECT_EQ(commands(), Words{});
  EXPECT_TRUE(dialogs.shown().empty());

  // An export onto an existing file replaces it with the words.
  zanvo::testing::writeFile(target, "old");
  bus.clearPosted();
  model->gotoExportUserdict();
  ASSERT_TRUE(dialogs.answerPathChooser(QString::fromStdString(target)));
  EXPECT_EQ(commands(), kOpenAndClose);
  EXPECT_EQ(wordsOf(target), (WordSet{{"nihao", "你好"}}));
  EXPECT_EQ(dialogs.messages(), QStringList{"用户词库已导出"}) << "an export says it is done";
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::HasSubstr(target));
  ASSERT_TRUE(dialogs.answer(0));

  // Files that are no user dictionary: an alert each, nothing changes.
  const std::string truncated = dir.file("truncated.db");
  // Half of a valid database still begins with the SQLite header, so a check of the first bytes
  // alone would accept it. The text file has no such header, and the third file is a sound
  // database without the dictionary's table.
  fs::copy_file(target, truncated);
  fs::resize_file(truncated, fs::file_size(truncated) / 2);
  const std::string noTables = dir.file("other.db");
  {
    // The inner scope closes this connection before the model opens the file.
    tables::SqliteDb db(noTables, tables::SqliteDb::Mode::readWriteCreate);
    ASSERT_TRUE(db.exec("CREATE TABLE notes (body TEXT)"));
  }
  for (const std::string& bad : {text, truncated, noTables}) {
    SCOPED_TRACE(bad);
    bus.clearPosted();
    dialogs.clear();
    model->gotoImportUserdict();
    ASSERT_TRUE(dialogs.answerPathChooser(QString::fromStdString(bad)));
    EXPECT_EQ(commands(), Words{}) << "a refused file touches no database";
    ASSERT_EQ(dialogs.messages(), QStringList{"无法导入这个文件"});
    EXPECT_THAT(dialogs.shown()[0].alert.informative.toStdString(), ::testing::HasSubstr("当前的用户词库没有改变"));
    ASSERT_TRUE(dialogs.answer(0));
    // Checked after the alert is closed, so a change made on closing it would show too.
    EXPECT_EQ(wordsOf(user()), (WordSet{{"nihao", "你好"}}));
  }

  // A valid import asks first; 取消, the default, changes nothing.
  const std::string chosen = dir.file("chosen.db");
  makeUserDict(chosen, {{"shurufa", "输入法"}});
  bus.clearPosted();
  dialogs.clear();
  model->gotoImportUserdict();
  ASSERT_TRUE(dialogs.answerPathChooser(QString::fromStdString(chosen)));
  ASSERT_EQ(dialogs.messages(), QStringList{"用“chosen.db”替换当前的用户词库？"});
  const AlertSpec& ask = dialogs.shown()[0].alert;
  EXPECT_EQ(ask.buttons, (QStringList{"替换", "取消"}));
  // An index into `buttons`: 1 is 取消, so Return keeps the current dictionary.
  EXPECT_EQ(ask.defaultButton, 1);
  EXPECT_THAT(ask.informative.toStdString(), ::testing::HasSubstr("副本"));
  EXPECT_EQ(commands(), Words{}) << "the input method is locked out while the user decides";
  ASSERT_TRUE(dialogs.answer(1));
  EXPECT_EQ(commands(), Words{});
  EXPECT_EQ(wordsOf(user()), (WordSet{{"nihao", "你好"}}));

  // 替换 replaces the words and says where the copy of the old ones is.
  bus.clearPosted();
  dialogs.clear();
  model->gotoImportUserdict();
  ASSERT_TRUE(dialogs.answerPathChooser(QString::fromStdString(chosen)));
  ASSERT_TRUE(dialogs.answer(0));
  EXPECT_EQ(commands(), kOpenAndClose);
  EXPECT_EQ(wordsOf(user()), (WordSet{{"shurufa", "输入法"}}));
  std::vector<std::string> snapshots;
  // An empty name gives the data folder itself, where the snapshot is stored next to user.db.
  for (const auto& entry : fs::directory_iterator(dataFile(""))) {
    if (entry.path().filename().string().starts_with(tables::kImportSnapshotPrefix)) {
      snapshots.push_back(entry.path().string());
    }
  }
  ASSERT_EQ(snapshots.size(), 1u);
  // The snapshot must hold the words from before the replacement, while user.db now holds the
  // chosen file's.
  EXPECT_EQ(wordsOf(snapshots[0]), (WordSet{{"nihao", "你好"}}));
  ASSERT_EQ(dialogs.messages(), (QStringList{"用“chosen.db”替换当前的用户词库？", "用户词库已导入"}));
  EXPECT_THAT(dialogs.shown()[1].alert.informative.toStdString(), ::testing::HasSubstr(snapshots[0]));
  ASSERT_TRUE(dialogs.answer(0));
  dialogs.clear();

  // Without a user.db the export alerts and leaves the target as it was.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(user() + suffix);
  bus.clearPosted();
  model->gotoExportUserdict();
  ASSERT_TRUE(dialogs.answerPathChooser(QString::fromStdString(target)));
  // The absence of user.db is noticed only inside the handshake, so the four commands still go out
  // and the input method is given its database back even though nothing was copied.
  EXPECT_EQ(commands(), kOpenAndClose);
  EXPECT_EQ(dialogs.messages(), QStringList{"没有可导出的用户词库"});
  EXPECT_EQ(wordsOf(target), (WordSet{{"nihao", "你好"}}));
}

TEST_F(SecPriModelTest, CancelOnEachAlertChangesNothingAndSendsNothing) {
  config.setFontSize(24);
  config.saveConfig();
  // Without a script uninstall() would show its "no script" alert, which asks nothing and has no
  // 取消 to test.
  writeScript(0755);
  // Drops what the preparation may have posted, so the empty list below speaks for the three
  // actions alone.
  bus.clearPosted();
  for (void (SecPriModel::*action)() : {&SecPriModel::gotoCleanUserdict, &SecPriModel::factoryReset,
                                        &SecPriModel::uninstall}) {
    (model.get()->*action)();
    // One open sheet on each round also shows that the previous answer closed its own.
    ASSERT_EQ(dialogs.openSheets(), 1);
    EXPECT_EQ(dialogs.shown().back().alert.buttons[1], "取消");
    EXPECT_EQ(dialogs.shown().back().alert.defaultButton, 1) << "Return keeps everything";
    ASSERT_TRUE(dialogs.answer(1));  // "取消"
  }
  EXPECT_EQ(dialogs.messages(), (QStringList{"注意", "注意", "注意"}));
  // The alerts are not cleared between rounds, so index 1 is the second action, the factory reset.
  EXPECT_EQ(dialogs.shown()[1].alert.style, AlertStyle::critical);
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(launcher.runs.empty());
  EXPECT_EQ(terminated, 0);
  EXPECT_EQ(config.fontSize(), 24);

  model->gotoCleanUserdict();
  ASSERT_TRUE(dialogs.answer(0));  // "继续"
  EXPECT_EQ(commands(), Words{"resetUserDict"});
}

TEST_F(SecPriModelTest, FactoryResetRemovesTheSettingsAndKeepsTheUserData) {
  // The settings changed here differ from their defaults, so the reload at the end can tell a
  // reset value from one that was never touched.
  config.setQuanPin(false);
  config.setFontSize(24);
  config.setCodeTableName("五笔");
  config.setCodeTableVersion(1);
  config.setAssistPlanName("自然码辅码");
  config.setAssistCodePlanVersion(1);
  config.saveConfig();
  makeUserDict(user(), {{"nihao", "你好"}});
  writeDocument("码表/五笔.txt", "a 工\n");
  // config.plist keeps the real settings just saved; the other files get a marker "x", which shows
  // later whether a file was removed, written anew or left alone.
  for (const std::string& name : SecPriModel::factoryResetFiles()) {
    if (name != "config.plist") zanvo::testing::writeFile(dataFile(name), "x");
  }
  // Databases of the imported tables with side files of their own. They must survive although the
  // reset removes files with the same endings that belong to its own databases.
  const std::vector<std::string> kept = {"mainCodeTable.database", "mainCodeTable.database-wal", "assist.database",
                                         "assist.database-journal"};
  for (const std::string& name : kept) zanvo::testing::writeFile(dataFile(name), "table");
  for (const char* extra : {"main.database-wal", "main.database-shm"}) {
    zanvo::testing::writeFile(dataFile(extra), "x");
  }
  bus.clearPosted();

  model->factoryReset();
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::HasSubstr("码表都会被保留"));
  ASSERT_TRUE(dialogs.answer(0));  // "重置"

  // Done, and said so: the program ends when the user has read it.
  EXPECT_EQ(terminated, 0);
  // The work is done before this alert appears, but the end of the program waits for its answer:
  // `terminated` goes from 0 to 1 only after it.
  ASSERT_EQ(dialogs.messages().back(), "已恢复默认设置");
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::HasSubstr("码表"));
  ASSERT_TRUE(dialogs.answer(0));
  EXPECT_EQ(terminated, 1);
  // Repeats count in this comparison: "configNeedsReload" is expected twice, and the last
  // "okToUse" comes only after both reload commands.
  EXPECT_EQ(commands(), (Words{"okToUse", "closeDatabase", "configNeedsReload", "configNeedsReload",
                               "needsReloadDBLink", "reloadCandidatesPanel", "okToUse"}));
  // The save writes the three settings files afresh; the rest are gone.
  for (const std::string& name : SecPriModel::factoryResetFiles()) {
    // The property lists other than spScheme.plist exist again with fresh contents, so the test is
    // that the marker is gone. spScheme.plist and the databases must not exist at all.
    if (name.ends_with(".plist") && name != "spScheme.plist") {
      EXPECT_NE(zanvo::testing::readFile(dataFile(name)), "x") << name;
    } else {
      EXPECT_FALSE(fs::exists(dataFile(name))) << name;
    }
  }
  for (const char* extra : {"main.database-wal", "main.database-shm"}) {
    EXPECT_FALSE(fs::exists(dataFile(extra))) << extra;
  }
  // The imported tables stay under their names, out of use until the
  // code-table mode is chosen again.
  for (const std::string& name : kept) EXPECT_EQ(zanvo::testing::readFile(dataFile(name)), "table") << name;
  EXPECT_EQ(wordsOf(user()), (WordSet{{"nihao", "你好"}}));
  EXPECT_TRUE(fs::exists(documentFolder() / "码表/五笔.txt"));
  // A second manager reads from disk, so the checks below cover what was saved and not what the
  // first one holds in memory.
  ConfigManager loaded{paths, bus};
  loaded.loadConfig();
  EXPECT_TRUE(loaded.quanPin());
  EXPECT_FALSE(loaded.isCodeTableModeOn());
  EXPECT_EQ(loaded.codeTableName(), "五笔");
  // The names stay as set while both versions go from 1 to -1, the sign that the kept tables are
  // not in use.
  EXPECT_EQ(loaded.codeTableVersion(), -1);
  EXPECT_EQ(loaded.assistPlanName(), "自然码辅码");
  EXPECT_EQ(loaded.assistCodePlanVersion(), -1);
  EXPECT_EQ(loaded.fontSize(), 16);
  EXPECT_EQ(loaded.silenceDict(), BaseConfigManager::defaultSilenceApps());
  EXPECT_EQ(loaded.puncMapDict(), BaseConfigManager::defaultPunctuationMapping());
}

TEST_F(SecPriModelTest, TheUninstallScriptMustBeSafeToRunAsRoot) {
  const std::string elsewhere = dir.file("elsewhere.sh");
  const ScriptCase cases[] = {
      {"a root-style script", [&] { writeScript(0755); }, true},
      {"a 0777 script", [&] { writeScript(0777); }, false},
      {"a group-writable script", [&] { writeScript(0775); }, false},
      {"a symbolic link",
       [&] {
         // The target is an ordinary 0755 file of the right owner, so only the link can be the
         // reason for the refusal.
         zanvo::testing::writeFile(elsewhere, "exit 0\n");
         ::chmod(elsewhere.c_str(), 0755);
         fs::create_symlink(elsewhere, script);
       },
       false},
      {"a group-writable folder",
       [&] {
         // The script itself is in order here; the folder two levels up is not. Whoever may write
         // to a folder can swap what lies in it, so a good mode on the script is not enough.
         writeScript(0755);
         ::chmod((dir.path() / "lib").c_str(), 0775);
       },
       false},
      {"no script at all", [] {}, false},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.what);
    runScriptCase(c);
    if (c.runs) {
      ASSERT_EQ(launcher.runs.size(), 1u);
      // The shell gets the script as an argument with its path resolved, so the path that runs is
      // the canonical one even if the test folder is reached through a link.
      EXPECT_EQ(launcher.runs[0], (std::vector<std::string>{"/bin/sh", fs::canonical(script).string()}));
      EXPECT_EQ(dialogs.messages(), QStringList{"赞沃输入法已卸载"});
    } else {
      EXPECT_TRUE(launcher.runs.empty());
      // For the case without a script only the absence of a run is checked, not the wording of an
      // alert.
      if (fs::exists(fs::symlink_status(script))) {
        ASSERT_EQ(dialogs.messages(), QStringList{"无法卸载"});
        ASSERT_TRUE(dialogs.answer(0));
      }
    }
  }
}

// An install of the user's own (cmake --install --prefix ~/.local): its
// script is the user's, not root's, and runs with the user's rights when it
// and the folders up to its prefix are the user's alone.
TEST_F(SecPriModelTest, TheUsersOwnInstallIsUninstalledWithTheUsersRights) {
  // Any user id other than this process's will do as "root": if the tests run as 1000, the owner
  // is 1001, so the script is not root's but is the user's, which selects the user's launcher.
  model = makeModel(::getuid() + 1);
  const ScriptCase cases[] = {
      {"the user's script", [&] { writeScript(0755); }, true},
      {"a 0777 script", [&] { writeScript(0777); }, false},
      {"a group-writable folder of the prefix",
       [&] {
         writeScript(0755);
         ::chmod((dir.path() / "lib").c_str(), 0775);
       },
       false},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.what);
    runScriptCase(c);
    // Holds for the refused cases too: a script that fails the check must not fall back to
    // administrator rights.
    EXPECT_TRUE(launcher.runs.empty()) << "no administrator rights";
    if (c.runs) {
      ASSERT_EQ(userLauncher.runs.size(), 1u);
      EXPECT_EQ(userLauncher.runs[0], (std::vector<std::string>{"/bin/sh", fs::canonical(script).string()}));
      EXPECT_EQ(dialogs.messages(), QStringList{"赞沃输入法已卸载"});
    } else {
      EXPECT_TRUE(userLauncher.runs.empty());
      ASSERT_EQ(dialogs.messages(), QStringList{"无法卸载"});
      ASSERT_TRUE(dialogs.answer(0));
    }
  }
}

TEST_F(SecPriModelTest, TheLaunchersStatusDecidesWhatFollows) {
  writeScript(0755);
  writeDocument("码表/五笔.txt", "a 工\n");
  config.saveConfig();
  userDefaults.setValue("CloseSuperSPMark", true);
  // Writes the setting out at once, so that the preferences file exists and its later removal
  // means something.
  userDefaults.sync();
  const std::string settingsFile = userDefaults.fileName().toStdString();
  ASSERT_TRUE(fs::exists(settingsFile));
  // What must hold after every run that did not succeed: the data, the documents and the
  // preferences are there and the program goes on.
  const auto kept = [&] {
    EXPECT_TRUE(fs::exists(dataFile("config.plist")));
    EXPECT_TRUE(fs::exists(documentFolder()));
    EXPECT_TRUE(fs::exists(settingsFile));
    EXPECT_EQ(terminated, 0);
  };

  launcher.status = kPkexecDismissed;
  ::testing::internal::CaptureStdout();
  model->runUninstallScript();
  // The status is printed on its own line, and a dismissed password prompt adds the second line.
  // It is the one non-zero status here that brings no alert.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "126\nUser cancelled\n");
  EXPECT_TRUE(dialogs.shown().empty()) << "the user said no";
  kept();

  // A failure is said, and the user's data waits for an uninstall that works.
  struct Failure {
    int status;
    const char* says;
  };
  // Three kinds of failure with their own wording: authorisation refused, a script that ended with
  // a status, and -1 for a run that did not finish.
  for (const Failure& f : {Failure{kPkexecNotAuthorized, "没有获得管理员授权"}, Failure{1, "以状态 1 结束"},
                           Failure{-1, "没能运行完"}}) {
    SCOPED_TRACE(f.status);
    launcher.status = f.status;
    dialogs.clear();
    ::testing::internal::CaptureStdout();
    model->runUninstallScript();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(dialogs.messages(), QStringList{"卸载没有完成"});
    const std::string informative = dialogs.shown()[0].alert.informative.toStdString();
    EXPECT_THAT(informative, ::testing::HasSubstr(f.says));
    // The alert offers the command to run by hand, with the resolved path.
    EXPECT_THAT(informative, ::testing::HasSubstr("sudo sh " + fs::canonical(script).string()));
    ASSERT_TRUE(dialogs.answer(0));
    // Checked after the alert is closed, so closing a failure neither removes data nor ends the
    // program, unlike closing the success alert.
    kept();
  }

  launcher.status = 0;
  dialogs.clear();
  ::testing::internal::CaptureStdout();
  model->runUninstallScript();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "0\n");
  EXPECT_FALSE(fs::exists(dataFile("")));
  EXPECT_FALSE(fs::exists(documentFolder()));
  EXPECT_FALSE(fs::exists(settingsFile)) << "the program's own preferences go too";
  // A sync could write pending values back and recreate the file; its continued absence shows that
  // nothing was left in memory to write.
  userDefaults.sync();
  EXPECT_FALSE(fs::exists(settingsFile)) << "and are not written again";
  ASSERT_EQ(dialogs.messages(), QStringList{"赞沃输入法已卸载"});
  EXPECT_THAT(dialogs.shown()[0].alert.informative.toStdString(), ::testing::HasSubstr("ibus restart"));
  EXPECT_EQ(terminated, 0) << "the program ends once the user has read it";
  ASSERT_TRUE(dialogs.answer(0));
  EXPECT_EQ(terminated, 1);
}

// A distribution package's files are its package manager's: 卸载 says so and
// runs nothing, whether the build was made for a package or dpkg lists the
// script or the program as a package's; the script itself refuses (status 3)
// when some recorded file is a package's.
TEST_F(SecPriModelTest, APackagesFilesAreLeftToThePackageManager) {
  struct Case {
    const char* what;
    bool packaged;
    bool script;
    std::map<std::string, std::string> files;
    const char* message;
    const char* says;
  };
  // Each row gives the build flag, whether a script exists and what dpkg lists. When a package
  // name is known the alert contains the apt command for it; a package build with no listed file
  // gets the general wording.
  const Case cases[] = {
      {"a package build", true, false, {}, "请用软件包管理器卸载", "发行版的软件包"},
      {"a package build that has a script", true, true, {}, "请用软件包管理器卸载", "发行版的软件包"},
      {"a package build dpkg knows", true, false, {{program, "zanvo"}}, "请用软件包管理器卸载",
       "sudo apt remove zanvo"},
      {"a script dpkg lists", false, true, {{script, "zanvo-old"}}, "请用软件包管理器卸载",
       "sudo apt remove zanvo-old"},
      {"no script, a program dpkg lists", false, false, {{program, "zanvo"}}, "请用软件包管理器卸载",
       "sudo apt remove zanvo"},
      {"no script and no package", false, false, {}, "无法卸载", "没有找到卸载脚本"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(script);
    if (c.script) writeScript(0755);
    packaged = c.packaged;
    packageFiles = c.files;
    // Needed on each round because the package flag is copied when the model is made.
    model = makeModel(::getuid());
    dialogs.clear();
    // The whole action, since the package check comes before the question. The single message
    // expected next shows that no question was asked.
    model->uninstall();
    ASSERT_EQ(dialogs.messages(), QStringList{c.message});
    EXPECT_THAT(dialogs.shown()[0].alert.informative.toStdString(), ::testing::HasSubstr(c.says));
    ASSERT_TRUE(dialogs.answer(0));
    EXPECT_TRUE(launcher.runs.empty());
    EXPECT_TRUE(userLauncher.runs.empty());
  }

  packaged = false;
  packageFiles.clear();
  model = makeModel(::getuid());
  writeScript(0755);
  config.saveConfig();
  // Here the script does run and reports the package files itself, so the referral comes from the
  // status and not from the check before the question.
  launcher.status = kScriptFoundPackageFiles;
  dialogs.clear();
  ::testing::internal::CaptureStdout();
  model->runUninstallScript();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(dialogs.messages(), QStringList{"请用软件包管理器卸载"});
  EXPECT_THAT(dialogs.shown()[0].alert.informative.toStdString(), ::testing::HasSubstr("没有删除任何文件"));
  EXPECT_TRUE(fs::exists(dataFile("config.plist"))) << "the user's data stays";
  EXPECT_EQ(terminated, 0);
}

// The user's own install: its failure names the command without sudo, its
// success the IBus setting the user wrote for it.
TEST_F(SecPriModelTest, TheUsersOwnUninstallSaysWhatIsTheUsers) {
  model = makeModel(::getuid() + 1);
  writeScript(0755);
  userLauncher.status = 1;
  ::testing::internal::CaptureStdout();
  model->runUninstallScript();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(dialogs.messages(), QStringList{"卸载没有完成"});
  const std::string failed = dialogs.shown()[0].alert.informative.toStdString();
  // The opening quote directly before "sh" matters: "sudo sh" contains "sh" plus the path as well,
  // but not right after the quote.
  EXPECT_THAT(failed, ::testing::HasSubstr("“sh " + fs::canonical(script).string()));
  EXPECT_THAT(failed, ::testing::Not(::testing::HasSubstr("sudo")));
  ASSERT_TRUE(dialogs.answer(0));

  userLauncher.status = 0;
  dialogs.clear();
  ::testing::internal::CaptureStdout();
  model->runUninstallScript();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(dialogs.messages(), QStringList{"赞沃输入法已卸载"});
  EXPECT_THAT(dialogs.shown()[0].alert.informative.toStdString(), ::testing::HasSubstr("zanvo-ibus.conf"));
}


// The real script of an install of the user's own, run as 卸载 runs it: the
// lines of the user's sway configuration that still name the program reach
// the result, with what to do; a configuration without them adds no word.
TEST_F(SecPriModelTest, TheUsersOwnUninstallNamesTheSwayLinesLeft) {
  // Names the program by its path inside the test install, while the next line names only the
  // engine; the script must find both.
  const std::string daemonLine = "exec ibus-daemon -drx --panel=\"/bin/sh -c '" + scripts + "/ZanvoMac3 --select'\"";
  const std::string bindLine = "bindsym Mod4+space exec sh -c 'ibus engine zanvo'";
  struct Case {
    const char* what;
    std::string config;
    std::vector<std::string> said;  // in the result, in this order
  };
  const Case cases[] = {
      {"the README's lines", "set $mod Mod4\n" + daemonLine + "\n" + bindLine + "\n",
       {"sway 的配置（" + dir.file("config/sway/config") +
            "）里还有提到赞沃输入法的行：启动 IBus 的那一行请改成“exec ibus-daemon -drx --panel=disable”，"
            "其余的删掉，然后重新登录。",
        "第 2 行：" + daemonLine, "第 3 行：" + bindLine, "设置程序现在退出。"}},
      {"none of them", "exec ibus-daemon -drx --panel=disable\n", {}},
  };
  // Points the configuration lookup at the test folder, so the tester's own sway file is not read;
  // the previous value returns at the end of the scope.
  zanvo::testing::ScopedEnv configHome("XDG_CONFIG_HOME", dir.file("config"));
  fs::create_directories(dir.file("config/sway"));
  DirectLauncher direct;
  // Set before makeModel, which copies the pointer. This launcher starts a real process instead of
  // recording.
  ownLauncher = &direct;
  model = makeModel(::getuid() + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The script leaves no empty folder behind.
    fs::create_directories(scripts);
    fs::copy_file(ZANVO_SOURCE_DIR "/ZanvoMac3Setting/uninstall.sh", script, fs::copy_options::overwrite_existing);
    ::chmod(script.c_str(), 0755);
    // Paths relative to the prefix, which is the test folder here. The list names the script and
    // the manifest itself, so a complete run removes both.
    zanvo::testing::writeFile(scripts + "/install-manifest.txt", "lib/zanvo/install-manifest.txt\nlib/zanvo/uninstall.sh\n");
    ::chmod((scripts + "/install-manifest.txt").c_str(), 0644);
    zanvo::testing::writeFile(dir.file("config/sway/config"), c.config);
    dialogs.clear();
    ::testing::internal::CaptureStdout();
    model->runUninstallScript();
    // The script runs as a separate process and its result arrives through the event loop. The
    // answer is kept and asserted only after the capture ends, because an early return would leave
    // stdout captured.
    const bool answered = zanvo::testing::runLoopUntil([&] { return !dialogs.messages().isEmpty(); });
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(answered);
    ASSERT_EQ(dialogs.messages(), QStringList{"赞沃输入法已卸载"});
    EXPECT_FALSE(fs::exists(script)) << "the script ran";
    const std::string told = dialogs.shown()[0].alert.informative.toStdString();
    if (c.said.empty()) {
      EXPECT_THAT(told, ::testing::Not(::testing::HasSubstr("sway"))) << told;
      continue;
    }
    size_t at = 0;
    for (const std::string& part : c.said) {
      // Each part must begin a line, and the search goes on from the previous match, so the parts
      // must also come in the listed order.
      at = told.find("\n" + part, at);
      ASSERT_NE(at, std::string::npos) << part << "\nin:\n" << told;
    }
  }
}

}  // namespace
}  // namespace zanvo::setting
