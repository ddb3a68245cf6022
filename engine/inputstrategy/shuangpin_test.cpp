#include "engine/inputstrategy/shuangpin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/double2pinyin.h"
#include "engine/testing/double_pinyin_schemes.h"
#include "engine/testing/fake_spell_checker.h"
#include "engine/testing/shipped_engine.h"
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

// A small scheme: initials type their own letter (v zh, i ch, u sh), finals
// k ao, s ong, l ai, w ei, y ing, f en, o uo|o; "ai" types the syllable ai.
PlistDict fixtureScheme() {
  return testing::makeScheme({{"v", "zh"}, {"i", "ch"}, {"u", "sh"}},
                             {{"a", "a"},
                              {"e", "e"},
                              {"i", "i"},
                              {"u", "u"},
                              {"o", "uo|o"},
                              {"k", "ao"},
                              {"s", "ong"},
                              {"l", "ai"},
                              {"w", "ei"},
                              {"y", "ing"},
                              {"f", "en"}},
                             {{"ai", "ai"}});
}

class ShuangpinTest : public testing::StrategyTest {
 protected:
  ShuangpinTest() {
    config->quanPin_ = false;
    config->mixEnglishInput_ = false;
    config->emojiCandidates_ = false;
    db->translator = std::make_shared<Double2Pinyin>(config, fixtureScheme(), KeyboardLayout::Qwerty);
    writePy2hz(folders, {{"ni", "你尼"}, {"hao", "好号"}, {"wo", "我"}, {"n", "嗯"}});
  }

  CodeTableList own(const std::string& buffer, bool quick = false) {
    auto s = make<Shuangpin>();
    s->setInputBuffer(buffer);  // as getCandidates does
    return s->getResult(buffer, quick, *db, *config);
  }

