#include "tables/user_dict_file.h"

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/testing/child_process.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "tables/sqlite_db.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;
using Status = UserDictFileResult::Status;
using Words = std::set<std::pair<std::string, std::string>>;

// A user dictionary as the engine writes it: WAL mode, table Quanpin.
void makeUserDict(const std::string& path, const Words& words, int pageSize = 4096, int padding = 0) {
  SqliteDb db(path, SqliteDb::Mode::readWriteCreate);
  ASSERT_TRUE(db.exec("PRAGMA page_size = " + std::to_string(pageSize))) << db.error();
  ASSERT_TRUE(db.exec("PRAGMA journal_mode = WAL")) << db.error();
  ASSERT_TRUE(db.exec("CREATE TABLE IF NOT EXISTS \"Quanpin\" ('Py' TEXT NOT NULL ,'Word' TEXT NOT NULL ,"
                      "'Weight' double NOT NULL , 'New' BOOL NOT NULL DEFAULT true)"))
      << db.error();
  ASSERT_TRUE(db.begin());
  SqliteStatement insert = db.prepare("INSERT INTO Quanpin (Py, Word, Weight, New) VALUES (?1, ?2, 1, 0)");
  for (const auto& [py, word] : words) ASSERT_TRUE(insert.bind(1, py).bind(2, word).run()) << db.error();
  // Rows that make the file many pages long.
  for (int i = 0; i < padding; ++i) {
    ASSERT_TRUE(insert.bind(1, "pad" + std::to_string(i)).bind(2, std::string(200, 'x')).run());
  }
  ASSERT_TRUE(db.commit());
}

Words wordsOf(const std::string& path) {
  SqliteDb db(path, SqliteDb::Mode::readOnly);
  Words words;
  SqliteStatement select = db.prepare("SELECT Py, Word FROM Quanpin WHERE Py NOT LIKE 'pad%'");
  if (!select.isValid()) return words;
  while (select.step() == SqliteStatement::Step::row) words.emplace(select.text(0), select.text(1));
  return words;
}

bool passesCheck(const std::string& path) {
  SqliteDb db(path, SqliteDb::Mode::readOnly);
  SqliteStatement check = db.prepare("PRAGMA quick_check");
  return check.isValid() && check.step() == SqliteStatement::Step::row && check.text(0) == "ok";
}

const Words kOld = {{"nihao", "你好"}, {"zanwo", "赞沃"}};
const Words kNew = {{"shurufa", "输入法"}};

class UserDictFileTest : public ::testing::Test {
 protected:
  UserDictFileTest() { fs::create_directories(data); }

  std::string user() const { return data + "/user.db"; }
  std::vector<std::string> snapshots() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(kImportSnapshotPrefix)) names.push_back(entry.path().string());
    }
    return names;
  }

  zanvo::testing::ScratchDir dir;
  std::string data = dir.file("data");
};

TEST_F(UserDictFileTest, ImportRefusesWhatIsNoUserDictionaryAndChangesNothing) {
  makeUserDict(user(), kOld);
  const std::string words = dir.file("words.db");
  makeUserDict(words, kNew, 4096, 200);
  const std::string text = dir.file("words.txt");
  zanvo::testing::writeFile(text, "你好\tnihao\n赞沃\tzanwo\n");
  const std::string truncated = dir.file("truncated.db");
  fs::copy_file(words, truncated);
  fs::resize_file(truncated, fs::file_size(truncated) / 2 + 100);
  const std::string noTables = dir.file("other.db");
  {
    SqliteDb db(noTables, SqliteDb::Mode::readWriteCreate);
    ASSERT_TRUE(db.exec("CREATE TABLE Notes (title TEXT, body TEXT); INSERT INTO Notes VALUES ('a', 'b')"));
  }
  const std::string empty = dir.file("empty.db");
  zanvo::testing::writeFile(empty, "");

  const struct {
    std::string source;
    Status status;
  } cases[] = {
      {text, Status::notADatabase},        {truncated, Status::notADatabase},
      {noTables, Status::noUserDictTables}, {empty, Status::noUserDictTables},
      {dir.file("missing.db"), Status::notADatabase}, {dir.path().string(), Status::notADatabase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(checkUserDictFile(c.source), c.status);
    const UserDictFileResult result = importUserDict(data, c.source, std::chrono::system_clock::now());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(wordsOf(user()), kOld);
    EXPECT_TRUE(snapshots().empty());
  }
  EXPECT_EQ(checkUserDictFile(words), Status::done);
}

TEST_F(UserDictFileTest, ImportReplacesTheWordsAndKeepsTheOldOnesInASnapshot) {
  makeUserDict(user(), kOld);
  const std::string words = dir.file("words.db");
  makeUserDict(words, kNew);
  // 2025-03-31 12:00:00 local time.
  std::tm local{};
  local.tm_year = 125, local.tm_mon = 2, local.tm_mday = 31, local.tm_hour = 12, local.tm_isdst = -1;
  const auto now = std::chrono::system_clock::from_time_t(std::mktime(&local));

  UserDictFileResult result = importUserDict(data, words, now);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(wordsOf(user()), kNew);
  EXPECT_EQ(result.snapshot, data + "/user.db.before-import-20250331-120000");
  EXPECT_EQ(wordsOf(result.snapshot), kOld);
  EXPECT_TRUE(passesCheck(user()));

  // A second import in the same second keeps both snapshots.
  result = importUserDict(data, words, now);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.snapshot, data + "/user.db.before-import-20250331-120000-2");
  EXPECT_EQ(wordsOf(result.snapshot), kNew);
  EXPECT_EQ(snapshots().size(), 2u);

  // Importing the live file itself changes nothing.
  result = importUserDict(data, user(), now);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.snapshot, "");
  EXPECT_EQ(snapshots().size(), 2u);
}

