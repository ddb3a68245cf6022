/*
 * Checks the nine-key strategy against a fixture database whose answers the tests fill in and
 * whose calls are logged as text. The first two tests let getCandidates read the digits and watch
 * the positions reach a selector spy. The later ones choose the positions through own() or
 * shown(), which preset the buffer cache so that the digits are not read again. The expected texts
 * show the merge order, and the logged calls show which lookups ran and with which limit.
 */
#include "engine/inputstrategy/t9_strategy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/double2pinyin.h"
#include "engine/pyData/num_string.h"
#include "engine/testing/double_pinyin_schemes.h"
#include "engine/testing/late_parts.h"
#include "engine/testing/strategy_fixture.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using testing::records;
using testing::texts;
using testing::words;
using testing::writePy2hz;
using Chars = std::vector<std::string>;

class SelectorSpy : public PinYinSelectorDelegate {
 public:
  void update(const PyStringList& pinyin, const PyStringList& pinyin2) override {
    ++calls;
    lastPinyin = pinyin;
    lastPinyin2 = pinyin2;
  }
  int calls = 0;
  PyStringList lastPinyin;
  PyStringList lastPinyin2;
};

class T9StrategyTest : public testing::StrategyTest {
 protected:
  // English and emoji candidates are off so that the exact lists below hold only what a test puts
  // in. With these characters on file, a one-position sub-result of ni gives 你.
  T9StrategyTest() {
    config->mixEnglishInput_ = false;
    config->emojiCandidates_ = false;
    writePy2hz(folders, {{"ni", "你"}, {"wo", "我"}});
    strategy = make<T9Strategy>();
  }

  // A new strategy's own list for syllable positions the test chooses.
  CodeTableList own(const std::string& buffer, PyStringList positions, bool quick = false) {
    // A fresh object has no earlier list to fall back on. The buffer cache must equal `buffer`, or
    // getResult would work out the positions anew and overwrite the chosen ones.
    auto s = make<T9Strategy>();
    s->setBufferCache(buffer);
    s->setPinyin(std::move(positions));
    return s->getResult(buffer, quick, *db, *config);
  }

  // The list `strategy` shows for those positions.
  CodeTableList shown(const std::string& buffer, PyStringList positions) {
    // The shared strategy goes through getCandidates, so its candidate cache carries over from one
    // call to the next.
    strategy->setBufferCache(buffer);
    strategy->setPinyin(std::move(positions));
    return strategy->getCandidates(buffer, false);
  }

