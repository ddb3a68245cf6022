/*
 * Checks the code-table strategy on a fake database and, at the end, on a shipped Wubi table.
 * Tests that call getResult through own see the raw joined parts, repeats included, while those
 * that call getCandidates also pass through the candidate assembly with its large-set filter and
 * list cache. Late and failing lookups are staged by holding or throwing inside the fake database.
 */
#include "engine/inputstrategy/four_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "engine/database/ze_database.h"
#include "engine/testing/code_table_fixture.h"
#include "engine/testing/gate.h"
#include "engine/testing/shipped_engine.h"
#include "engine/testing/late_parts.h"
#include "engine/testing/strategy_fixture.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using testing::records;
using testing::texts;
using testing::words;
using Chars = std::vector<std::string>;

class FourCodeTest : public testing::StrategyTest {
 protected:
  // With English off, and emoji left out by the assembly for fourCode 1 in code-table mode, the
  // lists from getCandidates hold little beyond the strategy's own records.
  FourCodeTest() {
    config->isCodeTableModeOn_ = true;
    config->quanPin_ = false;
    config->fourCode_ = 1;
    config->mixEnglishInput_ = false;
  }

  // Builds a new strategy for each call, so nothing carries over between calls; only the fixture's
  // database and config are shared.
  Chars own(const std::string& buffer, bool quick = false) {
    return texts(make<FourCode>()->getResult(buffer, quick, *db, *config));
  }
};

// Both entry points return on an empty buffer before they start a lookup, so the database records
// no call.
TEST_F(FourCodeTest, EmptyBufferAsksNothing) {
  EXPECT_TRUE(own("").empty());
  EXPECT_TRUE(make<FourCode>()->getCandidates("", false).empty());
  EXPECT_TRUE(db->calls().empty());
}

