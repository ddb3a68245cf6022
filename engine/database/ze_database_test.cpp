/*
 * Checks how ZEDatabase opens, reloads and closes its links, using real SQLite files in the data
 * and resource folders that the fixture supplies. A typical test seeds files with runSql or
 * writeFile, sets flags on the fixture's config, calls needsReloadDBLink and compares openLinks()
 * and the lookups' answers with what the files allow. openLinks() reports in reload order, so the
 * expected lists fix the order as well as the names. Several tests reload the same db object
 * again, which exposes a link or setting wrongly carried over. Contents on disk are read back
 * through queryRows or readFile, apart from the object under test.
 */
#include "engine/database/ze_database.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "engine/database/data_folder.h"
#include "engine/double2pinyin.h"
#include "engine/testing/database_test_base.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::queryRows;
using testing::runSql;

// The layout custom.db needs for the phrase lookup. "Table" is quoted because TABLE is an SQL
// keyword. Rows are inserted by position, so the column order (code, text, weight, contact flag)
// must stay as it is.
const char* kCodeTableSchema =
    "CREATE TABLE CodeTable (\"Code\" VARCHAR NOT NULL ,\"Table\" VARCHAR NOT NULL , \"Weight\" "
    "INTEGER NOT NULL DEFAULT 0,\"isContact\" integer not null default 0)";

// Adds the seeding of openable files to the shared base, which provides the folders, the
// configuration and the database object used below.
class ZEDatabaseTest : public testing::DatabaseTest {
 protected:
  // Every file a reload can open, each a small valid database.
  void makeAllFiles() {
    // These four belong to the data folder. custom.db is linked whenever it exists, the other
    // three only when the configuration asks for them, so having all of them present makes the
    // flags alone decide.
    for (const char* name :
         {"custom.db", "mainCodeTable.database", "assist.database", "extended.db"}) {
      // A table that no lookup knows is enough: the open needs only a valid database, and a lookup
      // whose own table is missing gives an empty list.
      runSql(folders.dataFile(name), {"CREATE TABLE t (x)"});
    }
    // The shipped four go to the resource folder, which a read-only open from the bundle tries
    // before the data folder.
    for (const char* name : {"superJP.db", "english.db", "smartHint.db", "emoji.db"}) {
      runSql(folders.resourceFile(name), {"CREATE TABLE t (x)"});
    }
  }
};

TEST_F(ZEDatabaseTest, ReloadOpensTheLinksTheConfigurationAsksFor) {
  makeAllFiles();
  struct Case {
    const char* name;
    bool codeTable, assist, extended, disable;
    std::vector<std::string> links;
  };
  const std::vector<std::string> base = {"think.db", "user.db", "keys.db", "custom.db"};
  const std::vector<std::string> shipped = {"superJP.db", "english.db", "smartHint.db", "emoji.db"};
  // Optional files are opened after custom.db and before superJP.db, so they are spliced in
  // between. With "extended.db" the result has nine names, with an empty list eight.
  auto with = [&](std::vector<std::string> middle) {
    std::vector<std::string> all = base;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), shipped.begin(), shipped.end());
    return all;
  };
  // extendedDict alone does not decide about extended.db: disableDatabase vetoes it, while it
  // leaves the other links untouched, as the "database off alone" row shows.
  const Case cases[] = {
      {"defaults", false, false, false, false, with({})},
      {"code table", true, false, false, false, with({"mainCodeTable.database"})},
      {"assist codes", false, true, false, false, with({"assist.database"})},
      {"extended", false, false, true, false, with({"extended.db"})},
      {"extended but database off", false, false, true, true, with({})},
      {"database off alone", false, false, false, true, with({})},
      {"everything", true, true, true, false,
       with({"mainCodeTable.database", "assist.database", "extended.db"})},
      // A later reload drops what an earlier one opened.
      {"back to defaults", false, false, false, false, with({})},
  };
  // One db object runs through all rows in order, so each row also checks that the links of the
  // row before were dropped. Reordering the rows weakens the last one, which must follow
  // "everything".
  for (const Case& c : cases) {
    config->isCodeTableModeOn_ = c.codeTable;
    config->isAssistCodeModeOn_ = c.assist;
    config->extendedDict_ = c.extended;
    config->disableDatabase_ = c.disable;
    EXPECT_TRUE(db.needsReloadDBLink(config));
    EXPECT_THAT(db.openLinks(), ElementsAreArray(c.links)) << c.name;
  }
}

