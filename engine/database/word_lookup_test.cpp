#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/database/ze_database.h"
#include "engine/pyData/py_code.h"
#include "engine/testing/database_test_base.h"

namespace zanvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::runSql;

constexpr int32_t zhong = ShengMu::zh | YunMu::ong;
constexpr int32_t zong = ShengMu::z | YunMu::ong;
constexpr int32_t guo = ShengMu::g | YunMu::uo;
constexpr int32_t ren = ShengMu::r | YunMu::en;

class WordLookupTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    std::vector<std::string> extended;
    for (int n : {2, 3}) {
      std::string columns;
      for (int k = 1; k <= n; ++k) columns += "p" + std::to_string(k) + " int, ";
      extended.push_back("CREATE TABLE w" + std::to_string(n) + " (" + columns +
                         "Word TEXT, Weight double, CellID int)");
    }
    extended.push_back(
        "INSERT INTO w2 VALUES ('zhong', 'guo', '中国', 2.5, 1), ('zhong', 'guo', '种过', 0.4, 1), "
        "('zhong', 'gai', '中盖', 7, 1), ('zong', 'guo', '宗国', 1, 1), ('zhong', 'guo', NULL, 0, "
        "1)");
    extended.push_back("INSERT INTO w3 VALUES ('zhong', 'guo', 'ren', '中国人', 1, 1)");
    runSql(folders.dataFile("extended.db"), extended);

    runSql(folders.resourceFile("superJP.db"),
           {"CREATE TABLE jw2 (p1 INTEGER, p2 INTEGER, Word TEXT)",
            "CREATE TABLE jw3 (p1 INTEGER, p2 INTEGER, p3 INTEGER, Word TEXT)",
            "INSERT INTO jw2 VALUES (" + std::to_string(zhong) + ", " + std::to_string(guo) +
                ", '甲|30|乙|50'), (" + std::to_string(zong) + ", " + std::to_string(guo) +
                ", '丙|50|丁|x')"});
    config->extendedDict_ = true;
    ASSERT_TRUE(db.needsReloadDBLink(config));
  }
};

TEST_F(WordLookupTest, ExtendedWordsLightestFirst) {
  auto words = db.getCodeTableOrderedByWeightExtendedDB({{zhong}, {guo}});
  EXPECT_THAT(texts(words), ElementsAre("种过", "中国"));
  EXPECT_EQ(words[0]->weight, 0);
  EXPECT_EQ(words[1]->weight, 3);  // 2.5 rounds up
  EXPECT_EQ(words[1]->code, "");
  EXPECT_TRUE(words[1]->from.empty());

  // A last bare initial takes every syllable that begins with it.
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightExtendedDB({{zhong}, {ShengMu::g}})),
              ElementsAre("种过", "中国", "中盖"));
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightExtendedDB({{zhong}, {guo}, {ren}})),
              ElementsAre("中国人"));
  // Fuzzy pinyin widens the syllables.
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightExtendedDB({{zong}, {guo}})),
              ElementsAre("宗国"));
  config->z2zh_ = true;
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightExtendedDB({{zong}, {guo}})),
              ElementsAre("种过", "宗国", "中国"));
}

TEST_F(WordLookupTest, ExtendedLookupNeedsTwoToTenPositionsAndTheSwitches) {
  EXPECT_THAT(db.getCodeTableOrderedByWeightExtendedDB({{zhong}}), IsEmpty());
  EXPECT_THAT(db.getCodeTableOrderedByWeightExtendedDB(PyCodeList(11, {zhong})), IsEmpty());
  // A table the file lacks finds nothing.
  EXPECT_THAT(db.getCodeTableOrderedByWeightExtendedDB(PyCodeList(4, {zhong})), IsEmpty());
  config->disableDatabase_ = true;
  EXPECT_THAT(db.getCodeTableOrderedByWeightExtendedDB({{zhong}, {guo}}), IsEmpty());
  config->disableDatabase_ = false;
  config->extendedDict_ = false;
  EXPECT_THAT(db.getCodeTableOrderedByWeightExtendedDB({{zhong}, {guo}}), IsEmpty());
}

TEST_F(WordLookupTest, AbbreviatedPhrasesHeaviestFirst) {
  // z covers zh too; equal weights keep their order; "x" weighs 0.
  auto phrases = db.getSuperSPFromDB("zg", {{ShengMu::z}, {ShengMu::g}});
  EXPECT_THAT(texts(phrases), ElementsAre("乙", "丙", "甲", "丁"));
  EXPECT_EQ(phrases[0]->weight, 50);
  EXPECT_EQ(phrases[3]->weight, 0);
  EXPECT_EQ(phrases[0]->code, "");
  EXPECT_THAT(texts(db.getSuperSPFromDB("zg", {{ShengMu::zh}, {ShengMu::g}})),
              ElementsAre("乙", "甲"));

  // Full pinyin needs two positions; no table for the length finds nothing.
  EXPECT_THAT(db.getSuperSPFromDB("z", {{ShengMu::z}}), IsEmpty());
  EXPECT_THAT(db.getSuperSPFromDB("zgr", {{ShengMu::z}, {ShengMu::g}, {ShengMu::r}}), IsEmpty());
  config->disableDatabase_ = true;
  EXPECT_THAT(db.getSuperSPFromDB("zg", {{ShengMu::z}, {ShengMu::g}}), IsEmpty());
}

TEST_F(WordLookupTest, AbbreviatedDoublePinyinReadsEveryKeyAsAnInitial) {
  config->quanPin_ = false;
  ASSERT_TRUE(db.needsReloadDBLink(config));
  EXPECT_THAT(texts(db.getSuperSPFromDB("zg", {})), ElementsAre("乙", "丙", "甲", "丁"));
  EXPECT_THAT(db.getSuperSPFromDB("zgrzgr", {}), IsEmpty());  // six initials
  db.closeDatabase();                                         // no translator
  EXPECT_THAT(db.getSuperSPFromDB("zg", {}), IsEmpty());
}

TEST_F(WordLookupTest, AtMost20Phrases) {
  std::string word;
  for (int i = 0; i < 30; ++i)
    word += (i ? "|" : "") + std::string("词") + std::to_string(i) + "|" + std::to_string(i);
  runSql(folders.resourceFile("superJP.db"),
         {"INSERT INTO jw3 VALUES (" + std::to_string(zhong) + ", " + std::to_string(guo) + ", " +
          std::to_string(ren) + ", '" + word + "')"});
  auto phrases = db.getSuperSPFromDB("zgr", {{zhong}, {guo}, {ren}});
  ASSERT_EQ(phrases.size(), 20u);
  EXPECT_EQ(phrases.front()->table, "词29");
  EXPECT_EQ(phrases.back()->table, "词10");
}

}  // namespace
}  // namespace zanvo
