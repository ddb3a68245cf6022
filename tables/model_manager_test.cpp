/*
 * Runs ModelManager against SQLite files in a scratch folder and looks at the result from two
 * sides: the files themselves, queried by SQL apart from the manager, and the messages its sender
 * leaves on an in-process bus. The fixture does not open the manager, so a test can first put an
 * old or damaged custom.db in place and then call open(). The bus keeps what was posted, so a test
 * that checks a further handshake clears it first. The last test sets the engine's own database on
 * the same bus and folder and looks phrases up through it.
 */
#include "tables/model_manager.h"

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/database/ze_database.h"
#include "engine/testing/fake_config.h"
#include "platform/in_process_command_bus.h"
#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Words = std::vector<std::string>;

const std::string kChannel(kInputMethodChannel);
// One bracket, as the input method hears it.
const Words kBracket = {"okToUse:false", "closeDatabase", "okToUse:true", "needsReloadDBLink"};

// rowid keeps its default here. insertCode fills it in, and only then does the record address a
// row for updateCode or deleteCodes, which go by rowid and not by the text.
CodeTable phrase(std::string code, std::string text, double weight = 0, bool isContact = false) {
  CodeTable r;
  r.code = std::move(code);
  r.table = std::move(text);
  r.weight = weight;
  r.isContact = isContact;
  return r;
}

// Members are built in the order they are declared, and the later ones use the earlier: dir gives
// dataFolder its path, bus goes into sender, and both dataFolder and sender go into manager, which
// keeps a reference to the sender. Keep this order when adding members.
class ModelManagerTest : public ::testing::Test {
 protected:
  fs::path dataFile(const std::string& name) const { return fs::path(dataFolder) / name; }
  // Every command with okToUse's flag spelled out.
  Words heard() const {
    Words words;
    for (const BusMessage& m : bus.posted()) {
      if (m.name != kChannel) continue;
      // The flag travels in userInfo while the object is the same for both, so the opening and the
      // closing okToUse can only be told apart by spelling the flag out.
      if (m.object == "okToUse") {
        words.push_back(m.userInfo.at("okToUse") == PlistValue(true) ? "okToUse:true" : "okToUse:false");
      } else {
        words.push_back(m.object);
      }
    }
    return words;
  }
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    for (const CodeTable& r : manager.allCodes()) {
      out.push_back(r.code + "|" + r.table + "|" + weightOf(r.weight) + (r.isContact ? "|contact" : ""));
    }
    return out;
  }
  // std::to_string writes six decimals, so 2 comes as "2.000000": the trailing zeros go, then the
  // bare dot, leaving "2". 2.5 becomes "2.5". The dot stops the erasing, so 10 stays "10" and 0
  // stays "0".
  static std::string weightOf(double w) {
    std::string s = std::to_string(w);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }

  testing::ScratchDir dir;
  // Neither of the two folder levels exists yet, so open() has to make both.
  std::string dataFolder = dir.file("data/ZanvoMac3/");
  InProcessCommandBus bus;
  NotificationSender sender{bus};
  ModelManager manager{dataFolder, sender};
};

TEST_F(ModelManagerTest, AFreshFolderGetsTheCurrentLayout) {
  manager.open();
  const fs::path db = dataFile("custom.db");
  ASSERT_TRUE(fs::exists(db)) << "the data folder is made too";
  EXPECT_EQ(testing::queryRows(db, "PRAGMA user_version"), (testing::Rows{{"1"}}));
  EXPECT_EQ(testing::queryRows(db, "SELECT name FROM pragma_table_info('CodeTable')"),
            (testing::Rows{{"Code"}, {"Table"}, {"Weight"}, {"isContact"}}));
  EXPECT_TRUE(testing::hasCodeTableIndex(db));
  std::string expected(ModelManager::kCreateCodeTable);
  // SQLite leaves "IF NOT EXISTS " (14 characters) out of the statement text it keeps in
  // sqlite_master. The loop runs twice, once for the table and once for the index. The kept text
  // has no closing semicolon either, so the comparison below adds them back.
  for (size_t at; (at = expected.find("IF NOT EXISTS ")) != std::string::npos;) expected.erase(at, 14);
  EXPECT_EQ(testing::queryRows(db, "SELECT sql FROM sqlite_master WHERE name = 'CodeTable'")[0][0] + ";\n" +
                testing::queryRows(db, "SELECT sql FROM sqlite_master WHERE name = 'CodeTable_index'")[0][0] + ";",
            expected)
      << "the statements are stored as written";
  EXPECT_TRUE(heard().empty()) << "opening needs no handshake";
  // A second open() meets a file already at version 1 and must leave it so.
  manager.open();
  EXPECT_EQ(testing::queryRows(db, "PRAGMA user_version"), (testing::Rows{{"1"}}));
}

