#include "engine/inputstrategy/quanpin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/testing/gate.h"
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

// Full pinyin over the standard decoder fixture and a fake database.
class QuanpinTest : public testing::StrategyTest {
 protected:
  QuanpinTest() : pool(config) {
    config->mixEnglishInput_ = false;
    config->emojiCandidates_ = false;
    writePy2hz(folders, {{"ni", "你尼"}, {"zhong", "中种"}, {"zong", "总"}, {"z", "在"}, {"wo", "我"}});
  }

  CodeTableList result(const std::string& buffer, bool quick = false) {
    auto s = make<Quanpin>();
    return s->getCandidates(buffer, quick);
  }

  // The word lookups made, in a stable order.
  Chars wordLookups() const {
    Chars out;
    for (const std::string& call : db->calls()) {
      if (call.starts_with("getWordsFromDB(")) out.push_back(call);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  testing::StandardDecoderPool pool;
};

TEST_F(QuanpinTest, SubResultKeysAndLimitsFollowTheSyllableCount) {
  struct Case {
    std::string buffer;
    Chars lookups;
  };
  const Case cases[] = {
      // Nothing decodes: the whole input under key 0, limit 30.
      {"vvv", {"getWordsFromDB(vvv,false,false,30)"}},
      // One syllable: its characters only.
      {"ni", {}},
      // Four: the whole input with 30, shorter prefixes with 5 (one syllable
      // again by characters).
      {"nihaozhongguo",
       {"getWordsFromDB(nihao,false,false,5)", "getWordsFromDB(nihaozhong,false,false,5)",
        "getWordsFromDB(nihaozhongguo,false,false,30)"}},
      // Six: the whole input with 5 under key 10, prefixes up to four.
      {"woainihaozhongguo",
       {"getWordsFromDB(woai,false,false,5)", "getWordsFromDB(woaini,false,false,5)",
        "getWordsFromDB(woainihao,false,false,5)", "getWordsFromDB(woainihaozhongguo,false,false,5)"}},
      // Nine: the whole input with 2.
      {"woaibeijingzhongguorennihao",
       {"getWordsFromDB(woai,false,false,5)", "getWordsFromDB(woaibei,false,false,5)",
        "getWordsFromDB(woaibeijing,false,false,5)", "getWordsFromDB(woaibeijingzhongguorennihao,false,false,2)"}},
  };
  for (const Case& c : cases) {
    db->clearCalls();
    result(c.buffer);
    EXPECT_EQ(wordLookups(), c.lookups) << c.buffer;
    // Abbreviated pinyin only for the whole input.
    EXPECT_EQ(db->count("getSuperSPFromDB"), 1) << c.buffer;
  }
}

TEST_F(QuanpinTest, SubResultsJoinWholeInputFirstAndSingleCharactersLast) {
  db->wordsByCode["nihaozhong"] = words({"你好中"});
  db->wordsByCode["nihao"] = words({"你好"});
  db->wordsByCode["nihaozhongguo"] = words({"你好中国"});
  EXPECT_EQ(texts(result("nihaozhongguo")), (Chars{"你好中国", "你好中", "你好", "你", "尼"}));
}

TEST_F(QuanpinTest, QuickLeavesOutTheFirstSyllablesCharacters) {
  config->z2zh_ = true;
  db->wordsByCode["zhongguo"] = words({"中国"});
  // Key 1 holds the characters of zhong and zong; key 0 them again.
  auto own = [&](bool quick) { return texts(make<Quanpin>()->getResult("zhongguo", quick, *db, *config)); };
  EXPECT_EQ(own(true), (Chars{"中国", "中", "总", "种"}));
  EXPECT_EQ(own(false), (Chars{"中国", "中", "总", "种", "中", "总", "种"}));
}

TEST_F(QuanpinTest, TextTheDecoderCannotDecodeIsReadAsSpellings) {
  EXPECT_EQ(Quanpin::spellingSplit("bj"), (Chars{"b", "j"}));
  EXPECT_EQ(Quanpin::spellingSplit("nihaox"), (Chars{"ni", "hao", "x"}));
  EXPECT_EQ(Quanpin::spellingSplit("xi'an"), (Chars{"xi", "an"}));
  EXPECT_TRUE(Quanpin::spellingSplit("vvv").empty());
  EXPECT_TRUE(Quanpin::spellingSplit("ni1").empty());

  // The fixture decodes no "bj": abbreviated pinyin still gets two positions.
  db->superSP["bj"] = records({"北京"});
  EXPECT_EQ(texts(result("bj")).front(), "北京");
  EXPECT_TRUE(db->called("getSuperSPFromDB(bj,[[b], [j]])"));
}

TEST_F(QuanpinTest, InitialWithoutCharactersOffersThoseOfItsSyllables) {
  writePy2hz(folders, {{"z", "在"}, {"zhi", "之"}, {"zhong", "中种"}});
  // Key 1: nothing for "zh", so the first letter's; key 0: zhi and zhong
  // interleaved.
  EXPECT_EQ(texts(make<Quanpin>()->getResult("zh", false, *db, *config)), (Chars{"在", "之", "中", "种"}));
}

TEST_F(QuanpinTest, LookupOrderWithinASubResult) {
  config->isCodeTableModeOn_ = true;
  config->zFullSpell_ = true;
  db->codeTable["zhongguo"] = records({"码"});
  db->userWords["zhongguo"] = records({"用"}, {FromType::USER});
  db->wordsByCode["hongguo"] = words({"红果"}, {"hong", "guo"});
  db->superSP["zhongguo"] = records({"简"});
  db->wordsByCode["zhongguo"] = words({"中国"});
  auto firstFive = [&] {
    Chars t = texts(make<Quanpin>()->getResult("zhongguo", true, *db, *config));
    t.resize(5);
    return t;
  };
  EXPECT_EQ(firstFive(), (Chars{"码", "用", "红果", "简", "中国"}));
  config->codetableInUserDict_ = true;
  EXPECT_EQ(firstFive(), (Chars{"用", "码", "红果", "简", "中国"}));
}

TEST_F(QuanpinTest, WholeInputMarksAndTheFutureWordThird) {
  db->wordsByCode["nihao"] = words({"你好", "拟好", "你号"});
  db->futureWords["nihao"] = makeCodeTable("nihaoma", "你好吗", 0, false, {FromType::FUTURE});
  db->userWords["nihao"] = records({"泥好"}, {FromType::USER});
  const CodeTableList list = make<Quanpin>()->getResult("nihao", true, *db, *config);
  // User words, then the whole input's words with the prediction third.
  ASSERT_GE(list.size(), 5u);
  EXPECT_EQ(texts(list).at(3), "你好吗");
  EXPECT_EQ(list[1]->code, "nihao");
  EXPECT_EQ(list[1]->pyList, (Chars{"ni", "hao"}));
  EXPECT_TRUE(list[1]->from.contains(FromType::MAIN));
  EXPECT_EQ(list[3]->code, "nihao");
  EXPECT_TRUE(list[3]->from.contains(FromType::MAIN));
  EXPECT_TRUE(list[3]->from.contains(FromType::FUTURE));
  EXPECT_TRUE(list[3]->pyList.empty());
  EXPECT_EQ(list[0]->pyList, (Chars{"ni", "hao"}));
  EXPECT_TRUE(db->called("getFutureWord(nihao,[[ni], [hao]])"));
  EXPECT_TRUE(db->called("getCodeTableOrderedByWeightInUserDB(nihao,[[ni]])"));
  EXPECT_TRUE(db->called("getCodeTableOrderedByWeightInUserDB(nihao,[[ni], [hao]])"));
}

TEST_F(QuanpinTest, DatabaseRecordsAreNeverMarked) {
  db->wordsByCode["nihao"] = words({"你好"});
  db->futureWords["nihao"] = makeCodeTable("nihaoma", "你好吗");
  db->userWords["nihao"] = records({"泥好"});
  db->superSP["nihao"] = records({"你好"});
  config->zFullSpell_ = true;
  result("nihao");
  result("nihao");
  for (const CodeTablePtr& ct : {db->wordsByCode["nihao"].candidates[0], db->futureWords["nihao"],
                                 db->userWords["nihao"][0], db->superSP["nihao"][0]}) {
    EXPECT_TRUE(ct->from.empty()) << ct->table;
    EXPECT_TRUE(ct->pyList.empty()) << ct->table;
  }
  EXPECT_EQ(db->wordsByCode["nihao"].candidates[0]->code, "");
  EXPECT_EQ(db->futureWords["nihao"]->code, "nihaoma");
}

TEST_F(QuanpinTest, NoFutureWordPastSixSyllables) {
  result("woaibeijingzhongguoren");
  EXPECT_EQ(db->count("getFutureWord"), 0);
  result("woaibeijingzhongguo");
  EXPECT_TRUE(db->called("getFutureWord(woaibeijingzhongguo,[[wo], [ai], [bei], [jing], [zhong], [guo]])"));
}

TEST_F(QuanpinTest, ShorterPrefixIsLookedUpByItsJoinedKey) {
  db->wordsByCode["nihao"] = words({"你好"});
  const CodeTableList list = make<Quanpin>()->getResult("nihaoma", true, *db, *config);
  auto it = std::find_if(list.begin(), list.end(), [](const auto& ct) { return ct->table == "你好"; });
  ASSERT_NE(it, list.end());
  EXPECT_EQ((*it)->code, "nihao");
  EXPECT_TRUE((*it)->from.contains(FromType::MAIN));
}

TEST_F(QuanpinTest, DecoderSentenceWhenNoWordIsFound) {
  const CodeTableList list = make<Quanpin>()->getResult("woaibeijing", true, *db, *config);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]->table, "我爱北京");
  EXPECT_EQ(list[0]->code, "woaibeijing");
  EXPECT_EQ(list[0]->from, (FromSet{FromType::ZANVO_ENGINE, FromType::MAIN}));