  // The calls of one operation, sorted.
  Chars callsOf(const std::string& name) const {
    Chars out;
    for (const std::string& call : db->calls()) {
      if (call.starts_with(name + "(")) out.push_back(call);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ShuangpinTest, SubResultKeysAndLimitsFollowTheKeyCount) {
  struct Case {
    std::string buffer;
    bool codeTableMode;
    Chars userLookups;  // one per sub-result that runs
    Chars wordLookups;
  };
  const Case cases[] = {
      // One key: nothing but its characters; in code-table mode its own
      // sub-result with limit 1.
      {"n", false, {}, {}},
      {"n", true, {"getCodeTableOrderedByWeightInUserDB(n,[])"}, {}},
      // Two keys, one syllable: the whole buffer (limit 30) by characters.
      {"ni", false, {"getCodeTableOrderedByWeightInUserDB(ni,[])"}, {}},
      // Five: prefixes of 2 and 4 keys (limit 5) and the whole buffer (1).
      {"nihkw",
       false,
       {"getCodeTableOrderedByWeightInUserDB(ni,[])", "getCodeTableOrderedByWeightInUserDB(nihk,[])",
        "getCodeTableOrderedByWeightInUserDB(nihkw,[])"},
       {"getWordsFromDB(ni,false,false,5)", "getWordsFromDB(nihk,false,false,5)",
        "getWordsFromDB(nihkw,false,false,1)"}},
      // Nine: prefixes of 2, 4 and 6 keys, the whole buffer with 2.
      {"nihkwoaib",
       false,
       {"getCodeTableOrderedByWeightInUserDB(ni,[])", "getCodeTableOrderedByWeightInUserDB(nihk,[])",
        "getCodeTableOrderedByWeightInUserDB(nihkwo,[])", "getCodeTableOrderedByWeightInUserDB(nihkwoaib,[])"},
       {"getWordsFromDB(ni,false,false,5)", "getWordsFromDB(nihk,false,false,5)",
        "getWordsFromDB(nihkwo,false,false,5)", "getWordsFromDB(nihkwoaib,false,false,2)"}},
  };
  for (const Case& c : cases) {
    config->isCodeTableModeOn_ = c.codeTableMode;
    db->clearCalls();
    own(c.buffer);
    EXPECT_EQ(callsOf("getCodeTableOrderedByWeightInUserDB"), c.userLookups) << c.buffer;
    EXPECT_EQ(callsOf("getWordsFromDB"), c.wordLookups) << c.buffer;
  }
}

TEST_F(ShuangpinTest, LongestPrefixFirstThenTheFirstSyllablesCharacters) {
  db->wordsByCode["nihk"] = words({"你好"});
  db->wordsByCode["ni"] = words({"泥"});
  const CodeTableList list = own("nihk");
  // Whole buffer, the two-key prefix's word, then ni's characters (the
  // two-key prefix looks up words, not characters).
  EXPECT_EQ(texts(list), (Chars{"你好", "泥", "你", "尼"}));
  EXPECT_EQ(list[0]->pyList, (Chars{"ni", "hk"}));
  EXPECT_EQ(list[1]->code, "ni");
  EXPECT_EQ(list[1]->pyList, Chars{"n"});
  EXPECT_EQ(list[2]->code, "ni");
  EXPECT_EQ(list[3]->code, "ni");
  // `quick` means nothing here.
  EXPECT_EQ(texts(own("nihk", true)), texts(list));
}

TEST_F(ShuangpinTest, MergeOrderWithinASubResult) {
  config->isCodeTableModeOn_ = true;
  config->zFullSpell_ = true;
  db->codeTable["zkgo"] = records({"码"});
  db->userWords["zkgo"] = records({"用"}, {FromType::USER});
  db->wordsByCode["zkgo"] = words({"早过", "枣果"});
  db->wordsByCode["kgo"] = words({"考过"}, {"kao", "guo"});  // z + full pinyin
  db->superSP["zkgo"] = records({"简"});
  auto firstSix = [&] {
    Chars t = texts(own("zkgo"));
    t.resize(6);
    return t;
  };
  // C, J second, U, E's first, Z, the rest of E.
  EXPECT_EQ(firstSix(), (Chars{"码", "简", "用", "早过", "考过", "枣果"}));
  config->codetableInUserDict_ = true;
  EXPECT_EQ(firstSix(), (Chars{"用", "简", "码", "早过", "考过", "枣果"}));

  // Abbreviated pinyin alone stands first.
  db->codeTable.clear();
  db->userWords.clear();
  db->wordsByCode.clear();
  config->zFullSpell_ = false;
  EXPECT_EQ(texts(own("zkgo")).front(), "简");
}

TEST_F(ShuangpinTest, AssistRecordsArePlacedByLengthOrPromoteTheFirstWord) {
  config->isAssistCodeModeOn_ = true;
  db->assistWords["w"] = "你";
  db->assistWords["we"] = "你";
  struct Case {
    std::string name;
    std::string buffer;
    std::function<void()> setUp;
    Chars first;
  };
  const Case cases[] = {
      // One character: 2 * 1 + 2 < 5, after the first expansion word.
      // (An odd whole buffer looks up one word.)
      {"short", "nihkw", [&] { db->wordsByCode["nihk"] = words({"你"}); }, {"你好吗", "你"}},
      // Two characters in an odd buffer: with the user's words.
      {"odd", "nihkw", [] {}, {"你好", "你好吗"}},
      // An even buffer: the first expansion word goes first.
      {"promoted", "nihkwe", [] {}, {"你好为", "你好", "拟好为"}},
      {"wordFirst off", "nihkwe", [&] { config->wordFirst_ = false; }, {"你好", "你好为", "拟好为"}},
      {"user words", "nihkwe", [&] { db->userWords["nihkwe"] = records({"用"}); }, {"用", "你好", "你好为"}},
      {"code-table mode", "nihkwe", [&] { config->isCodeTableModeOn_ = true; }, {"你好", "你好为", "拟好为"}},
      {"decoder sentence first",
       "nihkwe",
       [&] { db->wordsByCode["nihkwe"].candidates[0]->from = {FromType::ZANVO_ENGINE}; },
       {"你好", "你好为", "拟好为"}},
  };
  for (const Case& c : cases) {
    db->wordsByCode = {{"nihk", words({"你好", "拟好"})},
                       {"nihkw", words({"你好吗", "拟好吗"})},
                       {"nihkwe", words({"你好为", "拟好为"})}};
    db->userWords.clear();
    config->wordFirst_ = true;
    config->isCodeTableModeOn_ = false;
    c.setUp();
    Chars t = texts(own(c.buffer));
    t.resize(c.first.size());
    EXPECT_EQ(t, c.first) << c.name;
  }
}

TEST_F(ShuangpinTest, AssistLookupNeedsMoreKeysInCodeTableMode) {
  config->isAssistCodeModeOn_ = true;
  for (const bool codeTableMode : {false, true}) {
    config->isCodeTableModeOn_ = codeTableMode;
    db->clearCalls();
    own("nih");
    // 3 keys: above 2 in pinyin mode, not above 4 in code-table mode.
    EXPECT_EQ(db->count("getAssistWord"), codeTableMode ? 0 : 1);
  }
}

TEST_F(ShuangpinTest, CorrectionPriorityForTwoToSixSyllables) {
  config->pinyinCorrectionLevel_ = 2;
  own("nihkwo");
  EXPECT_EQ(callsOf("getWordsFromDBWithCorrectionPriority"),
            (Chars{"getWordsFromDBWithCorrectionPriority(nihk,2,5)",
                   "getWordsFromDBWithCorrectionPriority(nihkwo,2,30)"}));
  // A two-key prefix never uses it.
  EXPECT_EQ(callsOf("getWordsFromDB"), Chars{"getWordsFromDB(ni,false,false,5)"});

  // Seven syllables: the plain lookup for the whole buffer.
  db->clearCalls();
  own("nihkwoaibwjyvs");
  EXPECT_TRUE(db->called("getWordsFromDB(nihkwoaibwjyvs,false,false,2)"));
  EXPECT_EQ(db->count("getWordsFromDBWithCorrectionPriority"), 2);  // prefixes of 4 and 6 keys
}

TEST_F(ShuangpinTest, FutureWordThirdUpToTwelveKeys) {
  db->wordsByCode["nihkwo"] = words({"你好我", "拟好我"});
  db->futureWords["nihkwo"] = makeCodeTable("nihkwode", "你好我的", 0, false, {FromType::FUTURE});
  EXPECT_EQ(texts(own("nihkwo")).at(2), "你好我的");
  EXPECT_TRUE(db->called("getFutureWord(nihkwo,[])"));

  // One word before it: it follows.
  db->wordsByCode["nihkwo"] = words({"你好我"});
  Chars t = texts(own("nihkwo"));
  EXPECT_EQ((Chars{t[0], t[1]}), (Chars{"你好我", "你好我的"}));

  db->clearCalls();
  own("nihkwoaibwjy");  // 12 keys
  EXPECT_EQ(db->count("getFutureWord"), 1);
  db->clearCalls();
  own("nihkwoaibwjyv");  // 13 keys
  EXPECT_EQ(db->count("getFutureWord"), 0);
}

TEST_F(ShuangpinTest, WithoutTranslatorOnlyPrefixesAreLookedUp) {
  db->translator = nullptr;
  db->wordsByCode["nihk"] = words({"你好"});
  db->wordsByCode["ni"] = words({"泥"});
  EXPECT_EQ(texts(own("nihk")), Chars{"泥"});
}

TEST_F(ShuangpinTest, DecoderSentenceWhenNoWordIsFound) {
  testing::StandardDecoderPool pool(config);
  const CodeTableList list = own("woaibwjy");
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]->table, "我爱北京");
  EXPECT_EQ(list[0]->from, FromSet{FromType::ZANVO_ENGINE});
  EXPECT_EQ(list[0]->pyList, (Chars{"wo", "ai", "bei", "jing"}));