TEST_F(ModelManagerTest, AVersionZeroFileGainsTheContactColumn) {
  fs::create_directories(dataFolder);
  // The layout before isContact. user_version is not set, so it has SQLite's default of 0, which
  // is what makes open() add the column.
  testing::runSql(dataFile("custom.db"),
                  {"CREATE TABLE CodeTable (\"Code\" VARCHAR NOT NULL, \"Table\" VARCHAR NOT NULL, "
                   "\"Weight\" INTEGER NOT NULL DEFAULT 0)",
                   "INSERT INTO CodeTable VALUES ('nh', '你好', 3)", "INSERT INTO CodeTable VALUES ('wm', '我们', 0)"});
  manager.open();
  EXPECT_EQ(testing::queryRows(dataFile("custom.db"), "PRAGMA user_version"), (testing::Rows{{"1"}}));
  EXPECT_EQ(testing::queryRows(dataFile("custom.db"), "SELECT Code, isContact FROM CodeTable ORDER BY rowid"),
            (testing::Rows{{"nh", "0"}, {"wm", "0"}}));
  EXPECT_THAT(listed(), ElementsAre("nh|你好|3", "wm|我们|0"));
}

TEST_F(ModelManagerTest, RowsRoundTripByRowid) {
  manager.open();
  CodeTable first = phrase("nh", "你好", 2.5);
  ASSERT_TRUE(manager.insertCode(first));
  EXPECT_GT(first.rowid, 0);
  // A rowid past 32 bits still addresses its row.
  testing::runSql(dataFile("custom.db"), {"INSERT INTO CodeTable (rowid, Code, \"Table\") VALUES (5000000000, 'x', 'y')"});
  // SQLite gives a new row the largest rowid plus one, so after the row at 5000000000 this one
  // gets 5000000001. A rowid cut to 32 bits anywhere on the way would show here.
  CodeTable second = phrase("zz", "再见", -7);
  ASSERT_TRUE(manager.insertCode(second));
  EXPECT_EQ(second.rowid, 5000000001);

  const std::vector<CodeTable> rows = manager.allCodes();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].rowid, first.rowid);
  EXPECT_EQ(rows[0].weight, 2.0) << "a weight lists as its whole part";
  EXPECT_FALSE(rows[0].isContact);
  EXPECT_EQ(rows[2].rowid, 5000000001);
  EXPECT_EQ(rows[2].weight, -7.0);

  // second still carries the rowid that insertCode stored in it, so the update reaches its row
  // although the text and the weight have changed.
  second.table = "回见";
  second.weight = 9;
  ASSERT_TRUE(manager.updateCode(second));
  EXPECT_THAT(listed(), ElementsAre("nh|你好|2", "x|y|0", "zz|回见|9"));

  // One record comes from the listing and one from the insert; both work because only the rowid
  // counts for a delete.
  ASSERT_TRUE(manager.deleteCodes({rows[1], second}));
  EXPECT_THAT(listed(), ElementsAre("nh|你好|2"));
}

TEST_F(ModelManagerTest, BatchInsertReportsEveryTenthRow) {
  manager.open();
  std::vector<CodeTable> records;
  // Even numbers from 0 to 24 are contacts rows: 13 of the 25, which leaves 12 after
  // deleteContacts().
  for (int i = 0; i < 25; ++i) records.push_back(phrase("c" + std::to_string(i), "t", i, i % 2 == 0));
  std::vector<double> reported;
  ASSERT_TRUE(manager.insertCodes(records, [&](double f) { reported.push_back(f); }));
  // Reports come after rows 0, 10 and 20: 0/25, 10/25 and 20/25. The end of the batch has no
  // report of its own, so a caller can't wait for 1.0.
  EXPECT_THAT(reported, ElementsAre(0.0, 0.4, 0.8));
  EXPECT_EQ(manager.allCodes().size(), 25u);
  EXPECT_EQ(testing::queryRows(dataFile("custom.db"), "SELECT count(*) FROM CodeTable WHERE isContact = 1"),
            (testing::Rows{{"13"}}));
  EXPECT_EQ(heard(), kBracket) << "one bracket for the whole batch";

  // Contacts rows go; the others stay.
  bus.clearPosted();
  ASSERT_TRUE(manager.deleteContacts());
  EXPECT_EQ(manager.allCodes().size(), 12u);
  EXPECT_EQ(heard(), kBracket);
}