TEST_F(ZEDatabaseTest, ReloadCreatesTheDataFolderAndTheReadWriteFiles) {
  // Proves that the folder seen afterwards was made by the reload and not by the fixture.
  ASSERT_FALSE(fs::exists(folders.dataFile("")));
  EXPECT_TRUE(db.needsReloadDBLink(config));
  EXPECT_TRUE(fs::exists(folders.dataFile("user.db")));
  EXPECT_TRUE(fs::exists(folders.dataFile("think.db")));
  EXPECT_TRUE(fs::exists(folders.dataFile("keys.db")));
  // Missing read-only files stay unlinked, and their lookups are empty.
  EXPECT_THAT(db.openLinks(), ElementsAre("think.db", "user.db", "keys.db"));
  EXPECT_THAT(db.getCustomCodeTableOrderedByWeight("a"), IsEmpty());
  EXPECT_THAT(db.getEmoji("kai'xin", "kx"), IsEmpty());
  EXPECT_THAT(db.getSmartHint("x"), IsEmpty());
}

// The data folder's databases hold what the user typed: once the input
// method has opened them they are the user's alone, those it creates and
// those left readable (custom.db as seeded or restored, the imported
// tables) alike; the shipped files are not its to change.
TEST_F(ZEDatabaseTest, TheDataFoldersDatabasesAreTheUsersAlone) {
  // With this mask SQLite creates the seeded files as 0644, so the data folder's files start
  // readable by others and the check below has something to detect. The mask belongs to the whole
  // process, hence the restore at the end.
  const mode_t umaskBefore = ::umask(022);
  makeAllFiles();
  config->isCodeTableModeOn_ = true;
  config->isAssistCodeModeOn_ = true;
  config->extendedDict_ = true;
  ASSERT_TRUE(db.needsReloadDBLink(config));
  int checked = 0;
  // Runs while the links are open, so "-wal" and "-shm" files lying beside the databases are held
  // to the same 0600 rule: they contain the same user data.
  for (const auto& entry : fs::directory_iterator(folders.dataFile(""))) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(entry.status().permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << name;
    ++checked;
  }
  // Guards against a loop that saw nothing. It is a lower bound because SQLite's side files may
  // add to the seven databases.
  EXPECT_GE(checked, 7) << "user.db, think.db, keys.db, custom.db and the three tables";
  // The shipped file must keep the 0644 it was created with, which shows that the tightening stops
  // at the data folder.
  EXPECT_EQ(fs::status(folders.resourceFile("english.db")).permissions() & fs::perms::all,
            fs::perms(0644));
  ::umask(umaskBefore);
}

TEST_F(ZEDatabaseTest, GetDatabaseFindsShippedFilesInTheResourcesThenTheDataFolder) {
  // Both folders hold a copy, so only the path of the link tells which one was chosen.
  runSql(folders.resourceFile("superJP.db"), {"CREATE TABLE t (x)"});
  runSql(folders.dataFile("superJP.db"), {"CREATE TABLE t (x)"});
  auto link = ZEDatabase::getDatabase("superJP.db", true, true);
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->isOpen());
  EXPECT_EQ(link->path(), folders.resourceFile("superJP.db").string());

  fs::remove(folders.resourceFile("superJP.db"));
  link = ZEDatabase::getDatabase("superJP.db", true, true);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->path(), folders.dataFile("superJP.db").string());

  fs::remove(folders.dataFile("superJP.db"));
  // With both copies gone a read-only open gives no link at all, rather than a client that is not
  // open.
  EXPECT_FALSE(ZEDatabase::getDatabase("superJP.db", true, true));
}

