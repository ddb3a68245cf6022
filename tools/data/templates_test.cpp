#include "tools/data/templates.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"
#include "tools/data/test_support.h"

namespace zanvo::data {
namespace {

void exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << path << ": " << sql << ": " << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// The importers write rows by position; the engine orders by Weight.
TEST(TemplatesTest, TakeTheImportersRows) {
  zanvo::testing::ScratchDir dir;
  writeCustomTemplate(dir.file("custom.db"));
  writeCodeTableTemplate(dir.file("codetable.database"));
  writeAssistTemplate(dir.file("assist.database"));

  exec(dir.file("codetable.database"), "insert into CodeTable values ('a','工','1000002')");
  exec(dir.file("codetable.database"), "insert into CodeTable values ('a','式','5')");
  exec(dir.file("codetable.database"),
       "CREATE INDEX 'CodeTable_index' ON 'CodeTable' ('Code' ASC, 'Table' ASC, 'Weight' ASC)");
  EXPECT_EQ(testing::queryRows(dir.file("codetable.database"),
                               "SELECT \"Table\" FROM CodeTable WHERE Code='a' ORDER BY Weight"),
            (std::vector<std::vector<std::string>>{{"式"}, {"工"}}))
      << "weights bound as text still order as numbers";

  exec(dir.file("assist.database"), "insert into CodeTable values ('z','中种',0)");
  exec(dir.file("assist.database"), "insert into TableCode values ('中','zh',0)");

  exec(dir.file("custom.db"), "insert into CodeTable (Code, \"Table\", Weight) values ('dz','地址',0)");
  EXPECT_EQ(testing::queryRows(dir.file("custom.db"), "SELECT isContact FROM CodeTable")[0][0], "0");
  EXPECT_EQ(testing::queryRows(dir.file("custom.db"), "PRAGMA user_version")[0][0], "1");
}

}  // namespace
}  // namespace zanvo::data
