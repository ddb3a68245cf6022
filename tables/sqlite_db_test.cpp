#include "tables/sqlite_db.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

using testing::ScratchDir;

class SqliteDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SqliteDb db(path(), SqliteDb::Mode::readWriteCreate);
    ASSERT_TRUE(db.exec("CREATE TABLE t (a TEXT, b INTEGER)")) << db.error();
  }
  std::string path() const { return dir_.file("t.db"); }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& r : testing::queryRows(path(), "SELECT a, b FROM t ORDER BY rowid")) out.push_back(r[0] + "|" + r[1]);
    return out;
  }

  ScratchDir dir_;
};

TEST_F(SqliteDbTest, OpenModes) {
  SqliteDb missing(dir_.file("none.db"), SqliteDb::Mode::readWrite);
  EXPECT_FALSE(missing.isOpen());
  EXPECT_NE(missing.error().find("none.db"), std::string::npos) << missing.error();
  EXPECT_FALSE(missing.exec("SELECT 1"));
  EXPECT_FALSE(missing.prepare("SELECT 1").isValid());
  EXPECT_FALSE(std::filesystem::exists(dir_.file("none.db"))) << "opening does not create";

  SqliteDb readOnly(path(), SqliteDb::Mode::readOnly);
  ASSERT_TRUE(readOnly.isOpen());
  EXPECT_FALSE(readOnly.exec("INSERT INTO t VALUES ('x', 1)"));
  EXPECT_NE(readOnly.error().find("readonly"), std::string::npos) << readOnly.error();
}

TEST_F(SqliteDbTest, BoundValuesAreNeverSql) {
  SqliteDb db(path(), SqliteDb::Mode::readWrite);
  SqliteStatement insert = db.prepare("INSERT INTO t VALUES (?, ?)");
  ASSERT_TRUE(insert.isValid());
  std::string text = "x'); DROP TABLE t; --";
  EXPECT_TRUE(insert.bind(1, text).bind(2, int64_t{7}).run());
  text = "overwritten after binding";
  EXPECT_TRUE(insert.bind(1, std::string_view("中\0文", 5)).bindNull(2).run());
  EXPECT_EQ(rows().size(), 2u);

  SqliteStatement select = db.prepare("SELECT a, b FROM t WHERE b = ?");
  select.bind(1, int64_t{7});
  ASSERT_EQ(select.step(), SqliteStatement::Step::row);
  EXPECT_EQ(select.text(0), "x'); DROP TABLE t; --");
  EXPECT_EQ(select.integer(1), 7);
  EXPECT_EQ(select.step(), SqliteStatement::Step::done);
  SqliteStatement withNul = db.prepare("SELECT a, b FROM t WHERE a <> ?");
  withNul.bind(1, std::string_view("x'); DROP TABLE t; --"));
  ASSERT_EQ(withNul.step(), SqliteStatement::Step::row);
  EXPECT_EQ(withNul.text(0), std::string("中\0文", 5)) << "bound and read by length";
  EXPECT_FALSE(withNul.isNull(0));
  EXPECT_TRUE(withNul.isNull(1)) << "bindNull stores NULL, not 0 or an empty text";
  EXPECT_EQ(withNul.step(), SqliteStatement::Step::done);

  EXPECT_FALSE(db.prepare("SELECT x FROM nowhere").isValid());
  EXPECT_NE(db.error().find("no such table"), std::string::npos) << db.error();
}

TEST_F(SqliteDbTest, BatchStopsAtTheFirstFailure) {
  SqliteDb db(path(), SqliteDb::Mode::readWrite);
  EXPECT_EQ(db.execBatch({"INSERT INTO t VALUES ('a', 1)", "INSERT INTO nowhere VALUES (1)",
                          "INSERT INTO t VALUES ('c', 3)"}),
            1u);
  EXPECT_NE(db.error().find("nowhere"), std::string::npos);
  EXPECT_EQ(rows(), std::vector<std::string>{"a|1"});
  EXPECT_EQ(db.execBatch({"INSERT INTO t VALUES ('d', 4)"}), 1u);
}

TEST_F(SqliteDbTest, TransactionsAndVersion) {
  {
    SqliteDb db(path(), SqliteDb::Mode::readWrite);
    ASSERT_TRUE(db.begin());
    db.exec("INSERT INTO t VALUES ('gone', 1)");
    db.rollback();
    db.rollback();  // none open: nothing happens
    ASSERT_TRUE(db.begin());
    db.exec("INSERT INTO t VALUES ('kept', 2)");
    ASSERT_TRUE(db.commit());
    EXPECT_FALSE(db.commit()) << "no transaction is open";
    EXPECT_EQ(db.userVersion(), 0);
    ASSERT_TRUE(db.setUserVersion(3));
  }
  EXPECT_EQ(rows(), std::vector<std::string>{"kept|2"});
  SqliteDb db(path(), SqliteDb::Mode::readOnly);
  EXPECT_EQ(db.userVersion(), 3);
}

TEST_F(SqliteDbTest, OnlineBackup) {
  SqliteDb db(path(), SqliteDb::Mode::readWrite);
  db.exec("INSERT INTO t VALUES ('a', 1)");
  db.setUserVersion(2);
  testing::runSql(dir_.file("copy.db"), {"CREATE TABLE other (x)"});
  ASSERT_TRUE(db.backupTo(dir_.file("copy.db"))) << db.error();
  EXPECT_EQ(testing::queryRows(dir_.file("copy.db"), "SELECT a FROM t"), testing::Rows{{"a"}});
  EXPECT_EQ(testing::queryRows(dir_.file("copy.db"), "PRAGMA user_version"), testing::Rows{{"2"}});
  EXPECT_EQ(testing::queryRows(dir_.file("copy.db"), "SELECT name FROM sqlite_master WHERE name = 'other'"),
            testing::Rows{}) << "the copy replaces what was there";
  EXPECT_FALSE(db.backupTo(dir_.file("missing/copy.db")));
}

// The settings program's databases hold what the user typed: what it
// creates, opens for writing or copies into is 0600 under the usual umask,
// a file left readable by an older version included.
TEST_F(SqliteDbTest, WhatItWritesIsTheUsersAlone) {
  const mode_t umaskBefore = ::umask(022);
  testing::runSql(dir_.file("older.db"), {"CREATE TABLE t (a TEXT, b INTEGER)"});
  const struct {
    const char* name;
    std::function<bool(const std::string&)> write;
  } cases[] = {
      {"new.db",
       [](const std::string& file) {
         return SqliteDb(file, SqliteDb::Mode::readWriteCreate).exec("CREATE TABLE t (a TEXT, b INTEGER)");
       }},
      {"older.db",
       [](const std::string& file) {
         return SqliteDb(file, SqliteDb::Mode::readWrite).exec("INSERT INTO t VALUES ('a', 1)");
       }},
      {"copy.db", [this](const std::string& file) { return SqliteDb(path(), SqliteDb::Mode::readOnly).backupTo(file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.write(dir_.file(c.name)));
    EXPECT_EQ(std::filesystem::status(dir_.file(c.name)).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  ::umask(umaskBefore);
}

}  // namespace
}  // namespace zanvo::tables