  config->disableDatabase_ = true;
  EXPECT_TRUE(make<Quanpin>()->getResult("woaibeijing", true, *db, *config).empty());
}

TEST_F(QuanpinTest, CodeTableLookups) {
  db->codeTablePrefix["vab"] = records({"甲", "乙", "丙", "丁", "戊", "己", "庚"});
  db->codeTable["vab"] = records({"天"});
  // Outside code-table mode the code table is not asked.
  result("vab");
  EXPECT_EQ(db->count("getCodeTableOrderedByWeight"), 0);

  config->isCodeTableModeOn_ = true;
  auto codeTableAnswer = [&] {
    // "vab" neither decodes nor spells: one sub-result, the code table's answer first.
    return texts(make<Quanpin>()->getResult("vab", true, *db, *config));
  };
  config->revealCode_ = false;
  EXPECT_EQ(codeTableAnswer(), Chars{"天"});
  config->revealCode_ = true;
  EXPECT_EQ(codeTableAnswer(), (Chars{"天", "甲", "乙", "丙", "丁", "戊", "己", "庚"}));  // limit 30
  db->codeTable.clear();
  config->revealCode_ = false;
  EXPECT_EQ(codeTableAnswer(), Chars{"甲"});
  config->emptySlide_ = false;
  EXPECT_TRUE(codeTableAnswer().empty());
}

