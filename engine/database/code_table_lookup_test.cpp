#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "engine/database/ze_database.h"
#include "engine/testing/database_test_base.h"

namespace zanvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::runSql;

// The schema the settings program gives both files.
const std::vector<std::string> kSchema = {
    "CREATE TABLE CodeTable (\"Code\" VARCHAR NOT NULL ,\"Table\" VARCHAR NOT NULL , \"Weight\" "
    "INTEGER NOT NULL DEFAULT 0,\"isContact\" integer not null default 0)",
    "CREATE INDEX CodeTable_index ON CodeTable (\"Code\" ASC, \"Weight\" ASC)",
};

class CodeTableLookupTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    std::vector<std::string> main = kSchema;
    for (const char* row : {"('abc', '甲', 3)", "('aec', '乙二', 1)", "('aec', '丙', 2)",
                            "('ab', '丁', 5)", "('abzz', '戊', 4)", "('ac', '己', 0)",
                            "('a_c', '庚', 9)", "('b', '[显示]提交', 1)", "('ab', '''', 6)",
                            "('x\\y', '壬', 7)"}) {
      main.push_back(std::string("INSERT INTO CodeTable (Code, \"Table\", Weight) VALUES ") + row);
    }
    runSql(folders.dataFile("mainCodeTable.database"), main);
    config->isCodeTableModeOn_ = true;
    ASSERT_TRUE(db.needsReloadDBLink(config));
  }
};

TEST_F(CodeTableLookupTest, ExactPrefixAndPatternLookups) {
  config->maskOnlyCharacter_ = false;
  struct Case {
    std::string mask;
    std::string code;
    bool asPrefix;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"`", "aec", false, {"乙二", "丙"}},
      {"`", "ab", true, {"甲", "戊", "丁", "'"}},  // ab .. abzzzzzzzzzz, lightest first
      {"`", "a`c", false, {"乙二", "丙", "甲", "庚"}},
      {"`", "a`c", true, {"乙二", "丙", "甲", "庚"}},  // a pattern ignores asPrefix
      {"", "a_c", false, {"乙二", "丙", "甲", "庚"}},  // "_" is a pattern without a mask key
      {"", "a`c", false, {}},                          // no mask key: the code stays as typed
      {"z", "azc", false, {"乙二", "丙", "甲", "庚"}},
      {"`", "a`%", false, {}},   // "%" is no wildcard: no code is "a", one key and "%"
      {"`", "%`%", false, {}},
      {"`", "x\\`", false, {"壬"}},  // nor is the escape character
  };
  for (const Case& c : cases) {
    config->maskKey_ = c.mask;
    EXPECT_EQ(texts(db.getCodeTableOrderedByWeight(c.code, c.asPrefix)), c.texts)
        << c.mask << " " << c.code;
  }
  config->maskKey_ = "`";
  config->maskOnlyCharacter_ = true;
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeight("a`c", false)), ElementsAre("丙", "甲", "庚"));
}

TEST_F(CodeTableLookupTest, RecordsAreMainWithPanelTexts) {
  auto found = db.getCodeTableOrderedByWeight("b", false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->code, "b");
  EXPECT_EQ(found[0]->table, "提交");
  EXPECT_EQ(found[0]->panelTable, "[显示]");
  EXPECT_EQ(found[0]->weight, 0);
  EXPECT_EQ(found[0]->from, (FromSet{FromType::MAIN}));
}

TEST_F(CodeTableLookupTest, AtMost200Rows) {
  std::vector<std::string> many;
  for (int i = 0; i < 250; ++i) {
    many.push_back("INSERT INTO CodeTable (Code, \"Table\", Weight) VALUES ('q', 'w" +
                   std::to_string(i) + "', " + std::to_string(i) + ")");
  }
  runSql(folders.dataFile("mainCodeTable.database"), many);
  auto found = db.getCodeTableOrderedByWeight("q", false);
  ASSERT_EQ(found.size(), 200u);
  EXPECT_EQ(found.back()->table, "w199");
}

TEST_F(CodeTableLookupTest, CodesOfCandidatesFromTheirTexts) {
  auto records =
      CodeTableList{makeCodeTable("x", "丙"), makeCodeTable("y", "丙"), makeCodeTable("z", "未知"),
                    makeCodeTable("", "'"), makeCodeTable("", "') OR 1=1 --")};
  config->isCodeTableModeOn_ = false;
  db.getCodeFromTable(records);
  EXPECT_EQ(records[0]->code, "x");

  config->isCodeTableModeOn_ = true;
  db.getCodeFromTable(records);
  EXPECT_EQ(records[0]->code, "aec");  // only the first record of a text
  EXPECT_EQ(records[1]->code, "y");
  EXPECT_EQ(records[2]->code, "z");   // not in the table
  EXPECT_EQ(records[3]->code, "ab");  // a quote is a text like any other
  EXPECT_EQ(records[4]->code, "");

  // A text with several codes ends with its heaviest code.
  runSql(folders.dataFile("mainCodeTable.database"),
         {"INSERT INTO CodeTable (Code, \"Table\", Weight) VALUES ('zz', '丙', 99)"});
  db.getCodeFromTable(records);
  EXPECT_EQ(records[0]->code, "zz");
}

TEST_F(CodeTableLookupTest, CustomPhrasesRoundTheirWeightsAndExpandMacros) {
  std::vector<std::string> custom = kSchema;
  custom[0] =
      "CREATE TABLE CodeTable (\"Code\" VARCHAR NOT NULL ,\"Table\" VARCHAR NOT NULL , "
      "\"Weight\" REAL NOT NULL DEFAULT 0,\"isContact\" integer not null default 0)";
  for (const char* row : {"('dz', '地址', 2.5)", "('dz', '[今年]#yyyy年', 2.4)",
                          "('dx', '大写', -1.5)", "('d_', '下划线', 0)"}) {
    custom.push_back(std::string("INSERT INTO CodeTable (Code, \"Table\", Weight) VALUES ") + row);
  }
  runSql(folders.dataFile("custom.db"), custom);
  ASSERT_TRUE(db.needsReloadDBLink(config));

  auto dz = db.getCustomCodeTableOrderedByWeight("dz");
  ASSERT_EQ(dz.size(), 2u);
  // The rows come in the order the query gives them.
  if (dz[0]->panelTable) std::swap(dz[0], dz[1]);
  EXPECT_EQ(dz[0]->table, "地址");
  EXPECT_EQ(dz[0]->weight, 3);
  EXPECT_EQ(dz[0]->from, (FromSet{FromType::CUSTOM}));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(dz[1]->table, std::to_string(1900 + local.tm_year) + "年");
  EXPECT_EQ(dz[1]->panelTable, "[今年]");
  EXPECT_EQ(dz[1]->weight, 2);
  EXPECT_EQ(db.getCustomCodeTableOrderedByWeight("dx")[0]->weight, -1);

  // The mask key makes a pattern here too.
  EXPECT_EQ(db.getCustomCodeTableOrderedByWeight("d`").size(), 4u);
  EXPECT_THAT(db.getCustomCodeTableOrderedByWeight("qq"), IsEmpty());
}

}  // namespace
}  // namespace zanvo