TEST_F(ZEDatabaseTest, GetDatabaseUsesTheResourcesOnlyForReadOnlyNamesWithAType) {
  // A read-write open ignores the resource folder.
  runSql(folders.resourceFile("user.db"), {"CREATE TABLE t (x)"});
  // The file exists only among the resources, yet asking for the bundle has no effect on a
  // read-write open: user.db is created in the data folder.
  auto user = ZEDatabase::getDatabase("user.db", false, true);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->path(), folders.dataFile("user.db").string());

  // Without a "." after the first character the resources are not asked.
  for (const char* name : {"noType", ".db"}) {
    // "noType" has no dot and ".db" has one only as its first character, so neither splits into
    // name and type. The search goes straight to the data folder, where the file is missing, and
    // the copy seeded here is not found.
    runSql(folders.resourceFile(name), {"CREATE TABLE t (x)"});
    EXPECT_FALSE(ZEDatabase::getDatabase(name, true, true)) << name;
  }
}

// A scheme applied while the input method runs: the translator reads the
// new map at once, the links and caches stay; a closed database waits for
// its reload.
TEST_F(ZEDatabaseTest, ATranslatorReloadTakesTheSchemeNowAndKeepsTheLinks) {
  // A minimal scheme in which key "a" stands for the given initial and key "i" for the final "i".
  // With "zh" the keys "ai" read as "zhi", with "ch" as "chi", so the result reveals which map a
  // translator holds.
  const auto scheme = [](const char* a) {
    return PlistDict{{"Version", PlistValue(std::string("2.0"))},
                     {"Sheng", PlistValue(PlistDict{{"a", PlistValue(std::string(a))}})},
                     {"Yun", PlistValue(PlistDict{{"i", PlistValue(std::string("i"))}})}};
  };
  EXPECT_FALSE(db.reloadTranslator()) << "no translator before the first reload";
  config->setInputPlanMap(scheme("zh"));
  ASSERT_TRUE(db.needsReloadDBLink(config));
  EXPECT_EQ(db.d2f()->translate_s_string("ai"), "zhi");
  // Kept to compare by pointer later: equal file names alone would not tell a kept link from one
  // that was closed and opened again.
  const auto user = db.userDBQueue();
  const auto links = db.openLinks();
  db.lookupCache().put("ai", {makeCodeTable("", "之")});

  config->setInputPlanMap(scheme("ch"));
  EXPECT_EQ(db.d2f()->translate_s_string("ai"), "zhi") << "a translator keeps the map it was built with";
  EXPECT_TRUE(db.reloadTranslator());
  EXPECT_EQ(db.d2f()->translate_s_string("ai"), "chi");
  EXPECT_EQ(db.userDBQueue(), user);
  EXPECT_EQ(db.openLinks(), links);
  EXPECT_EQ(db.cache()->size(), 1u) << "the caller empties the caches";

  db.closeDatabase();
  config->setInputPlanMap(scheme("sh"));
  // The scheme set while closed is not lost: the next reload builds its translator from the same
  // configuration and reads "shi".
  EXPECT_FALSE(db.reloadTranslator());
  EXPECT_FALSE(db.d2f());
  ASSERT_TRUE(db.needsReloadDBLink(config));
  EXPECT_EQ(db.d2f()->translate_s_string("ai"), "shi");
}

TEST_F(ZEDatabaseTest, WithoutADataFolderTheReloadStopsAtTheFirstFile) {
  makeAllFiles();
  // The replaced lookup is global, not part of db, so it must be put back before the test ends.
  setApplicationSupportLookup([] { return std::nullopt; });
  try {
    ZEDatabase::getDatabase("user.db", false, false);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot find Application Support directory");
  }
  // think.db comes first, so even the shipped files stay closed.
  EXPECT_FALSE(db.needsReloadDBLink(config));
  EXPECT_THAT(db.openLinks(), IsEmpty());
  // The configuration is stored even though the reload failed, so settings can still be read from
  // the object.
  EXPECT_EQ(db.configManager(), config);
  setApplicationSupportLookup(nullptr);
  EXPECT_TRUE(db.needsReloadDBLink(config));
  // Eight are think.db, user.db, keys.db, custom.db and the four shipped files. The three optional
  // files exist too but their flags are off.
  EXPECT_EQ(db.openLinks().size(), 8u);
}