TEST_F(QuanpinTest, RevealedCodesKeepTheSubResultLimit) {
  config->isCodeTableModeOn_ = true;
  config->revealCode_ = true;
  db->codeTablePrefix["nihao"] = records({"1", "2", "3", "4", "5", "6", "7"});
  // Key 1 of "nihao" has limit 5; the whole input (key 2) has 30.
  const Chars all = texts(make<Quanpin>()->getResult("nihao", true, *db, *config));
  EXPECT_EQ(std::count(all.begin(), all.end(), "7"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "5"), 2);
}

TEST_F(QuanpinTest, SwitchedOffLookupsAskNothing) {
  config->userDict_ = false;
  config->superSP_ = false;
  result("nihao");
  EXPECT_EQ(db->count("getCodeTableOrderedByWeightInUserDB"), 0);
  EXPECT_EQ(db->count("getSuperSPFromDB"), 0);
}

TEST_F(QuanpinTest, LateLookupIsLeftOut) {
  testing::LateParts late;
  db->superSP["nihao"] = records({"慢"});
  db->wordsByCode["nihao"] = words({"你好"});
  db->holds["getSuperSPFromDB"] = &late.release();
  const Chars list = texts(result("nihao"));
  // The abbreviation part of the second sub-result (five parts each) only.
  EXPECT_EQ(late.leftOut(), std::vector<size_t>{5 + 3});
  // The strategy died with result(): it waited for the late part.
  EXPECT_EQ(db->released("getSuperSPFromDB"), db->count("getSuperSPFromDB"));
  EXPECT_EQ(std::count(list.begin(), list.end(), "慢"), 0);
  EXPECT_EQ(list.front(), "你好");
}

