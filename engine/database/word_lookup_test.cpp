#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/database/ze_database.h"
#include "engine/pyData/py_code.h"
#include "engine/testing/database_test_base.h"
#include "engine/testing/pinyin_lookup_test_base.h"
#include "engine/zanvo_engine.h"

namespace zanvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::runSql;
using namespace std::chrono_literals;

constexpr int32_t zhong = ShengMu::zh | YunMu::ong;
constexpr int32_t zong = ShengMu::z | YunMu::ong;
constexpr int32_t guo = ShengMu::g | YunMu::uo;
constexpr int32_t ren = ShengMu::r | YunMu::en;

class WordLookupTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    std::vector<std::string> extended = {testing::extendedTableSql(2),
                                         testing::extendedTableSql(3)};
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

class PinyinWordsTest : public testing::PinyinLookupTest {
 protected:
  std::vector<std::string> words(const std::string& code, int32_t limit = 20) {
    return texts(db.getWordsFromDB(code, false, false, limit).candidates);
  }
  bool cached(const std::string& code) const { return db.cache()->count(code) > 0; }
  bool missing(const std::string& code) const { return db.negativeCache()->count(code) > 0; }
};

TEST_F(PinyinWordsTest, ExtendedWordsFollowTheBestDecoderWordEachTextOnce) {
  // Decoder 中国 种果 忠果, extended 众国 忠果: 中国 众国 忠果 种果 忠果, and
  // the later 忠果 goes.
  auto result = db.getWordsFromDB("zhongguo", false, false, 20);
  EXPECT_THAT(texts(result.candidates), ElementsAre("中国", "众国", "忠果", "种果"));
  EXPECT_THAT(result.splitPinyin, ElementsAre("zhong", "guo"));
  EXPECT_THAT(result.wordPath, IsEmpty());
  EXPECT_EQ(result.candidates[0]->code, "");
  EXPECT_TRUE(result.candidates[0]->from.empty());
  EXPECT_EQ(result.candidates[1]->weight, 1);

  // Double pinyin reads its keys through the translator, to the same words.
  useDoublePinyin();
  EXPECT_THAT(words("vsgo"), ElementsAre("中国", "众国", "忠果", "种果"));
  // Without decoder words the extended words stand as they are, repeats too.
  EXPECT_THAT(words("vsgd"), ElementsAre("中盖", "中盖"));
}

TEST_F(PinyinWordsTest, KeysOfOneLetterPerSyllableGetNoExtendedWords) {
  EXPECT_THAT(words("ea"), ElementsAre("额啊"));
  EXPECT_THAT(words("e'a"), ElementsAre("额啊", "鹅啊"));
}

TEST_F(PinyinWordsTest, AMissingExtendedTableLeavesTheDecoderWords) {
  // extended.db has no table "w4".
  EXPECT_THAT(words("nihaozhongguo"), ElementsAre("你好中国"));
}

TEST_F(PinyinWordsTest, TheCacheKeepsTheFirstAnswerOfAKey) {
  EXPECT_THAT(words("shi", 5), ElementsAre("是", "时", "事", "十", "市"));
  // A later call with a larger limit gets the cached five; a hit needs no
  // decoder and has no split.
  pool.reset();
  auto hit = db.getWordsFromDB("shi", false, false, 20);
  EXPECT_THAT(texts(hit.candidates), ElementsAre("是", "时", "事", "十", "市"));
  EXPECT_THAT(hit.splitPinyin, IsEmpty());
  // What a hit hands out is a copy.
  hit.candidates[0]->table = "改";
  hit.candidates[0]->from.insert(FromType::USER);
  auto again = db.getWordsFromDB("shi", false, false, 20).candidates;
  EXPECT_EQ(again[0]->table, "是");
  EXPECT_TRUE(again[0]->from.empty());
  db.cleanCache();
  EXPECT_THAT(words("shi"), IsEmpty());  // no decoder now
}

TEST_F(PinyinWordsTest, NoLimitMeans99) {
  testing::DecoderFixture many = dictionary();
  for (int i = 0; i < 120; ++i) many.word("师" + std::to_string(i), "shi", -5.0f);
  startPool(many);
  for (int32_t limit : {0, -1}) {
    db.cleanCache();
    EXPECT_EQ(words("shi", limit).size(), 99u) << limit;
    EXPECT_EQ(db.cache()->at("shi").size(), 99u) << limit;
  }
  EXPECT_EQ(words("shi", 100).size(), 99u);  // the cached list
}