  Chars callsOf(const std::string& name) const {
    Chars out;
    for (const std::string& call : db->calls()) {
      if (call.starts_with(name + "(")) out.push_back(call);
    }
    // Lookups of the sub-results start together, so their logged order can vary; sorting makes the
    // comparison stable.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::unique_ptr<T9Strategy> strategy;
};

// 6243 is a sample string: 62 puts na and 43 puts ge in front of the table readings.
TEST_F(T9StrategyTest, SampleSyllablesComeFirstAndTheSelectorHearsOfNewBuffers) {
  auto spy = std::make_shared<SelectorSpy>();
  strategy->setPinYinSelector(spy);
  strategy->getCandidates("6243", false);
  const PyStringList digits = NumString::shared().nums2pylist("6243", false);
  ASSERT_EQ(strategy->pinyin().size(), 2u);
  EXPECT_EQ(strategy->pinyin()[0].front(), "na");
  EXPECT_EQ(strategy->pinyin()[1].front(), "ge");
  // The digit tables' readings follow the sample's syllable.
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(Chars(strategy->pinyin()[0].begin() + 1, strategy->pinyin()[0].end()), digits[0]);
  EXPECT_EQ(strategy->pinyin2(), NumString::shared().nums2pylist("6243", true));
  EXPECT_EQ(spy->calls, 1);
  EXPECT_EQ(spy->lastPinyin, strategy->pinyin());
  EXPECT_EQ(spy->lastPinyin2, strategy->pinyin2());

  // An unchanged buffer keeps its positions and the selector is not called; 64 is new and makes
  // the second call.
  strategy->getCandidates("6243", false);
  EXPECT_EQ(spy->calls, 1);
  strategy->getCandidates("64", false);
  EXPECT_EQ(spy->calls, 2);
  EXPECT_EQ(strategy->pinyin(), NumString::shared().nums2pylist("64", false));
}

TEST_F(T9StrategyTest, DoublePinyinReadingLeavesTheSecondaryReading) {
  config->quanPin_ = false;
  auto spy = std::make_shared<SelectorSpy>();
  strategy->setPinYinSelector(spy);
  db->translator = std::make_shared<Double2Pinyin>(config, testing::xiaoheScheme(), KeyboardLayout::Qwerty);
  const CodeTableList before = strategy->getCandidates("64", false);
  EXPECT_EQ(strategy->pinyin(), PyString::pyList2s(db->translator->translate_i_number("64")));
  EXPECT_FALSE(strategy->pinyin().empty());
  EXPECT_TRUE(spy->lastPinyin2.empty());

  // Without a translator nothing is read, and the last list comes back.
  ASSERT_FALSE(before.empty());
  // 6464 is a new buffer, so its positions are worked out and come out empty; getResult then falls
  // back to the list for 64.
  db->translator = nullptr;
  EXPECT_TRUE(sameRecords(strategy->getCandidates("6464", false), before));
  EXPECT_TRUE(strategy->pinyin().empty());
}

TEST_F(T9StrategyTest, SubResultKeysAndLimitsFollowThePositions) {
  db->wordsByCode["nihao"] = words({"A2"});
  db->wordsByCode["nihaoma"] = words({"A3"});
  db->wordsByCode["nihaomazhong"] = words({"A4"});
  db->wordsByCode["nihaomazhongguo"] = words({"A9"});
  const PyStringList five = {{"ni"}, {"hao"}, {"ma"}, {"zhong"}, {"guo"}};
  // Whole buffer (limit 2) first, then 4, 3, 2 positions (5), one position
  // by its characters, then the first position's characters again.
  EXPECT_EQ(texts(own("6442662946", five)), (Chars{"A9", "A4", "A3", "A2", "你", "你"}));
  EXPECT_EQ(callsOf("getWordsFromDB"),
            (Chars{"getWordsFromDB(nihao,false,false,5)", "getWordsFromDB(nihaoma,false,false,5)",
                   "getWordsFromDB(nihaomazhong,false,false,5)", "getWordsFromDB(nihaomazhongguo,false,false,2)"}));
  // `quick` drops key 0, so 你 appears once, from the one-position prefix.
  EXPECT_EQ(texts(own("6442662946", five, true)), (Chars{"A9", "A4", "A3", "A2", "你"}));

  db->clearCalls();
  // With two positions the whole buffer is itself the two-position sub-result, so it gets limit 30
  // and there is no key 9. The one-position prefix asks for characters and logs no word lookup.
  own("64426", {{"ni"}, {"hao"}});
  EXPECT_EQ(callsOf("getWordsFromDB"), Chars{"getWordsFromDB(nihao,false,false,30)"});
}

TEST_F(T9StrategyTest, MergeOrderMarksAndTheFutureWord) {
  config->isCodeTableModeOn_ = true;
  db->codeTable["64"] = records({"码"});
  db->userWords["64"] = records({"用"}, {FromType::USER});
  db->superSP["64"] = records({"简"});
  db->wordsByCode["nihao"] = words({"你好"});
  db->futureWords["64"] = makeCodeTable("nihaoma", "你好吗", 0, false, {FromType::FUTURE});
  const PyStringList two = {{"ni"}, {"hao"}};
  CodeTableList list = own("64", two, true);
  // C, U, J, E, with the predicted word third; then the one-position prefix.
  Chars t = texts(list);
  // Checked before the resize, which would pad a shorter list with empty strings.
  ASSERT_GE(t.size(), 5u);
  t.resize(5);
  EXPECT_EQ(t, (Chars{"码", "用", "你好吗", "简", "你好"}));
  // Full pinyin: the database's records come as copies marked MAIN, all
  // but the user's with the digits as their code.
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_TRUE(list[i]->from.contains(FromType::MAIN)) << list[i]->table;
    if (i > 1) {
      EXPECT_EQ(list[i]->code, "64") << list[i]->table;
    }
  }
  // Marks and codes go onto copies, so the fixture's own records must come through unchanged.
  EXPECT_EQ(db->futureWords["64"]->code, "nihaoma");
  EXPECT_EQ(db->userWords["64"][0]->from, FromSet{FromType::USER});