  config->disableDatabase_ = true;
  EXPECT_TRUE(own("woaibwjy").empty());
}

TEST_F(ShuangpinTest, BusyDecoderIsWaitedForAtMostTheLimit) {
  testing::StandardDecoderPool pool(config, 1);
  ZanvoEngine::Lease held(ZanvoEngine::acquire());
  ASSERT_TRUE(held);
  const auto start = std::chrono::steady_clock::now();
  const Chars t = texts(own("woaibwjy"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(std::count(t.begin(), t.end(), "我爱北京"), 0);
}

TEST_F(ShuangpinTest, LateLookupIsLeftOutButWaitedFor) {
  // The user dictionary is waited for second, right after the assist part
  // that has nothing to do here.
  testing::LateParts late;
  db->userWords["ni"] = records({"慢"});
  db->holds["getCodeTableOrderedByWeightInUserDB"] = &late.release();
  const Chars t = texts(own("ni"));
  EXPECT_FALSE(late.leftOut().empty());
  EXPECT_EQ(db->released("getCodeTableOrderedByWeightInUserDB"),
            db->count("getCodeTableOrderedByWeightInUserDB"));
  EXPECT_EQ(t, (Chars{"你", "尼", "你", "尼"}));  // the whole buffer's, then key 0's
}

TEST_F(ShuangpinTest, DatabaseRecordsAreNeverMarked) {
  config->isAssistCodeModeOn_ = true;
  config->revealAssist_ = true;
  db->assistWords["w"] = "你";
  db->assistCodes["你"] = "r";
  db->wordsByCode["nihk"] = words({"你好"});
  db->wordsByCode["nihkw"] = words({"你好吗"});
  db->userWords["nihk"] = records({"泥好"});
  db->userWords["nihkw"] = records({"泥好吗"});
  auto s = make<Shuangpin>();
  s->getCandidates("nihk", false);
  s->getCandidates("nihkw", false);
  s->getCandidates("nihkw", false);
  for (const CodeTablePtr& ct : {db->wordsByCode["nihk"].candidates[0], db->wordsByCode["nihkw"].candidates[0],
                                 db->userWords["nihk"][0], db->userWords["nihkw"][0]}) {
    EXPECT_TRUE(ct->from.empty()) << ct->table;
    EXPECT_TRUE(ct->pyList.empty()) << ct->table;
    EXPECT_EQ(ct->code, "") << ct->table;
    EXPECT_EQ(ct->preAssistedCode, "") << ct->table;
  }
}

TEST_F(ShuangpinTest, EmojiAndCustomPhrasesUseTheFullPinyinReading) {
  config->emojiCandidates_ = true;
  db->emoji["ni'hao"] = records({"👋"});
  db->custom["nihao"] = {makeCodeTable("nihao", "自定义", 0, false, {FromType::CUSTOM})};
  db->wordsByCode["nihk"] = words({"你好"});
  const Chars t = texts(make<Shuangpin>()->getCandidates("nihk", false));
  EXPECT_EQ(t.front(), "自定义");
  EXPECT_NE(std::find(t.begin(), t.end(), "👋"), t.end());

  // No translator: the buffer itself is the emoji key.
  db->translator = nullptr;
  make<Shuangpin>()->getCandidates("nihk", false);
  EXPECT_TRUE(db->called("getEmoji(nihk,nihk)"));
}

TEST_F(ShuangpinTest, LearnedWordsTheKeysNoLongerReadAsGoLast) {
  // k types ao and l ai: "hk" reads hao, "hl" hai.
  writePy2hz(folders, {{"ni", "你尼"}, {"hao", "好号"}, {"hai", "还海"}, {"huan", "还"}, {"wo", "我"}});
  // Learned when the keys meant something else; the last is a word of the
  // keys as they read now (a polyphonic character).
  db->userWords["hl"] = records({"好", "号", "还"}, {FromType::USER});
  EXPECT_EQ(texts(own("hl")), (Chars{"还", "还", "海", "还", "海", "好", "号"}));

  // A longer buffer: its prefix's word too goes after every sub-result, after
  // the whole buffer's; what the keys read as stays in place.
  db->userWords["hlni"] = records({"好你", "还你"}, {FromType::USER});
  db->wordsByCode["hlni"] = words({"海尼"});
  db->wordsByCode["hl"] = words({"孩"});
  EXPECT_EQ(texts(own("hlni")), (Chars{"还你", "海尼", "还", "孩", "还", "海", "好你", "好", "号"}));

  // Abbreviated pinyin is never inserted after such a word.
  config->superSP_ = true;
  db->userWords["hl"] = records({"好"}, {FromType::USER});
  db->superSP["hl"] = records({"简"});
  writePy2hz(folders, {{"hao", "好"}});
  EXPECT_EQ(texts(own("hl")), (Chars{"简", "好"}));

  // In code-table mode the user's words are kept by code: nothing is judged.
  config->superSP_ = false;
  config->isCodeTableModeOn_ = true;
  EXPECT_EQ(texts(own("hl")).front(), "好");
}

TEST(ShuangpinShippedTest, ASchemeEditedUnderItsNameNoLongerPutsOldWordsFirst) {
  ASSERT_TRUE(testing::ShippedEngine::built());
  testing::ScopedSpellChecker noSpellChecker(std::make_shared<testing::FakeSpellChecker>());
  auto config = std::make_shared<testing::FakeConfig>();
  config->quanPin_ = false;
  config->mixEnglishInput_ = false;
  config->emojiCandidates_ = false;
  const PlistDict aoScheme = testing::shippedScheme("小鹳双拼");  // c types ao
  PlistDict aiScheme = aoScheme;
  (*aiScheme["Yun"].dict())["c"] = PlistValue(std::string("ai"));
  config->setInputPlanMap(aoScheme);
  testing::ShippedEngine engine(config, 2);
  Shuangpin s(config, KeyboardLayout::Qwerty, engine.lookups());
  auto hc = [&] {
    const Chars t = texts(s.getCandidates("hc", false));
    s.candidateCacheClear();
    return t;
  };
  ASSERT_NE(hc().front(), "豪");
  // Chosen twice under hao, as the input method learns it.
  const CodeTable chosen("hc", "豪");
  ASSERT_TRUE(engine.database().updateTableToUserDict(chosen, false, false));
  ASSERT_TRUE(engine.database().updateTableToUserDict(chosen, false, false));
  ASSERT_EQ(hc().front(), "豪");

  // c edited to ai, the plan's name and its user words unchanged.
  config->setInputPlanMap(aiScheme);
  ASSERT_TRUE(engine.database().reloadTranslator());
  Chars t = hc();
  ASSERT_FALSE(t.empty());
  EXPECT_NE(t.front(), "豪");
  EXPECT_EQ(t.front(), "还");
  EXPECT_NE(std::find(t.begin(), t.end(), "豪"), t.end());  // kept, last

  // The old meaning back: the word is first again.
  config->setInputPlanMap(aoScheme);
  ASSERT_TRUE(engine.database().reloadTranslator());
  EXPECT_EQ(hc().front(), "豪");
}

TEST(ShuangpinShippedTest, DefaultPlanGivesTheCommonWordsFirst) {
  ASSERT_TRUE(testing::ShippedEngine::built());
  testing::ScopedSpellChecker noSpellChecker(std::make_shared<testing::FakeSpellChecker>());
  auto config = std::make_shared<testing::FakeConfig>();
  config->quanPin_ = false;
  config->setInputPlanMap(testing::shippedScheme("智能ABC"));
  testing::ShippedEngine engine(config, 2);
  // The first candidate after typing key by key.
  auto first = [&](const std::string& buffer) {
    Shuangpin s(config, KeyboardLayout::Qwerty, engine.lookups());
    CodeTableList list;
    for (size_t i = 1; i <= buffer.size(); ++i) list = s.getCandidates(buffer.substr(0, i), false);
    return list.empty() ? std::string() : list.front()->table;
  };
  EXPECT_EQ(first("nihk"), "你好");
  EXPECT_EQ(first("asgo"), "中国");
  EXPECT_EQ(first("womf"), "我们");
}

}  // namespace
}  // namespace zanvo