TEST_F(ZEDatabaseTest, CloseDropsEveryLinkAndTheTranslatorButKeepsTheRest) {
  EXPECT_EQ(db.keyboardLayout(), KeyboardLayout::Qwerty);
  EXPECT_FALSE(db.d2f());
  // Set before the reload because the translator takes over the layout when it is built, as the
  // check on d2f() below confirms.
  db.setKeyboardLayout(KeyboardLayout::Key9);
  ASSERT_TRUE(db.needsReloadDBLink(config));
  ASSERT_TRUE(db.d2f());
  EXPECT_EQ(db.d2f()->keyboardLayout(), KeyboardLayout::Key9);

  // Filled by hand with one entry each, so a size of 1 later means kept and 0 means emptied.
  db.lookupCache().put("ni", {makeCodeTable("", "你")});
  db.lookupCache().putMissing("xx");
  db.closeDatabase();
  db.closeDatabase();  // a second close finds nothing to do
  EXPECT_THAT(db.openLinks(), IsEmpty());
  EXPECT_FALSE(db.d2f());
  EXPECT_FALSE(db.userDBQueue());
  EXPECT_EQ(db.configManager(), config);
  EXPECT_EQ(db.keyboardLayout(), KeyboardLayout::Key9);
  EXPECT_EQ(db.cache()->size(), 1u);
  EXPECT_EQ(db.negativeCache()->size(), 1u);

  // Nothing is learned or found while closed.
  EXPECT_FALSE(db.updateTableToUserDict(CodeTable("ni", "你", 5), false, false));
  EXPECT_FALSE(db.updateThinkDB("你", "好"));
  EXPECT_THAT(db.getCodeTableOrderedByWeightInUserDB("ni", {}), IsEmpty());
  EXPECT_THAT(db.think("你"), IsEmpty());
  ASSERT_TRUE(db.needsReloadDBLink(config));
  // The reload creates user.db without any table, as the user table is made by the first write. An
  // empty schema therefore proves that the refused write above was not stored late.
  EXPECT_THAT(queryRows(folders.dataFile("user.db"), "SELECT name FROM sqlite_master"), IsEmpty());

  // The caches outlive reloads; only cleanCache empties them.
  EXPECT_EQ(db.cache()->size(), 1u);
  db.cleanCache();
  EXPECT_TRUE(db.cache()->empty());
  EXPECT_TRUE(db.negativeCache()->empty());
}

TEST_F(ZEDatabaseTest, ReloadLinksTheKeyStatisticsAndDropsTheNineKeyLink) {
  ASSERT_TRUE(db.needsReloadDBLink(config));
  auto keys = db.keyLoggerDBQueue();
  ASSERT_TRUE(keys && keys->isOpen());
  // A count added after the reload is in the data folder's keys.db.
  EXPECT_TRUE(db.addCount(7, KeyLoggerType::KEY, 2024, 6, 1));
  EXPECT_EQ(queryRows(folders.dataFile("keys.db"), "SELECT year, month, day, count FROM \"Key\""),
            (testing::Rows{{"2024", "6", "1", "7"}}));

  // The local copies of this link and of keys keep the clients alive after the reload, so isOpen()
  // being false shows that they were really closed and not merely released.
  auto t9 = ZEDatabase::getDatabase("t9.db", false, false);
  db.setT9dictQueue(t9);
  EXPECT_THAT(db.openLinks(), ElementsAre("think.db", "user.db", "keys.db", "<nine-key dictionary>"));
  ASSERT_TRUE(db.needsReloadDBLink(config));
  EXPECT_FALSE(db.t9dictQueue());
  EXPECT_FALSE(t9->isOpen());
  // keys.db is linked afresh and keeps its counts.
  EXPECT_FALSE(keys->isOpen());
  EXPECT_NE(db.keyLoggerDBQueue(), keys);
  EXPECT_EQ(db.allCount(KeyLoggerType::KEY), 7);

  db.closeDatabase();
  EXPECT_FALSE(db.keyLoggerDBQueue());
  EXPECT_FALSE(db.addCount(1, KeyLoggerType::KEY, 2024, 6, 1));
}