  config->codetableInUserDict_ = true;
  t = texts(own("64", two, true));
  t.resize(2);
  EXPECT_EQ(t, (Chars{"用", "码"}));

  // No completions without revealCode, even for a miss.
  db->codeTable.clear();
  db->codeTablePrefix["64"] = records({"补"});
  t = texts(own("64", two, true));
  EXPECT_EQ(std::count(t.begin(), t.end(), "补"), 0);
}

// Two digits for two positions allow the lookup; four digits for two positions, or the
// one-position prefix of 64, do not, so one call is logged.
TEST_F(T9StrategyTest, AbbreviationsNeedOneDigitPerSyllable) {
  db->superSP["64"] = records({"简"});
  db->superSP["6426"] = records({"简"});
  own("64", {{"ni"}, {"hao"}});
  own("6426", {{"ni"}, {"hao"}});
  EXPECT_EQ(callsOf("getSuperSPFromDB"), Chars{"getSuperSPFromDB(64,[[ni], [hao]])"});
}

// Seven positions give four prefixes plus the whole buffer, which is over the limit of six,
// leaving 4 calls. With six positions the whole buffer asks too, hence 5.
TEST_F(T9StrategyTest, NoFutureWordPastSixPositions) {
  const PyStringList seven = {{"wo"}, {"ai"}, {"bei"}, {"jing"}, {"tian"}, {"an"}, {"men"}};
  own("9624234", seven);
  EXPECT_EQ(db->count("getFutureWord"), 4);  // the prefixes only
  db->clearCalls();
  own("962423", PyStringList(seven.begin(), seven.begin() + 6));
  EXPECT_EQ(db->count("getFutureWord"), 5);
}

TEST_F(T9StrategyTest, LateLookupsAreLeftOut) {
  db->userWords["64"] = records({"慢"});
  {
    testing::LateParts late;
    db->holds["getCodeTableOrderedByWeightInUserDB"] = &late.release();
    EXPECT_EQ(texts(own("64", {{"ni"}}, true)), Chars{"你"});
    EXPECT_EQ(late.leftOut().size(), 1u);
    EXPECT_EQ(db->released("getCodeTableOrderedByWeightInUserDB"), 1);
    // The map keeps a pointer obtained from `late`, so it is emptied before `late` goes out of
    // scope. The next request then finds the user's word in time.
    db->holds.clear();
  }
  EXPECT_EQ(texts(own("64", {{"ni"}}, true)), (Chars{"慢", "你"}));
}

TEST_F(T9StrategyTest, FruitlessBufferGivesThePreviousListUntilCleared) {
  db->wordsByCode["nihao"] = words({"你好"});
  const CodeTableList first = shown("64426", {{"ni"}, {"hao"}});
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(sameRecords(shown("1", {}), first));
  EXPECT_TRUE(sameRecords(strategy->candidateCache(), first));

  // clear() also drops the last non-empty list, so the same fruitless buffer now gives an empty
  // one.
  strategy->clear();
  EXPECT_TRUE(strategy->bufferCache().empty());
  EXPECT_TRUE(strategy->pinyin().empty());
  EXPECT_TRUE(shown("1", {}).empty());
}

TEST_F(T9StrategyTest, DecoderSentenceForSeveralPositions) {
  testing::StandardDecoderPool pool(config, 1);
  const PyStringList positions = {{"wo"}, {"ai"}, {"bei"}, {"jing"}};
  const CodeTableList list = own("96242345464", positions);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]->table, "我爱北京");
  EXPECT_EQ(list[0]->from, (FromSet{FromType::ZANVO_ENGINE, FromType::MAIN}));
  EXPECT_EQ(list[0]->code, "96242345464");

  // A busy decoder is given up on (after the 500 ms limit) and the request
  // goes on without its sentence; 5 s only tells giving up from a wait
  // without end.
  ZanvoEngine::Lease held(ZanvoEngine::acquire());
  // The pool has one engine and this lease holds it, so the decoder lookup inside own() cannot get
  // one before its deadline.
  ASSERT_TRUE(held);
  const auto start = std::chrono::steady_clock::now();
  const Chars t = texts(own("96242345464", positions));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(std::count(t.begin(), t.end(), "我爱北京"), 0);
}

}  // namespace
}  // namespace zanvo