// A batch raises the least wait so that its answers do not depend on the
// load: a lookup later than the strategy's own deadline is waited for.
TEST_F(QuanpinTest, ALeastWaitKeepsALateLookup) {
  testing::LateParts late;
  db->superSP["nihao"] = records({"慢"});
  db->wordsByCode["nihao"] = words({"你好"});
  testing::Gate held;
  db->holds["getSuperSPFromDB"] = &held;
  struct LeastWait {
    LeastWait() { Base::setLeastPartWait(std::chrono::minutes(10)); }
    ~LeastWait() { Base::setLeastPartWait(std::chrono::milliseconds(0)); }
  } leastWait;
  std::thread opener([&] {
    std::this_thread::sleep_for(Base::kPartWaitLimit + 500ms);
    held.open();
  });
  const Chars list = texts(result("nihao"));
  opener.join();
  EXPECT_TRUE(late.leftOut().empty());
  EXPECT_NE(std::find(list.begin(), list.end(), "慢"), list.end());
}

TEST_F(QuanpinTest, HeldLookupNeverHoldsTheKeyOrTheNextKey) {
  // A lookup held for 5 s: each key returns by its deadline, with the other
  // lookups' answers, while the held one still runs.
  db->superSP["nihao"] = records({"慢"});
  db->wordsByCode["nihao"] = words({"你好"});
  db->wordsByCode["nihaom"] = words({"你好吗"});
  testing::Gate held;
  db->holds["getSuperSPFromDB"] = &held;
  std::atomic<bool> opened{false};
  std::thread watchdog([&] {
    std::this_thread::sleep_for(5s);
    opened = true;
    held.open();
  });
  {
    auto s = make<Quanpin>();
    for (const char* key : {"nihao", "nihaom"}) {
      const auto start = std::chrono::steady_clock::now();
      const Chars list = texts(s->getCandidates(key, false));
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_FALSE(opened) << key << " waited for the held lookup";
      EXPECT_EQ(std::count(list.begin(), list.end(), "慢"), 0) << key;
      EXPECT_NE(std::find(list.begin(), list.end(), key == std::string("nihao") ? "你好" : "你好吗"), list.end())
          << key;
      RecordProperty(std::string(key) + "_ms",
                     static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    }
    EXPECT_GE(db->count("getSuperSPFromDB"), 1);
    EXPECT_EQ(db->released("getSuperSPFromDB"), 0);
  }  // the strategy waits here for its held lookups
  watchdog.join();
  EXPECT_EQ(db->released("getSuperSPFromDB"), db->count("getSuperSPFromDB"));
}

TEST(QuanpinWithoutDecoderTest, GoesOnWithoutTheSplit) {
  ZanvoEngine::reset();
  testing::DataFolders folders;
  auto config = std::make_shared<testing::FakeConfig>();
  auto db = std::make_shared<testing::FakeStrategyDatabase>();
  Quanpin s(config, KeyboardLayout::Qwerty, db);
  const auto start = std::chrono::steady_clock::now();
  s.getCandidates("nihao", false);
  // Without a pool there is no decoder to wait for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, Base::kPartWaitLimit);
  EXPECT_TRUE(db->called("getWordsFromDB(nihao,false,false,30)"));
  EXPECT_TRUE(db->called("getEmoji(nihao,nihao)"));
}

}  // namespace
}  // namespace zanvo
