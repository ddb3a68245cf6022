#include "engine/database/database_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/testing/sqlite_fixture.h"
#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

TEST(DatabaseFileTest, HealthOfFiles) {
  ScratchDir dir;
  EXPECT_EQ(checkDatabaseFile(dir.file("none.db")), DatabaseFileHealth::kMissing);
  testing::runSql(dir.file("good.db"), {"CREATE TABLE t (x)", "INSERT INTO t VALUES (1)"});
  EXPECT_EQ(checkDatabaseFile(dir.file("good.db")), DatabaseFileHealth::kSound);
  writeFile(dir.file("empty.db"), "");
  EXPECT_EQ(checkDatabaseFile(dir.file("empty.db")), DatabaseFileHealth::kSound);
  writeFile(dir.file("junk.db"), std::string(4096, 'x'));
  EXPECT_EQ(checkDatabaseFile(dir.file("junk.db")), DatabaseFileHealth::kDamaged);

  // A valid header over a broken page: the check finds the fault.
  testing::runSql(dir.file("broken.db"),
                  {"PRAGMA page_size = 1024", "CREATE TABLE t (x)",
                   "INSERT INTO t SELECT randomblob(500) FROM (WITH RECURSIVE n(i) AS (SELECT 1 "
                   "UNION ALL SELECT i + 1 FROM n WHERE i < 50) SELECT i FROM n)"});
  std::string bytes = readFile(dir.file("broken.db"));
  for (size_t i = 1024; i < 4096; ++i) bytes[i] = static_cast<char>(0xA5);
  writeFile(dir.file("broken.db"), bytes);
  EXPECT_EQ(checkDatabaseFile(dir.file("broken.db")), DatabaseFileHealth::kDamaged);

  // A folder is no database file, and no damaged one either.
  fs::create_directory(dir.file("folder.db"));
  EXPECT_EQ(checkDatabaseFile(dir.file("folder.db")), DatabaseFileHealth::kUnavailable);
}

TEST(DatabaseFileTest, SetAsideNeverOverwrites) {
  ScratchDir dir;
  const std::string path = dir.file("user.db");
  writeFile(path, "first");
  writeFile(path + "-wal", "first wal");
  auto first = setDamagedFileAside(path);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->starts_with(path + ".corrupt-"));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + "-wal"));
  EXPECT_EQ(readFile(*first), "first");
  EXPECT_EQ(readFile(*first + "-wal"), "first wal");

  // A second damaged file within the same second gets a name of its own.
  writeFile(path, "second");
  auto second = setDamagedFileAside(path);
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(readFile(*first), "first");
  EXPECT_EQ(readFile(*second), "second");

  EXPECT_FALSE(setDamagedFileAside(dir.file("missing.db")));
}

}  // namespace
}  // namespace zanvo