TEST_F(UserDictFileTest, ImportConvertsThePageSizeAndMakesAMissingUserDict) {
  const std::string words = dir.file("words.db");
  makeUserDict(words, kNew, 1024, 50);
  // No user.db yet: no snapshot, and the file is made.
  UserDictFileResult result = importUserDict(data, words, std::chrono::system_clock::now());
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.snapshot, "");
  EXPECT_EQ(wordsOf(user()), kNew);

  fs::remove(user());
  makeUserDict(user(), kOld, 4096);
  result = importUserDict(data, words, std::chrono::system_clock::now());
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(wordsOf(user()), kNew);
  SqliteDb db(user(), SqliteDb::Mode::readOnly);
  SqliteStatement size = db.prepare("PRAGMA page_size");
  ASSERT_EQ(size.step(), SqliteStatement::Step::row);
  EXPECT_EQ(size.integer(0), 4096);
}

TEST_F(UserDictFileTest, ExportReplacesTheTargetWithOneWholeFile) {
  const std::string target = dir.file("export/mine.db");
  fs::create_directories(dir.path() / "export");
  zanvo::testing::writeFile(target, "an older file");

  // Without user.db the target stays.
  UserDictFileResult result = exportUserDict(data, target);
  EXPECT_EQ(result.status, Status::noUserDict);
  EXPECT_EQ(zanvo::testing::readFile(target), "an older file");

  makeUserDict(user(), kOld);
  {
    // A word that is still in the log when the export runs.
    SqliteDb live(user(), SqliteDb::Mode::readWrite);
    ASSERT_TRUE(live.exec("PRAGMA wal_autocheckpoint = 0"));
    ASSERT_TRUE(live.exec("INSERT INTO Quanpin VALUES ('wode', '我的', 1, 0)"));
    result = exportUserDict(data, target);
  }
  ASSERT_TRUE(result.ok()) << result.error;
  Words expected = kOld;
  expected.emplace("wode", "我的");
  EXPECT_EQ(wordsOf(target), expected);
  EXPECT_TRUE(passesCheck(target));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path() / "export")) left.push_back(entry.path().filename());
  EXPECT_THAT(left, ::testing::ElementsAre("mine.db")) << "one file, no log and no temporary copy";
}

// A child that imports and is killed while it writes user.db leaves the old
// words or the new ones, whole.
TEST_F(UserDictFileTest, AnImportKilledHalfWayLeavesTheOldOrTheNewContent) {
  const std::string words = dir.file("words.db");
  makeUserDict(words, kNew, 4096, 300);
  const struct {
    const char* gate;
    Words expected;
  } cases[] = {{"write", kOld}, {"sync", kNew}};
  // The temporary copy a killed child leaves stays in the test's folder.
  fs::create_directories(dir.file("tmp"));
  zanvo::testing::ScopedEnv temporary("TMPDIR", dir.file("tmp"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gate);
    fs::remove_all(data);
    fs::create_directories(data);
    makeUserDict(user(), kOld, 4096, 20);

    zanvo::testing::ChildProcess child(ZANVO_IMPORT_HELPER, {data, words, c.gate});
    EXPECT_EQ(child.readLine(), "gate");
    child.kill();

    EXPECT_TRUE(passesCheck(user()));
    EXPECT_EQ(wordsOf(user()), c.expected);
    // The old words are kept aside either way.
    ASSERT_EQ(snapshots().size(), 1u);
    EXPECT_EQ(wordsOf(snapshots()[0]), kOld);
  }
  // Without a gate the helper finishes.
  fs::remove_all(data);
  fs::create_directories(data);
  makeUserDict(user(), kOld);
  zanvo::testing::ChildProcess child(ZANVO_IMPORT_HELPER, {data, words, "none"});
  EXPECT_EQ(child.readLine(), "done 0 ");
  EXPECT_EQ(wordsOf(user()), kNew);
}

}  // namespace
}  // namespace zanvo::tables