TEST_F(FourCodeTest, RevealedCodesFollowTheExactMatches) {
  db->codeTable["abc"] = records({"X"});
  db->codeTablePrefix["abc"] = records({"X", "Y", "W"});
  config->revealCode_ = true;
  // The exact match again among the completions; nothing removed here.
  EXPECT_EQ(own("abc"), (Chars{"X", "X", "Y", "W"}));

  db->codeTablePrefix["abc"] = records({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
  // Quick mode keeps 10 of the 12 completions after the one exact match, 11 texts in all. The
  // normal limit of 200 cuts nothing, which gives 1 + 12 = 13.
  EXPECT_EQ(own("abc", true), (Chars{"X", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(own("abc", false).size(), 13u);
}

TEST_F(FourCodeTest, EmptySlideTakesTheLightestCompletionOfAMiss) {
  db->codeTablePrefix["abc"] = records({"Y", "W"});
  // Relies on the fixture's config having emptySlide on and revealCode off. Of the two completions
  // only the first is taken.
  EXPECT_EQ(own("abc"), Chars{"Y"});
  config->emptySlide_ = false;
  EXPECT_TRUE(own("abc").empty());
  // An exact match: no completion either way.
  db->codeTable["abc"] = records({"X"});
  for (const bool slide : {false, true}) {
    config->emptySlide_ = slide;
    EXPECT_EQ(own("abc"), Chars{"X"});
  }
}

TEST_F(FourCodeTest, PartsJoinInOrderWithZPinyinLast) {
  config->zFullSpell_ = true;
  db->codeTable["zhong"] = records({"码"});
  db->userWords["zhong"] = records({"用"}, {FromType::USER});
  // The z-key lookup asks for the code without its leading z, so the words for "zhong" are stored
  // under "hong".
  db->wordsByCode["hong"] = words({"红"}, {"hong"});
  EXPECT_EQ(own("zhong"), (Chars{"码", "用", "红"}));
  config->codetableInUserDict_ = true;
  EXPECT_EQ(own("zhong"), (Chars{"用", "码", "红"}));

  config->userDict_ = false;
  db->clearCalls();
  // The user lookup reads the switch before it touches the database, so the query count stays at
  // zero after clearCalls.
  EXPECT_EQ(own("zhong"), (Chars{"码", "红"}));
  EXPECT_EQ(db->count("getCodeTableOrderedByWeightInUserDB"), 0);
}

TEST_F(FourCodeTest, LateUserDictionaryIsLeftOutButWaitedFor) {
  db->codeTable["abc"] = records({"码"});
  testing::LateParts late;
  db->userWords["abc"] = records({"慢"});
  // Holding this one query makes the user part miss the deadline while the table part answers in
  // time, so "慢" must not appear in the list.
  db->holds["getCodeTableOrderedByWeightInUserDB"] = &late.release();
  EXPECT_EQ(own("abc"), Chars{"码"});
  EXPECT_EQ(late.leftOut().size(), 1u);
  EXPECT_EQ(db->released("getCodeTableOrderedByWeightInUserDB"), 1);
}

// The user dictionary fails once the code table's lookup is under way;
// that lookup takes a while.
class FailingUserDictionary : public testing::FakeStrategyDatabase {
 public:
  CodeTableList getCodeTableOrderedByWeightInUserDB(const std::string&, const PyCodeList&) override {
    codeTableStarted.wait();
    throw std::runtime_error("disk I/O error");
  }
  // Opening the gate lets the user dictionary fail while this query still has 300 ms to run. The
  // fake holds no records, so emptySlide causes a second, prefix query: about 600 ms in all, still
  // within the 1000 ms limit.
  CodeTableList getCodeTableOrderedByWeight(const std::string& code, bool asPrefix) override {
    codeTableStarted.open();
    std::this_thread::sleep_for(300ms);
    CodeTableList list = FakeStrategyDatabase::getCodeTableOrderedByWeight(code, asPrefix);
    // Set last, so it is true only if a table query has run to its end.
    codeTableEnded = true;
    return list;
  }

  testing::Gate codeTableStarted;
  std::atomic<bool> codeTableEnded{false};
};

TEST_F(FourCodeTest, FailureIsRethrownAfterEveryPartHasEnded) {
  auto failing = std::make_shared<FailingUserDictionary>();
  FourCode s(config, KeyboardLayout::Qwerty, failing);
  EXPECT_THROW(s.getCandidates("abc", false), std::runtime_error);
  // Read while the strategy still exists, so the wait in its destructor cannot be what made the
  // flag true; getResult itself must have waited before rethrowing.
  EXPECT_TRUE(failing->codeTableEnded);
}

TEST_F(FourCodeTest, FruitlessCodeShowsNoPreviousList) {
  db->codeTable["abc"] = records({"码"});
  // One strategy serves both requests, because a kept list would live in that object and a new one
  // would have nothing to show.
  auto s = make<FourCode>();
  EXPECT_EQ(texts(s->getCandidates("abc", false)), Chars{"码"});
  EXPECT_TRUE(s->getCandidates("abcz", false).empty());
}

// The filter sits in getCandidates, not in getResult, so this test cannot use own. It drops a
// whole word when one of its characters belongs to the large set, as with "你𠛈".
TEST_F(FourCodeTest, TheLargeCharacterSetShowsOnlyWhenChosen) {
  // U+206C8 (Extension B), U+3400 (Extension A), a word holding one.
  db->codeTable["wqvb"] = records({"你好", "𠛈", "㐀", "你𠛈", "伈"});
  auto s = make<FourCode>();
  EXPECT_EQ(texts(s->getCandidates("wqvb", false)), (Chars{"你好", "伈"}));
  config->bigCharacterSet_ = true;
  EXPECT_EQ(texts(s->getCandidates("wqvb", false)), (Chars{"你好", "𠛈", "㐀", "你𠛈", "伈"}))
      << "the setting is read at each request";
}

// Runs the strategy over a real database file: the table is imported into a temporary data folder,
// linked through ZEDatabase and queried by full codes and by a prefix.
TEST(FourCodeWubiTest, ShippedTableGivesTheCommonWordsFirst) {
  const auto table = testing::ShippedEngine::resources() / "经典版 86 五笔.txt";
  ASSERT_TRUE(testing::ShippedEngine::built({"经典版 86 五笔.txt"}));
  testing::DataFolders folders;
  testing::importCodeTable(table, folders.dataFile("mainCodeTable.database"));
  auto config = std::make_shared<testing::FakeConfig>();
  config->isCodeTableModeOn_ = true;
  config->quanPin_ = false;
  config->fourCode_ = 1;
  ZEDatabase database;
  ASSERT_TRUE(database.needsReloadDBLink(config));
  FourCode s(config, KeyboardLayout::Qwerty, std::make_shared<ZEDatabaseLookups>(database));
  EXPECT_EQ(texts(s.getCandidates("khlg", false)).front(), "中国");
  EXPECT_EQ(texts(s.getCandidates("trwu", false)).front(), "我们");
  // 𠛈 (U+206C8) shares wqvb with 你好: only with the large character set.
  const Chars small = texts(s.getCandidates("wqvb", false));
  EXPECT_EQ(small.front(), "你好");
  EXPECT_EQ(std::find(small.begin(), small.end(), "𠛈"), small.end());
  config->bigCharacterSet_ = true;
  const Chars large = texts(s.getCandidates("wqvb", false));
  EXPECT_NE(std::find(large.begin(), large.end(), "𠛈"), large.end());
  config->bigCharacterSet_ = false;
  // Completions of a code prefix come from the table's range query.
  config->revealCode_ = true;
  // "khl" is the code "khlg" of 中国 without its last key, so the word can come only from the prefix
  // query that revealCode adds.
  const Chars khl = texts(s.getCandidates("khl", false));
  EXPECT_NE(std::find(khl.begin(), khl.end(), "中国"), khl.end());
}

}  // namespace
}  // namespace zanvo