TEST_F(PinyinWordsTest, AssistCodeLookupsAreNeitherCutNorCached) {
  EXPECT_THAT(words("zhongguo", 1), ElementsAre("中国"));
  auto assisted = db.getWordsFromDB("zhongguo", false, true, 1);
  EXPECT_THAT(texts(assisted.candidates), ElementsAre("中国", "众国", "忠果", "种果"));
  EXPECT_THAT(assisted.splitPinyin, ElementsAre("zhong", "guo"));
  EXPECT_THAT(words("zhongguo", 1), ElementsAre("中国"));

  db.getWordsFromDB("nihao", false, true, 1);
  db.getWordsFromDB("nihaoq", false, true, 1);
  EXPECT_FALSE(cached("nihao"));
  EXPECT_FALSE(missing("nihaoq"));
}

TEST_F(PinyinWordsTest, ZPinyinSearchesWithTheDatabaseOffAndFillsTheCache) {
  config->disableDatabase_ = true;
  EXPECT_THAT(words("nihao"), IsEmpty());
  auto z = db.getWordsFromDB("nihao", true, false, 0);
  EXPECT_THAT(texts(z.candidates), ElementsAre("你好"));
  EXPECT_THAT(z.splitPinyin, ElementsAre("ni", "hao"));
  EXPECT_TRUE(cached("nihao"));
  // It never reads the cache: the next call searches again.
  EXPECT_THAT(db.getWordsFromDB("nihao", true, false, 0).splitPinyin, ElementsAre("ni", "hao"));
}

TEST_F(PinyinWordsTest, KeysWithoutUsableSyllablesEnterTheNegativeCache) {
  // No word spans all of nihaoq: no split, no syllables.
  EXPECT_THAT(words("nihaoq"), IsEmpty());
  EXPECT_TRUE(missing("nihaoq"));
  EXPECT_FALSE(cached("nihaoq"));
  // A last position that names nothing (code 0).
  useDoublePinyin();
  EXPECT_THAT(db.getWordsFromDB("vsxx", false, false, 20).candidates, IsEmpty());
  EXPECT_TRUE(missing("vsxx"));
}

TEST_F(PinyinWordsTest, WithoutADecoderTheAnswerLacksItsWordsAndIsNotCached) {
  pool.reset();  // no pool: nothing to wait for
  // Full pinyin takes the key's syllables from the decoder.
  EXPECT_THAT(words("zhongguo"), IsEmpty());
  EXPECT_FALSE(missing("zhongguo"));
  useDoublePinyin();
  EXPECT_THAT(words("vsgo"), ElementsAre("众国", "忠果"));
  EXPECT_FALSE(cached("vsgo"));
  // The translator alone knows that this key has no syllables.
  EXPECT_THAT(words("vsxx"), IsEmpty());
  EXPECT_TRUE(missing("vsxx"));

  // Every decoder busy: the lookup waits its bound, then answers the same.
  startPool(dictionary());
  db.setDecoderWait(20ms);
  {
    ZanvoEngine::Lease held = ZanvoEngine::leaseFor(0ms);
    ASSERT_TRUE(held);
    EXPECT_THAT(words("vsgo"), ElementsAre("众国", "忠果"));
    EXPECT_FALSE(cached("vsgo"));
  }
  EXPECT_THAT(words("vsgo"), ElementsAre("中国", "众国", "忠果", "种果"));
  EXPECT_TRUE(cached("vsgo"));
}

TEST_F(PinyinWordsTest, ThreadsShareTwoDecoders) {
  startPool(dictionary(), 2);
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"zhongguo", {"中国", "众国", "忠果", "种果"}},
      {"nihao", {"你好"}},
      {"e'a", {"额啊", "鹅啊"}}};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        const auto& [key, words] = expected[(i + t) % expected.size()];
        if (texts(db.getWordsFromDB(key, false, false, 20).candidates) != words) wrong.fetch_add(1);
        if (texts(db.getWordsFromDB(key, false, true, 20).candidates) != words) wrong.fetch_add(1);
        if (i % 7 == t) db.cleanCache();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // Every decoder came back.
  ZanvoEngine::Lease first = ZanvoEngine::leaseFor(0ms), second = ZanvoEngine::leaseFor(0ms);
  EXPECT_TRUE(first && second);
}

