#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/database/ze_database.h"
#include "engine/pyData/py_code.h"
#include "engine/testing/database_test_base.h"

namespace zanvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::queryRows;
using testing::Rows;
using testing::runSql;

class UserDictTest : public testing::DatabaseTest {
 protected:
  void SetUp() override { ASSERT_TRUE(db.needsReloadDBLink(config)); }

  // (Py, Word, Weight) of the current table, ordered by rowid.
  Rows rows() {
    return queryRows(folders.dataFile("user.db"),
                     "SELECT Py, Word, CAST(Weight AS INTEGER) FROM \"" + db.userdictTableName() +
                         "\" ORDER BY rowid");
  }

  // Writes rows straight into the current table.
  void store(const std::vector<std::tuple<std::string, std::string, int>>& entries) {
    db.checkUserDictTable(db.userdictTableName());
    auto literal = [](std::string text) {
      for (size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 2)) {
        text.insert(at, 1, '\'');
      }
      return "'" + text + "'";
    };
    std::vector<std::string> sql;
    for (const auto& [py, word, weight] : entries) {
      sql.push_back("INSERT INTO \"" + db.userdictTableName() + "\" VALUES (" + literal(py) + ", " +
                    literal(word) + ", " + std::to_string(weight) + ", 0)");
    }
    runSql(folders.dataFile("user.db"), sql);
  }

  static CodeTable word(std::string code, std::string text, int32_t weight,
                        std::vector<std::string> pyList = {}) {
    CodeTable ct(std::move(code), std::move(text), weight);
    ct.pyList = std::move(pyList);
    return ct;
  }
};

TEST_F(UserDictTest, LearningAWordTeachesItsDerivedCodes) {
  const CodeTable nihao = word("ni'hao", "你好", 7, {"ni", "hao"});
  ASSERT_TRUE(db.updateTableToUserDict(nihao, false, false));
  // The initials code is reached twice in one call.
  EXPECT_EQ(rows(), (Rows{{"ni'hao", "你好", "7"}, {"nihao", "你好", "1"}, {"nh", "你好", "2"}}));
  ASSERT_TRUE(db.updateTableToUserDict(nihao, false, false));
  EXPECT_EQ(rows(), (Rows{{"ni'hao", "你好", "8"}, {"nihao", "你好", "2"}, {"nh", "你好", "4"}}));

  // Removal takes the derived rows too.
  ASSERT_TRUE(db.updateTableToUserDict(nihao, true, false));
  EXPECT_THAT(rows(), IsEmpty());
}

TEST_F(UserDictTest, LearningRules) {
  // A removal of an absent word changes nothing, not even its derived codes.
  store({{"nihao", "你好", 3}});
  ASSERT_TRUE(db.updateTableToUserDict(word("ni'hao", "你好", 0, {"ni", "hao"}), true, false));
  EXPECT_EQ(rows(), (Rows{{"nihao", "你好", "3"}}));

  // Under one syllable only single characters are learned; sh from 时候 is
  // an initial, so it is never stored either.
  ASSERT_TRUE(db.updateTableToUserDict(word("shi", "时候", 1), false, false));
  ASSERT_TRUE(db.updateTableToUserDict(word("shi", "是", 1), false, false));
  ASSERT_TRUE(db.updateTableToUserDict(word("shihou", "时候", 1, {"shi", "hou"}), false, false));
  // Empty code or text: nothing.
  ASSERT_TRUE(db.updateTableToUserDict(word("", "空", 1), false, false));
  // The marker weight teaches only the derived codes.
  ASSERT_TRUE(db.updateTableToUserDict(
      word("zhong'guo", "中国", CodeTable::kSkipOwnRowWeight, {"zhong", "guo"}), false, false));
  EXPECT_EQ(rows(), (Rows{{"nihao", "你好", "3"},
                          {"shi", "是", "1"},
                          {"shihou", "时候", "1"},
                          {"zhongguo", "中国", "1"},
                          {"zg", "中国", "2"}}));
}

TEST_F(UserDictTest, ANewWordIsOfferedFromItsSecondChoice) {
  config->superSP_ = false;
  const CodeTable ta = word("ta", "他", 0);
  ASSERT_TRUE(db.updateTableToUserDict(ta, false, false));
  EXPECT_THAT(db.getCodeTableOrderedByWeightInUserDB("ta", {}), IsEmpty());
  ASSERT_TRUE(db.updateTableToUserDict(ta, false, false));
  auto found = db.getCodeTableOrderedByWeightInUserDB("ta", {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->code, "ta");
  EXPECT_EQ(found[0]->weight, 0);
  EXPECT_EQ(found[0]->from, (FromSet{FromType::USER}));
}

TEST_F(UserDictTest, LookupFiltersByLengthAndLimitsLongWords) {
  store({{"nihao", "你好", 10},
         {"nihao", "一二三四五", 9},
         {"nihao", "一二三四六", 8},
         {"nihao", "一二三四七", 7},
         {"nihao", "一二三四八", 6},
         {"nihao", "一二三四九", 5},
         {"nihao", "一二三四十", 4},
         {"nihao", "拟好", 3},
         {"nihao", "零", 0}});
  config->superSP_ = false;
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("nihao", {})),
              ElementsAre("你好", "拟好"));
  config->superSP_ = true;
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("nihao", {})),
              ElementsAre("你好", "一二三四五", "一二三四六", "一二三四七", "一二三四八",
                          "一二三四九", "拟好"));
}