TEST_F(ModelManagerTest, EveryOperationSendsOneBracketInOrder) {
  manager.open();
  CodeTable row = phrase("a", "甲");
  // The order matters: the operations share row by reference, and insertCode must run first to
  // give it the rowid that updateCode and deleteCodes use. The empty delete is listed because it
  // sends the full bracket although it has no row to remove.
  const std::vector<std::pair<std::string, std::function<void()>>> operations = {
      {"insertCode", [&] { manager.insertCode(row); }},
      {"insertCodes", [&] { manager.insertCodes({phrase("b", "乙")}); }},
      {"updateCode", [&] { manager.updateCode(row); }},
      {"deleteCodes", [&] { manager.deleteCodes({row}); }},
      {"deleteCodes, empty", [&] { manager.deleteCodes({}); }},
      {"deleteContacts", [&] { manager.deleteContacts(); }},
      {"keyCountForDay", [&] { manager.keyCountForDay(1, 2, 2024, false); }},
      {"keyCountForMonth", [&] { manager.keyCountForMonth(2, 2024, true); }},
      {"keyCountForYear", [&] { manager.keyCountForYear(2024, false); }},
      {"keyCountTotal", [&] { manager.keyCountTotal(true); }},
      {"resetKeyStatistics", [&] { manager.resetKeyStatistics(); }},
  };
  for (const auto& [name, operation] : operations) {
    bus.clearPosted();
    operation();
    EXPECT_EQ(heard(), kBracket) << name;
  }
  bus.clearPosted();
  manager.allCodes();
  EXPECT_TRUE(heard().empty()) << "listing is not bracketed";

  // Without custom.db the writes fail, and the bracket still closes.
  fs::remove(dataFile("custom.db"));
  bus.clearPosted();
  // A write does not make a missing custom.db again; that is left to open(). The input method must
  // still hear the closing words, or it would stay shut out of its files after a failed write.
  EXPECT_FALSE(manager.insertCode(row));
  EXPECT_EQ(heard(), kBracket);
  EXPECT_TRUE(manager.allCodes().empty());
}