class CorrectionPriorityTest : public PinyinWordsTest {
 protected:
  void SetUp() override {
    PinyinWordsTest::SetUp();
    config->pinyinCorrectionLevel_ = 1;
    useDoublePinyin();
    // Words for the first reading through neighbouring keys, whichever the
    // keyboard gives.
    const SeparatedPyList read = db.d2f()->translate_i_full_separated("vsgo");
    ASSERT_EQ(read.originals.size(), 2u);
    std::string corrected;
    bool changed = false;
    for (size_t i = 0; i < 2; ++i) {
      const bool fixed = i < read.corrections.size() && !read.corrections[i].empty();
      changed = changed || fixed;
      corrected +=
          std::string(i ? "'" : "") +
          std::string(*PyString::pyString((fixed ? read.corrections : read.originals)[i][0]));
    }
    ASSERT_TRUE(changed) << "the keyboard gives vsgo no corrected reading";
    testing::DecoderFixture f = dictionary();
    f.word("钟国", "zhong'guo", -3.5f);
    f.word("肿果", "zhong'guo", -4.0f);
    f.word("冲过", corrected, -0.5f);
    f.word("重过", corrected, -1.0f);
    f.word("中国", corrected, -1.2f);  // a typed word's text again
    f.word("虫锅", corrected, -1.5f);
    startPool(f);
  }
};

TEST_F(CorrectionPriorityTest, CorrectedWordsInterleaveWithTheTypedOnes) {
  // Typed: 中国 众国 忠果 种果 钟国 肿果 (extended words after the best).
  struct Case {
    int32_t level;
    int32_t limit;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {0, 3, {"中国", "众国", "忠果"}},
      {1, 20, {"中国", "众国", "冲过", "忠果", "重过", "种果", "钟国", "肿果"}},
      {1, 4, {"中国", "众国", "冲过", "忠果"}},
      // Four corrected words asked for; 中国 is typed already, so three.
      {2, 20, {"中国", "众国", "冲过", "忠果", "重过", "种果", "虫锅", "钟国", "肿果"}},
  };
  for (const Case& c : cases) {
    auto result = db.getWordsFromDBWithCorrectionPriority("vsgo", c.level, c.limit);
    EXPECT_EQ(texts(result.candidates), c.expected) << c.level << " " << c.limit;
    EXPECT_THAT(result.splitPinyin, ElementsAre("zhong", "guo"));
    for (const auto& word : result.candidates) {
      const bool corrected =
          word->table == "冲过" || word->table == "重过" || word->table == "虫锅";
      EXPECT_EQ(word->from, corrected ? FromSet{FromType::CORRECTED} : FromSet{}) << word->table;
    }
  }
  EXPECT_TRUE(db.cache()->empty());
  EXPECT_THROW(db.getWordsFromDBWithCorrectionPriority("vsgo", 1, -1), std::invalid_argument);
}

TEST_F(CorrectionPriorityTest, SomeKeysGoToTheOrdinaryLookup) {
  // Only the ordinary lookup fills the cache.
  for (const char* key : {"vsvsvsvsvsvsvs", "vg"}) {  // 7 positions; one letter each
    db.getWordsFromDBWithCorrectionPriority(key, 1, 20);
    EXPECT_TRUE(cached(key)) << key;
  }
  EXPECT_FALSE(cached("vsgo"));
  db.getWordsFromDBWithCorrectionPriority("vsvsvsvsvsvs", 1, 20);  // 6 positions
  EXPECT_FALSE(cached("vsvsvsvsvsvs"));
  // A position without readings gives nothing; so does the database off.
  EXPECT_THAT(db.getWordsFromDBWithCorrectionPriority("vsgoj", 1, 20).candidates, IsEmpty());
  config->disableDatabase_ = true;
  EXPECT_THAT(db.getWordsFromDBWithCorrectionPriority("vsgo", 1, 20).candidates, IsEmpty());
  config->disableDatabase_ = false;
  config->quanPin_ = true;
  EXPECT_THAT(texts(db.getWordsFromDBWithCorrectionPriority("zhongguo", 1, 2).candidates),
              ElementsAre("中国", "众国"));
  EXPECT_TRUE(cached("zhongguo"));
}

}  // namespace
}  // namespace zanvo
