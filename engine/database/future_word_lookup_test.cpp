/*
 * Checks which source getFutureWord takes its word from and when it gives none. The base fixture
 * supplies the dictionaries and the decoder pool, and tests add user words by SQL. Sources are
 * then removed one by one, so that each answer shows which source was next in line. The three
 * sources hold different words for the same two syllables, which makes the winner visible in the
 * text alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "engine/database/ze_database.h"
#include "engine/pyData/py_code.h"
#include "engine/testing/pinyin_lookup_test_base.h"
#include "engine/zanvo_engine.h"

namespace zanvo {
namespace {

using testing::runSql;
using namespace std::chrono_literals;

// A syllable code is its initial and its final combined with a bitwise or.
constexpr int32_t zhong = ShengMu::zh | YunMu::ong;
constexpr int32_t guo = ShengMu::g | YunMu::uo;
const PyCodeList kZhongGuo = {{zhong}, {guo}};

class FutureWordTest : public testing::PinyinLookupTest {
 protected:
  void SetUp() override {
    PinyinLookupTest::SetUp();
    config->superSP_ = false;  // the length rule holds unless a test lifts it
    // Creates the table now, because learned() inserts into it directly before any lookup has run.
    db.checkUserDictTable("Quanpin");
  }

  void learned(const std::string& py, const std::string& word, double weight) {
    runSql(folders.dataFile("user.db"),
           {"INSERT INTO Quanpin (Py, Word, Weight, New) VALUES ('" + py + "', '" + word + "', " +
            std::to_string(weight) + ", 0)"});
  }

  // The whole predicted record as text, or "" for none.
  std::string prediction(const std::string& key, const PyCodeList& positions) {
    CodeTablePtr word = db.getFutureWord(key, positions);
    return word ? word->toString() : "";
  }

  // The predicted text, or "" for none.
  std::string predicted(const std::string& key, const PyCodeList& positions) {
    CodeTablePtr word = db.getFutureWord(key, positions);
    return word ? word->table : "";
  }

  // Changing the setting alone is not enough: lookups use the linked database, so the links must
  // be reloaded. The userDict_ switch, by contrast, is read at each lookup.
  void withoutExtendedDictionary() {
    config->extendedDict_ = false;
    ASSERT_TRUE(db.needsReloadDBLink(config));
  }
};

TEST_F(FutureWordTest, UserWordBeforeExtendedWordBeforeDecoderWord) {
  // Under the key itself, of another length, or learned only once: never.
  learned("zhongguo", "中国风", 9);
  learned("zhongguorenmin", "中国人民", 9);
  learned("zhongguoshi", "中国式", 1);
  // Words from the extended dictionary carry an empty code; a user word carries the longer key it
  // was stored under.
  const CodeTable extendedWord("", "众国人", 0, false, {FromType::FUTURE});
  const CodeTable userWord("zhongguoren", "中国人", 0, false, {FromType::FUTURE});
  EXPECT_EQ(prediction("zhongguo", kZhongGuo), extendedWord.toString());

  // Weight 2 is the lowest that passes the test for more than 1.
  learned("zhongguoren", "中国人", 2);
  EXPECT_EQ(prediction("zhongguo", kZhongGuo), userWord.toString());

  config->userDict_ = false;
  EXPECT_EQ(predicted("zhongguo", kZhongGuo), "众国人");
  withoutExtendedDictionary();
  EXPECT_EQ(predicted("zhongguo", kZhongGuo), "中国仁");
}

TEST_F(FutureWordTest, APredictionIsNoLongerThanTheKeyUnlessAbbreviationsAreOn) {
  learned("zgr", "中国人", 5);
  // The key has length 2, so words must be shorter than 3, yet two positions ask for exactly 3
  // characters. No dictionary row can meet both conditions.
  EXPECT_EQ(predicted("zg", kZhongGuo), "");
  config->superSP_ = true;
  EXPECT_EQ(predicted("zg", kZhongGuo), "中国人");

  // The decoder's word too.
  config->userDict_ = false;
  withoutExtendedDictionary();
  EXPECT_EQ(predicted("zg", kZhongGuo), "中国仁");
  config->superSP_ = false;
  EXPECT_EQ(predicted("zg", kZhongGuo), "");
  // Code table mode lifts the length rule just as abbreviations do.
  config->isCodeTableModeOn_ = true;
  EXPECT_EQ(predicted("zg", kZhongGuo), "中国仁");
}

TEST_F(FutureWordTest, KeysThatPredictNothing) {
  EXPECT_EQ(predicted("zhong", {{zhong}}), "");
  // Ten positions would need an eleventh-syllable table, which does not exist.
  EXPECT_EQ(predicted("zhong", PyCodeList(10, {zhong})), "");
  // This returns before any source is asked, the decoder included.
  config->disableDatabase_ = true;
  EXPECT_EQ(predicted("zhongguo", kZhongGuo), "");
}

TEST_F(FutureWordTest, DoublePinyinReadsTheKeyWhenNoPositionsAreGiven) {
  useDoublePinyin();
  // The four letters are translated to two positions, and a key of length 4 leaves room for three
  // characters.
  EXPECT_EQ(predicted("vsgo", {}), "众国人");
  EXPECT_EQ(predicted("vs", {}), "");  // one position
}

TEST_F(FutureWordTest, WithoutADecoderOnlyTheDictionariesPredict) {
  pool.reset();
  EXPECT_EQ(predicted("zhongguo", kZhongGuo), "众国人");
  withoutExtendedDictionary();
  EXPECT_EQ(predicted("zhongguo", kZhongGuo), "");

  startPool(dictionary());
  db.setDecoderWait(20ms);
  // The lease must outlive the lookup: it keeps the decoder busy, so the 20 ms wait ends without
  // one and no word is predicted.
  ZanvoEngine::Lease held = ZanvoEngine::leaseFor(0ms);
  ASSERT_TRUE(held);
  EXPECT_EQ(predicted("zhongguo", kZhongGuo), "");
}

}  // namespace
}  // namespace zanvo