TEST_F(ZEDatabaseTest, ADamagedUserDictionaryIsSetAsideAndReplaced) {
  // Lacks the header of an SQLite file, so the open reports damage rather than an empty database.
  const std::string junk(4096, 'x');
  fs::create_directories(folders.dataFile(""));
  testing::writeFile(folders.dataFile("user.db"), junk);
  testing::writeFile(folders.dataFile("think.db"), junk);
  runSql(folders.resourceFile("english.db"), {"CREATE TABLE Transition (key, value)",
                                              "INSERT INTO Transition VALUES ('good', 'morning')"});

  ASSERT_TRUE(db.needsReloadDBLink(config));
  EXPECT_THAT(db.openLinks(), ElementsAre("think.db", "user.db", "keys.db", "english.db"));
  // The shipped data still answers, and learning works on the fresh file.
  EXPECT_EQ(db.getTransitionEn("good").size(), 1u);
  EXPECT_TRUE(db.updateTableToUserDict(CodeTable("ni", "你", 1), false, false));
  EXPECT_TRUE(db.updateThinkDB("你", "好"));

  // The damaged files are kept, untouched, under new names.
  int setAside = 0;
  for (const auto& entry : fs::directory_iterator(folders.dataFile(""))) {
    const std::string name = entry.path().filename().string();
    // The full prefix with its trailing dash skips the fresh user.db and think.db and their side
    // files, so just the files moved aside are counted.
    if (name.starts_with("user.db.corrupt-") || name.starts_with("think.db.corrupt-")) {
      ++setAside;
      EXPECT_EQ(testing::readFile(entry.path()), junk) << name;
    }
  }
  EXPECT_EQ(setAside, 2);
}

TEST_F(ZEDatabaseTest, ADamagedReadOnlyFileGivesEmptyLookupsAndStaysAsItIs) {
  const std::string junk(4096, 'x');
  fs::create_directories(folders.dataFile(""));
  testing::writeFile(folders.dataFile("custom.db"), junk);
  ASSERT_TRUE(db.needsReloadDBLink(config));
  EXPECT_THAT(db.openLinks(), ElementsAre("think.db", "user.db", "keys.db"));
  EXPECT_THAT(db.getCustomCodeTableOrderedByWeight("a"), IsEmpty());
  // Only read-write files are set aside. A damaged read-only file keeps its name and bytes, since
  // nothing would recreate it.
  EXPECT_EQ(testing::readFile(folders.dataFile("custom.db")), junk);
}

TEST_F(ZEDatabaseTest, ALockedUserDictionaryIsLeftAlone) {
  runSql(folders.dataFile("user.db"), {"CREATE TABLE t (x)"});
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(folders.dataFile("user.db").c_str(), &holder), SQLITE_OK);
  // An exclusive transaction keeps other connections from reading as well as writing, so the
  // reload cannot even check the file.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Waits out the busy timeout, then goes on without the file.
  ASSERT_TRUE(db.needsReloadDBLink(config));
  // The reload still answers true: a file that cannot be opened costs only its own link, and
  // keys.db after it is opened as usual.
  EXPECT_THAT(db.openLinks(), ElementsAre("think.db", "keys.db"));
  EXPECT_THAT(db.getCodeTableOrderedByWeightInUserDB("ni", {}), IsEmpty());
  EXPECT_FALSE(db.updateTableToUserDict(CodeTable("ni", "你", 1), false, false));
  // The lock must go first, or the query below would be blocked by it too.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(queryRows(folders.dataFile("user.db"), "SELECT name FROM sqlite_master"),
            (testing::Rows{{"t"}}));
  // A lock must not be taken for damage: moving the file aside would cut the user off from a good
  // dictionary.
  for (const auto& entry : fs::directory_iterator(folders.dataFile(""))) {
    EXPECT_FALSE(entry.path().filename().string().find("corrupt") != std::string::npos);
  }
}

TEST_F(ZEDatabaseTest, LookupsWithoutAConfigurationFindNothing) {
  runSql(folders.dataFile("custom.db"),
         {kCodeTableSchema, "INSERT INTO CodeTable VALUES ('a', '啊', 1, 0)"});
  ASSERT_TRUE(db.needsReloadDBLink(config));
  // Shows that the row can be found, so the empty answer after the configuration is cleared comes
  // from the missing configuration and not from the link or the data.
  EXPECT_EQ(db.getCustomCodeTableOrderedByWeight("a").size(), 1u);
  db.setConfigManager(nullptr);
  EXPECT_THAT(db.getCustomCodeTableOrderedByWeight("a"), IsEmpty());
  EXPECT_EQ(db.userdictTableName(), "");
  EXPECT_FALSE(db.updateTableToUserDict(CodeTable("ni", "你", 1), false, false));
}

}  // namespace
}  // namespace zanvo