TEST_F(UserDictTest, ALastBareInitialLooksUpEveryLongerKey) {
  config->superSP_ = false;
  store({{"nihao", "你好", 5},
         {"nihen", "你很", 4},
         {"nih", "拟", 3},
         {"nihaoma", "你好吗", 9},
         {"nh", "你和", 2}});
  const PyCodeList nih = {{ShengMu::n | YunMu::i}, {ShengMu::h}};
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("nih", nih)),
              ElementsAre("你好", "你很"));
  // A full last syllable, or code-table mode, looks the key up exactly.
  const PyCodeList nihao = {{ShengMu::n | YunMu::i}, {ShengMu::h | YunMu::ao}};
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("nihao", nihao)), ElementsAre("你好"));
  config->isCodeTableModeOn_ = true;
  store({{"nih", "你好", 1}});
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("nih", nih)), ElementsAre("你好"));
}

TEST_F(UserDictTest, AsynchronousLookupMatchesTheSynchronousOne) {
  store({{"ni", "你", 5}, {"ni", "呢", 3}});
  auto later = db.getCodeTableOrderedByWeightInUserDBAsync("ni", {});
  EXPECT_THAT(texts(later.get()), ElementsAre("你", "呢"));
}

TEST_F(UserDictTest, LookupWithUserDictOffCreatesNothing) {
  config->userDict_ = false;
  EXPECT_THAT(db.getCodeTableOrderedByWeightInUserDB("ni", {}), IsEmpty());
  EXPECT_THAT(db.getCodeTableOrderedByWeightInUserDBAsync("ni", {}).get(), IsEmpty());
  EXPECT_THAT(queryRows(folders.dataFile("user.db"), "SELECT name FROM sqlite_master"), IsEmpty());
}

TEST_F(UserDictTest, TableNamesFromSettingsAreQuotedIdentifiers) {
  config->quanPin_ = false;
  for (const std::string plan : {"双拼\"方案", "it's", "x\"); DROP TABLE \"Quanpin\"; --"}) {
    config->inputPlanName_ = plan;
    ASSERT_EQ(db.userdictTableName(), plan);
    ASSERT_TRUE(db.updateTableToUserDict(word("ab", "啊", 1), false, false)) << plan;
    ASSERT_TRUE(db.updateTableToUserDict(word("ab", "啊", 1), false, false)) << plan;
    EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("ab", {})), ElementsAre("啊")) << plan;
    EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDBAsync("ab", {}).get()),
                ElementsAre("啊"));
  }
  Rows tables = queryRows(folders.dataFile("user.db"),
                          "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
  EXPECT_EQ(tables, (Rows{{"it's"}, {"x\"); DROP TABLE \"Quanpin\"; --"}, {"双拼\"方案"}}));
}

TEST_F(UserDictTest, PinningLeavesOnePinnedEntryPerKey) {
  const int32_t pin = 9999999;
  store({{"ta", "他", pin}, {"ta", "她", 4}});
  ASSERT_TRUE(db.setMaxCandidate(word("ta", "它", pin)));
  EXPECT_EQ(rows(), (Rows{{"ta", "她", "4"}, {"ta", "它", "9999999"}}));

  // Pinning an entry of the key that exists already sets its weight.
  ASSERT_TRUE(db.setMaxCandidate(word("ta", "她", pin)));
  EXPECT_EQ(rows(), (Rows{{"ta", "她", "9999999"}}));
  // Pinning the pinned entry again keeps it.
  ASSERT_TRUE(db.setMaxCandidate(word("ta", "她", pin)));
  EXPECT_EQ(rows(), (Rows{{"ta", "她", "9999999"}}));
  EXPECT_TRUE(db.isCodeTableInDatabase(word("ta", "她", 0)));
}

TEST_F(UserDictTest, PinningUnderAnApostropheClearsThePinOfTheJoinedKey) {
  const int32_t pin = 9999999;
  store({{"xian", "先", pin}, {"xi'an", "西安", 3}, {"xian", "现", 2}});
  ASSERT_TRUE(db.setMaxCandidate(word("xi'an", "西安", pin)));
  // xian is one syllable, so the two characters are not learned under it.
  EXPECT_EQ(rows(), (Rows{{"xi'an", "西安", "9999999"}, {"xian", "现", "2"}}));
}