TEST_F(ModelManagerTest, KeyCounters) {
  manager.open();
  // A fresh keys.db reads 0 everywhere and has both tables afterwards.
  for (bool isChar : {false, true}) {
    // No keys.db exists at the first of these calls, since open() deals with custom.db alone. The
    // counters make the file and its tables themselves.
    EXPECT_EQ(manager.keyCountForDay(1, 1, 2024, isChar), 0);
    EXPECT_EQ(manager.keyCountForMonth(1, 2024, isChar), 0);
    EXPECT_EQ(manager.keyCountForYear(2024, isChar), 0);
    EXPECT_EQ(manager.keyCountTotal(isChar), 0);
  }
  const fs::path keys = dataFile("keys.db");
  EXPECT_EQ(testing::queryRows(keys, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (testing::Rows{{"Char"}, {"Key"}}));

  // Each row has its own decimal place or digit, so a wrong sum tells which row was wrongly taken
  // or missed: the day gives 100 + 20 = 120, the month adds 7, the year adds 1000 and the total
  // adds 10000. The columns run year, month, day, while the counters take day, month, year.
  testing::runSql(keys, {"INSERT INTO Key VALUES (2024, 3, 5, 100)", "INSERT INTO Key VALUES (2024, 3, 5, 20)",
                         "INSERT INTO Key VALUES (2024, 3, 6, 7)", "INSERT INTO Key VALUES (2024, 4, 5, 1000)",
                         "INSERT INTO Key VALUES (2023, 3, 5, 10000)", "INSERT INTO Char VALUES (2024, 3, 5, 3000000000)"});
  EXPECT_EQ(manager.keyCountForDay(5, 3, 2024, false), 120) << "rows of one day add up";
  EXPECT_EQ(manager.keyCountForMonth(3, 2024, false), 127);
  EXPECT_EQ(manager.keyCountForYear(2024, false), 1127);
  EXPECT_EQ(manager.keyCountTotal(false), 11127);
  // The largest signed 32-bit number is 2147483647, so this sum needs the int64_t result. It also
  // shows that isChar reads the other table, as Key adds up to 11127.
  EXPECT_EQ(manager.keyCountTotal(true), 3000000000) << "a sum past 32 bits";

  manager.resetKeyStatistics();
  EXPECT_EQ(manager.keyCountTotal(false), 0);
  EXPECT_EQ(manager.keyCountTotal(true), 0);

  // Reset also works when the tables are missing.
  testing::runSql(keys, {"DROP TABLE Key", "DROP TABLE Char"});
  manager.resetKeyStatistics();
  EXPECT_EQ(testing::queryRows(keys, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (testing::Rows{{"Char"}, {"Key"}}));
  EXPECT_EQ(testing::queryRows(keys, "SELECT count(*) FROM Key"), (testing::Rows{{"0"}}));
}

TEST_F(ModelManagerTest, ADamagedFileIsSetAsideNotOverwritten) {
  fs::create_directories(dataFolder);
  // 4096 bytes without SQLite's file header, so the file can't pass as a database.
  const std::string garbage(4096, 'x');
  testing::writeFile(dataFile("custom.db"), garbage);
  manager.open();
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(dataFolder)) {
    // Only the start of the new name is fixed here; what follows the hyphen is left open.
    if (e.path().filename().string().starts_with("custom.db.corrupt-")) aside.push_back(e.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testing::readFile(aside[0]), garbage) << "the damaged file is kept as it was";
  EXPECT_EQ(testing::queryRows(dataFile("custom.db"), "PRAGMA user_version"), (testing::Rows{{"1"}}));
  CodeTable row = phrase("nh", "你好");
  EXPECT_TRUE(manager.insertCode(row));
  EXPECT_THAT(listed(), ElementsAre("nh|你好|0"));
}

TEST_F(ModelManagerTest, OperationsOnSeveralThreadsAtOnce) {
  manager.open();
  constexpr int kThreads = 4;
  constexpr int kRows = 10;
  std::vector<std::thread> threads;
  // Each thread writes through the one shared manager, with its own connection for each operation.
  // An insert that gave up waiting for a lock would return a result that is not stored and fail
  // the check inside the thread.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRows; ++i) {
        CodeTable row = phrase("t" + std::to_string(t), std::to_string(i));
        EXPECT_TRUE(manager.insertCode(row));
        EXPECT_GT(row.rowid, 0);
        // Reading between the inserts makes readers meet the writers of the other threads as well.
        manager.allCodes();
      }
    });
  }
  // The threads use locals of this test by reference, so they must end before it does; the count
  // of 4 × 10 = 40 rows also holds only after the last one.
  for (auto& t : threads) t.join();
  EXPECT_EQ(manager.allCodes().size(), static_cast<size_t>(kThreads * kRows));
}

TEST_F(ModelManagerTest, TheEngineFindsAnAddedPhraseAfterTheHandshake) {
  // Points the engine at the parent of dataFolder, so that both sides reach the same custom.db. It
  // must be set before the engine looks for its files.
  testing::ScopedEnv dataHome("XDG_DATA_HOME", dir.file("data"));
  manager.open();
  testing::EngineLinks engine(bus);
  // The engine links to the file before the phrase exists, so the lookup below shows an empty
  // answer first and a later hit can only come from a reload.
  ASSERT_TRUE(engine.database.needsReloadDBLink(engine.config));
  EXPECT_TRUE(engine.database.getCustomCodeTableOrderedByWeight("zwsr").empty());

  CodeTable row = phrase("zwsr", "赞沃输入法", 3);
  ASSERT_TRUE(manager.insertCode(row));
  // Nothing asks the engine to reload between the insert and this line: the words insertCode sent
  // over the bus did it, and the closing okToUse has left the engine ready again.
  EXPECT_TRUE(engine.ready);
  CodeTableList found = engine.database.getCustomCodeTableOrderedByWeight("zwsr");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->table, "赞沃输入法");
  EXPECT_EQ(found[0]->weight, 3);

  row.table = "赞沃";
  ASSERT_TRUE(manager.updateCode(row));
  // One row, not two: the update changed the row in place and the engine no longer answers with
  // the old text.
  found = engine.database.getCustomCodeTableOrderedByWeight("zwsr");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->table, "赞沃");
}

}  // namespace
}  // namespace zanvo::tables