// A word chosen from below the first place: from the choice that finds its
// row it goes above every other unpinned word of its code, however heavy;
// its first choice only brings it in, and other codes stay as they are.
TEST_F(UserDictTest, AWordChosenBelowTheFirstGoesAboveItsCodeOnceItHasARow) {
  const int32_t pin = CodeTable::kPinnedWeight;
  store({{"youyong", "有用", 24},
         {"youyong", "游泳", 7},
         {"yy", "有用", 40},
         {"ta", "它", pin},
         {"ta", "他", 40},
         {"ta", "她", 3}});
  struct Case {
    CodeTable chosen;
    std::string expectedWeight;
  };
  const Case cases[] = {
      // Over the heaviest other word of youyong, not the yy row.
      {word("youyong", "游泳", 0), "25"},
      // A word already first still rises by 1.
      {word("youyong", "游泳", 0), "26"},
      // Never over a pin, but over the unpinned rest.
      {word("ta", "她", 0), "41"},
      // A new word comes in with its weight (not offered yet) ...
      {word("youyong", "有佣", 0), "0"},
      // ... and its second choice puts it first.
      {word("youyong", "有佣", 0), "27"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(db.learnChosenBelowFirst(c.chosen));
    const Rows row = queryRows(folders.dataFile("user.db"),
                               "SELECT CAST(Weight AS INTEGER) FROM \"" + db.userdictTableName() +
                                   "\" WHERE Py = '" + c.chosen.code + "' AND Word = '" + c.chosen.table + "'");
    EXPECT_EQ(row, (Rows{{c.expectedWeight}})) << c.chosen.code << " " << c.chosen.table;
  }
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("youyong", {})), ElementsAre("有佣", "游泳", "有用"));
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("ta", {})), ElementsAre("它", "她", "他"));
  EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("yy", {})), ElementsAre("有用"));

  // Its derived codes learn as any choice does.
  ASSERT_TRUE(db.learnChosenBelowFirst(word("ni'hao", "你好", 0, {"ni", "hao"})));
  ASSERT_TRUE(db.learnChosenBelowFirst(word("ni'hao", "你好", 0, {"ni", "hao"})));
  const Rows nihao = queryRows(folders.dataFile("user.db"), "SELECT Py, CAST(Weight AS INTEGER) FROM \"" +
                                                                db.userdictTableName() +
                                                                "\" WHERE Word = '你好' ORDER BY rowid");
  EXPECT_EQ(nihao, (Rows{{"ni'hao", "1"}, {"nihao", "2"}, {"nh", "4"}}));
}

TEST_F(UserDictTest, MembershipNeedsTheRowOfItsOwnKey) {
  store({{"ni", "你", 0}});
  EXPECT_TRUE(db.isCodeTableInDatabase(word("ni", "你", 0)));
  EXPECT_FALSE(db.isCodeTableInDatabase(word("nii", "你", 0)));
}

TEST_F(UserDictTest, AFailedWriteIsNotReportedAsStored) {
  // A link that cannot write: the learning call must say so.
  db.checkUserDictTable(db.userdictTableName());
  auto readOnly = getSQLiteClient();
  readOnly->open(folders.dataFile("user.db"), SQLiteOpenMode::READ_ONLY);
  db.setUserDBQueue(readOnly);
  EXPECT_FALSE(db.updateTableToUserDict(word("ni", "你", 1), false, false));
  EXPECT_FALSE(db.setMaxCandidate(word("ni", "你", 9999999)));
  EXPECT_THAT(rows(), IsEmpty());
}

TEST_F(UserDictTest, LearningCreatesAMissingTable) {
  config->quanPin_ = false;
  config->inputPlanName_ = "小鹤双拼";
  ASSERT_TRUE(db.updateTableToUserDict(word("ni", "你", 1), false, false));
  EXPECT_EQ(rows(), (Rows{{"ni", "你", "1"}}));
}

TEST_F(UserDictTest, ALookupMakesTheTableAndIndexOfEachNewLink) {
  // Lookups make sure of their table only once per link; a file linked in
  // later still gets both at its first lookup.
  const std::string master = "SELECT type, name FROM sqlite_master ORDER BY name";
  const std::string table = db.userdictTableName();
  const Rows made{{"table", table}, {"index", table + "_index_v2"}};
  for (const std::string file : {"user.db", "other.db"}) {
    if (file != "user.db") {
      auto other = getSQLiteClient();
      other->open(folders.dataFile(file), SQLiteOpenMode::READ_WRITE);
      db.setUserDBQueue(other);
    }
    EXPECT_THAT(db.getCodeTableOrderedByWeightInUserDB("ni", {}), IsEmpty());
    EXPECT_THAT(queryRows(folders.dataFile(file), master), ::testing::UnorderedElementsAreArray(made))
        << file;
    ASSERT_TRUE(db.updateTableToUserDict(word("ni", "你", 1), false, false));
    ASSERT_TRUE(db.updateTableToUserDict(word("ni", "你", 1), false, false));
    EXPECT_THAT(texts(db.getCodeTableOrderedByWeightInUserDB("ni", {})), ElementsAre("你")) << file;
  }
}

}  // namespace
}  // namespace zanvo
