// The wrapper on the shipped data: the start, the strategy, and the query's
// own candidates around the strategy's list.
#include "ZanvoMac3/core/zanvo_im_engine.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "ZanvoMac3/core/core_test_support.h"
#include "engine/database/ze_database.h"
#include "engine/double2pinyin.h"
#include "engine/inputstrategy/four_code.h"
#include "engine/inputstrategy/quanpin.h"
#include "engine/inputstrategy/shuangpin.h"
#include "engine/testing/gate.h"
#include "engine/testing/scoped_env.h"
#include "engine/utils/resource_locator.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using testing::Gate;
using testing::readFile;
using testing::writeFile;

// Renders the candidates in list order, each as "table(code sources) " with the trailing space, so
// one string comparison can check text, code, sources and order at once. The other checks print it
// when they fail.
std::string describe(const CodeTableList& list) {
  std::string text;
  for (const auto& c : list) text += c->table + "(" + c->code + " " + c->from.toString() + ") ";
  return text;
}

// Matches the whole text, not a part of it, and ignores the place in the list. Tests that care
// about the place index the list themselves.
bool hasTable(const CodeTableList& list, const std::string& table) {
  for (const auto& c : list) {
    if (c->table == table) return true;
  }
  return false;
}

// A candidate can carry several sources, so this asks whether `type` is among them, not whether it
// is the only one. An empty list gives false, so a negative check passes on it too.
bool hasSource(const CodeTableList& list, FromType type) {
  for (const auto& c : list) {
    if (c->from.contains(type)) return true;
  }
  return false;
}

// Start steps that build no decoder pool.
ZanvoIMEngine::StartSteps withoutDecoder() {
  // The steps that are not replaced keep their defaults, so the databases still open as in a real
  // start. The empty string stands for a decoder start without error.
  ZanvoIMEngine::StartSteps steps;
  steps.startEngine = [](const ZanvoIMEngine::ConfigPtr&) { return std::string(); };
  return steps;
}

// Start steps whose seed waits for `gate`, which holds the ready flag back.
ZanvoIMEngine::StartSteps seedHeldBy(Gate& gate) {
  // `gate` is captured by reference and so must outlive the wrapper's start. Once it opens, the
  // lambda calls the static function of the same name, so the seeding itself is the real one, only
  // late.
  ZanvoIMEngine::StartSteps steps = withoutDecoder();
  steps.seedCustomDatabase = [&gate](const ZanvoIMEngine::ConfigPtr& c) {
    gate.wait();
    return ZanvoIMEngine::seedCustomDatabase(c);
  };
  return steps;
}

// Gives each test a home folder and settings of its own and at most one wrapper at a time. A test
// either calls start() for a finished start, or builds `engine` itself with a closed gate to look
// at the time before the start is done.
class ZanvoIMEngineTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so missing data shows as this one
  // message instead of a row of odd candidate lists.
  void SetUp() override {
    ASSERT_TRUE(ResourceLocator::pathForResource("zvo", "binlm")) << "no shipped data in "
                                                                  << ResourceLocator::resourceDir();
  }
  // A failed check must not leave a start waiting for ever.
  void TearDown() override {
    // The gates open before the reset, while the wrapper still exists. A test may have opened them
    // already, so opening a gate twice has to be harmless.
    seed.open();
    pool.open();
    engine.reset();
  }
  // A started wrapper, its start done.
  ZanvoIMEngine& start(ZanvoIMEngine::StartSteps steps = withoutDecoder()) {
    // Not for steps that wait on a closed gate: waitForStart() would block before the test could
    // open it. A second call builds the new wrapper before the assignment destroys the old one, so
    // tests that need the old one gone reset `engine` first.
    engine = std::make_unique<ZanvoIMEngine>(config, std::move(steps));
    engine->waitForStart();
    return *engine;
  }
  // Double pinyin with the shipped 智能ABC scheme, as the settings program
  // applies it: in the document folder, then a load and a reconnection.
  void useDoublePinyin() {
    // Needs start() first, since it ends by using `engine`. It works once per test: copy_file
    // throws when the target exists. The settings are saved before the load, so the load finds the
    // new value, and the strategy is built last, on the reconnected database.
    const std::string scheme = "KeyMaps/智能ABC.plist";
    fs::create_directories(fs::path(home.documentFile(scheme)).parent_path());
    fs::copy_file(*ResourceLocator::pathForResource("智能ABC", "plist"), home.documentFile(scheme));
    config->setQuanPin(false);
    config->saveConfig();
    config->loadConfig();
    ZEDatabase::shared().needsReloadDBLink(config);
    engine->resetInputStrategy();
  }
  // The strategy's own list for the wrapper's buffer.
  CodeTableList strategyList() { return engine->inputDelegate()->getCandidates(engine->inputBuffer(), false); }

  // Declaration order matters here: `config` is made from `home`, and as members are destroyed in
  // reverse, `engine` goes before the gates its start steps refer to.
  testing::CoreHome home;
  std::shared_ptr<ConfigManager> config = home.makeConfig();
  Gate seed;  // holds the start's seed, and so the ready flag
  Gate pool;  // holds the decoder pool
  std::unique_ptr<ZanvoIMEngine> engine;
};

// ---- Start ----

TEST_F(ZanvoIMEngineTest, BeforeTheReadyFlagAQueryShowsOnlyTheWaitingText) {
  // Built without start(), which would wait for the closed gate. The query still returns the
  // buffer, so the typed keys are kept while the databases are closed.
  engine = std::make_unique<ZanvoIMEngine>(config, seedHeldBy(seed));
  EXPECT_EQ(engine->queryCandidates("ni"), "ni");
  ASSERT_EQ(engine->candidates().size(), 1u);
  EXPECT_EQ(engine->candidates()[0]->table, ZanvoIMEngine::kWaitingText);
  EXPECT_EQ(engine->candidates()[0]->code, "");
  EXPECT_TRUE(engine->candidates()[0]->from.empty());
  // A query adds its text to the buffer, so the "ni" from above has to be cleared before the empty
  // case can be seen.
  engine->setInputBuffer("");
  engine->queryCandidates("");
  EXPECT_TRUE(engine->candidates().empty());

  seed.open();
  engine->waitForDatabases();
  EXPECT_TRUE(engine->databaseReady());
  engine->queryCandidates("ni");
  EXPECT_TRUE(hasTable(engine->candidates(), "你")) << describe(engine->candidates());
}

TEST_F(ZanvoIMEngineTest, WithThePoolHeldBackCandidatesLackTheSentence) {
  ZanvoIMEngine::StartSteps steps;
  // Only the decoder step waits; the seed and the databases go ahead. That separates the ready
  // flag from the end of the whole start.
  steps.startEngine = [&](const ZanvoIMEngine::ConfigPtr& c) {
    pool.wait();
    return ZanvoIMEngine::startEngine(c);
  };
  engine = std::make_unique<ZanvoIMEngine>(config, steps);
  // waitForStart() would hang at this point, as the pool's gate is still closed.
  engine->waitForDatabases();
  ASSERT_TRUE(engine->databaseReady()) << "the flag does not wait for the pool";
  engine->queryCandidates("woxiangchifan");
  EXPECT_FALSE(hasSource(engine->candidates(), FromType::ZANVO_ENGINE)) << describe(engine->candidates());
  EXPECT_FALSE(hasTable(engine->candidates(), "我想吃饭"));

  pool.open();
  engine->waitForStart();
  EXPECT_EQ(engine->engineStartError(), "");
  // Empties the buffer, so the next query reads "woxiangchifan" once and not twice in a row, and
  // drops what was looked up without the decoder.
  engine->cleanCache();
  engine->queryCandidates("woxiangchifan");
  EXPECT_TRUE(hasTable(engine->candidates(), "我想吃饭")) << describe(engine->candidates());
}

TEST_F(ZanvoIMEngineTest, CustomPhrasesAreSeededOnceAndAnExistingFileIsKept) {
  const std::string seeded = home.dataFile("custom.db");
  start();
  EXPECT_EQ(readFile(seeded), readFile(*ResourceLocator::pathForResource("custom", "db")));
  // The first wrapper has to be gone before its file is overwritten. start() alone would destroy
  // it only after the new one was built.
  engine.reset();

  // The text is no valid database on purpose: the bytes must survive the second start whatever the
  // file holds.
  writeFile(seeded, "the user's own phrases");
  start();
  EXPECT_EQ(readFile(seeded), "the user's own phrases");
  // No temporary file may stay in the data folder, neither from the copy of the first start nor
  // from the second start, which kept the file.
  for (const auto& entry : fs::directory_iterator(home.paths.dataFolder())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST_F(ZanvoIMEngineTest, AMissingDecoderFileIsReportedAndQueriesGoOn) {
  testing::ScratchDir empty;
  {
    // Points the resource lookup at an empty folder for this block only. The static step is called
    // directly, so no wrapper is needed, and its answer has to name the file it lacked.
    testing::ScopedEnv resources(ResourceLocator::kEnvVariable, empty.path().string());
    EXPECT_NE(ZanvoIMEngine::startEngine(config).find("zvo.binlm"), std::string::npos);
  }
  EXPECT_FALSE(ZanvoEngine::isInitialized());
}

TEST_F(ZanvoIMEngineTest, TheStartInstallsItsStrategyOnlyWhenNoneWasSet) {
  engine = std::make_unique<ZanvoIMEngine>(config, seedHeldBy(seed));
  config->setQuanPin(false);
  engine->resetInputStrategy();
  // Holding `mine` keeps that strategy alive, so a new one cannot get the same address, and the
  // pointer comparison at the end really proves that the start left it in place.
  std::shared_ptr<Base> mine = engine->inputDelegate();
  ASSERT_NE(dynamic_cast<Shuangpin*>(mine.get()), nullptr);
  seed.open();
  engine->waitForStart();
  EXPECT_EQ(engine->inputDelegate(), mine);
}

TEST_F(ZanvoIMEngineTest, TheStrategyFollowsTheSettings) {
  // Builds a new strategy from the current settings on each call, so no wrapper and no start are
  // needed. FourCode comes out only with full pinyin off, code table version 0 and four code 2
  // together; changing one of them gives one of the other two.
  auto kind = [&] {
    auto strategy = ZanvoIMEngine::makeStrategy(config);
    if (dynamic_cast<Quanpin*>(strategy.get())) return "Quanpin";
    if (dynamic_cast<FourCode*>(strategy.get())) return "FourCode";
    if (dynamic_cast<Shuangpin*>(strategy.get())) return "Shuangpin";
    return "?";
  };
  config->setCodeTableVersion(0);
  config->setFourCode(2);
  EXPECT_STREQ(kind(), "Quanpin") << "full pinyin whatever the code table says";
  config->setQuanPin(false);
  EXPECT_STREQ(kind(), "FourCode");
  config->setFourCode(0);
  EXPECT_STREQ(kind(), "Shuangpin");
  config->setCodeTableVersion(-1);
  config->setFourCode(2);
  EXPECT_STREQ(kind(), "Shuangpin");
}

// ---- The lead key ----

TEST_F(ZanvoIMEngineTest, ANumberAfterTheLeadKey) {
  start();
  // 12.5 is read three ways, in this order: the plain reading, the amount of money, where .5
  // becomes 伍角, and the reading in formal numerals. The code of each is the whole buffer, lead key
  // included.
  engine->queryCandidates(";12.5");
  const CodeTableList& list = engine->candidates();
  ASSERT_EQ(list.size(), 3u) << describe(list);
  EXPECT_EQ(list[0]->table, "十二点五");
  EXPECT_EQ(list[1]->table, "人民币壹拾贰元伍角");
  EXPECT_EQ(list[2]->table, "壹拾贰点伍");
  for (const auto& c : list) {
    EXPECT_EQ(c->code, ";12.5");
    EXPECT_EQ(c->from, (FromSet{FromType::SJRQ}));
    EXPECT_EQ(c->weight, 0);
  }

  engine->setInputBuffer("");
  // A negative number loses the amount, so two readings are left of three. Comparing the described
  // list checks that nothing else is in it.
  engine->queryCandidates(";-3");
  EXPECT_EQ(describe(engine->candidates()), "负三(;-3 [SJRQ]) 负叁(;-3 [SJRQ]) ") << "no amount below 0";
}

TEST_F(ZanvoIMEngineTest, TheCalculatorAfterTheLeadKey) {
  start();
  // 1/0 has no finite result and "1+" is incomplete. "inf" and "nan" are words that C number
  // parsing accepts, so they must be kept from showing up as results.
  struct Case {
    const char* buffer;
    const char* shown;  // "" for no candidate
  } cases[] = {{";1+2", "1+2=3.00"}, {";1/0", ""}, {";1+", ""}, {";inf", ""}, {";nan", ""}};
  for (const Case& c : cases) {
    // Without this the cases would pile up in the buffer: the second would read ";1+2;1/0".
    engine->setInputBuffer("");
    engine->queryCandidates(c.buffer);
    if (*c.shown) {
      ASSERT_EQ(engine->candidates().size(), 1u) << c.buffer << ": " << describe(engine->candidates());
      EXPECT_EQ(engine->candidates()[0]->table, c.shown);
      EXPECT_EQ(engine->candidates()[0]->code, c.buffer);
    } else {
      EXPECT_TRUE(engine->candidates().empty()) << c.buffer << ": " << describe(engine->candidates());
    }
  }
}

// Two ways past the lead key's own candidates: the key alone, and the key with the setting that
// turns it off. In both the wrapper's list must equal the strategy's record for record.
TEST_F(ZanvoIMEngineTest, WithoutTheLeadKeyBranchTheStrategyAnswers) {
  start();
  engine->queryCandidates(";");
  EXPECT_FALSE(hasSource(engine->candidates(), FromType::SJRQ));
  EXPECT_TRUE(sameRecords(engine->candidates(), strategyList())) << describe(engine->candidates());

  config->setDisableBootButton(true);
  // The buffer still holds ";", so this query makes it ";12". With the setting off that would be a
  // number after the lead key.
  engine->queryCandidates("12");
  EXPECT_FALSE(hasSource(engine->candidates(), FromType::SJRQ));
  EXPECT_TRUE(sameRecords(engine->candidates(), strategyList())) << describe(engine->candidates());
}

// ---- Around the strategy's list ----

TEST_F(ZanvoIMEngineTest, MacrosGoFirstForZAndSecondForDateAndTime) {
  start();
  config->setZRepeat(true);
  // The repeat of "z" takes its text from here, not from the candidates chosen before.
  engine->setLastCommittedText("你好");
  engine->queryCandidates("z");
  ASSERT_GE(engine->candidates().size(), 2u);
  EXPECT_EQ(engine->candidates()[0]->table, "你好");
  EXPECT_EQ(engine->candidates()[0]->from, (FromSet{FromType::SJRQ}));

  engine->setInputBuffer("");
  engine->queryCandidates("sj");
  const CodeTableList& list = engine->candidates();
  ASSERT_GE(list.size(), 4u) << describe(list);
  // The strategy's best candidate keeps the first place, and the date and time texts begin at the
  // second.
  EXPECT_FALSE(list[0]->from.contains(FromType::SJRQ)) << describe(list);
  EXPECT_TRUE(list[1]->from.contains(FromType::SJRQ)) << describe(list);

  // Takes effect with the next query; neither a new start nor a new strategy is needed.
  config->setSjrqxq(false);
  engine->setInputBuffer("");
  engine->queryCandidates("sj");
  EXPECT_FALSE(hasSource(engine->candidates(), FromType::SJRQ));
}

TEST_F(ZanvoIMEngineTest, TextReplacementsOfOneShortcutKeepTheirOrder) {
  start();
  // Two of the three entries share "wo", with another shortcut between them. Each goes in front of
  // the strategy's list, and the order of the file must hold: inserting them one by one at the
  // front would turn it round.
  auto item = [](const char* replace, const char* with) { return PlistDict{{"replace", replace}, {"with", with}}; };
  getPlistTool()->writePlist(home.dataFile(std::string(ZanvoIMEngine::kTextReplacementsFile)),
                             PlistArray{item("wo", "我在路上"), item("nihao", "您好呀"), item("wo", "马上到")});
  engine->cleanCache();
  engine->queryCandidates("wo");
  ASSERT_GE(engine->candidates().size(), 3u);
  EXPECT_EQ(engine->candidates()[0]->table, "我在路上");
  EXPECT_EQ(engine->candidates()[1]->table, "马上到");
  EXPECT_EQ(engine->candidates()[0]->from, (FromSet{FromType::TEXT_REPLACEMENT}));

  // Double pinyin also looks up the buffer's full-pinyin reading, second.
  useDoublePinyin();
  // Clears the "wo" left in the buffer; otherwise the next query would read "wonihk".
  engine->cleanCache();
  const std::string keys = "nihk";  // 智能ABC: ni hao
  ASSERT_EQ(ZEDatabase::shared().d2f()->translate_s_string(keys), "ni'hao");
  engine->queryCandidates(keys);
  ASSERT_GE(engine->candidates().size(), 2u);
  // "nihk" reads as "ni'hao", which matches the shortcut "nihao" although the separator is not
  // part of it. A match through the reading goes second, unlike a shortcut typed as it stands.
  EXPECT_NE(engine->candidates()[0]->table, "您好呀");
  EXPECT_EQ(engine->candidates()[1]->table, "您好呀") << describe(engine->candidates());
}

TEST_F(ZanvoIMEngineTest, AddressesRawBufferAndBlankSecondEntry) {
  start();
  engine->queryCandidates("a.b");
  ASSERT_FALSE(engine->candidates().empty());
  EXPECT_EQ(engine->candidates()[0]->table, "a.b");
  EXPECT_EQ(engine->candidates()[0]->from, (FromSet{FromType::ENGLISH_THINK}));

  // With position 3 the typed keys themselves become the first candidate, with the source ENGLISH.
  config->setBufferDisplayPosition(3);
  config->setInternetPoint(false);
  engine->setInputBuffer("");
  engine->queryCandidates("ni");
  EXPECT_EQ(engine->candidates()[0]->table, "ni");
  EXPECT_EQ(engine->candidates()[0]->from, (FromSet{FromType::ENGLISH}));

  config->setBufferDisplayPosition(2);
  config->setSecondCandidateBlank(true);
  // An empty query adds nothing and asks again for the standing buffer, here "ni", under the
  // settings just changed.
  engine->queryCandidates("");
  ASSERT_GE(engine->candidates().size(), 3u);
  // The blank commits nothing, as its text is empty; the panel gets a space so that there is
  // something to draw.
  EXPECT_EQ(engine->candidates()[1]->table, "");
  EXPECT_EQ(engine->candidates()[1]->panelTable, " ");
  EXPECT_EQ(engine->candidates()[1]->from, (FromSet{FromType::ENGLISH}));

  engine->setInputBuffer(";1+2");
  engine->queryCandidates("");
  EXPECT_EQ(engine->candidates().size(), 1u) << "one candidate gets no blank";
}

TEST_F(ZanvoIMEngineTest, TheMaskKeyIsDroppedFromTheEndOfTheBuffer) {
  start();
  config->setCodeTableVersion(0);
  config->setMaskAutoReplace(true);
  // The masks at the end go as soon as "c" is added: "ab``" becomes "abc". A mask typed as the new
  // key stays.
  engine->setInputBuffer("ab``");
  EXPECT_EQ(engine->queryCandidates("c"), "abc");
  EXPECT_EQ(engine->queryCandidates("`"), "abc`") << "the mask key itself is typed";
}

TEST_F(ZanvoIMEngineTest, AnEmptyQueryOnAnEmptyBufferGivesNothing) {
  start();
  engine->queryCandidates("");
  EXPECT_TRUE(engine->candidates().empty());
  engine->removeLastBufferCharacter();
  EXPECT_EQ(engine->inputBuffer(), "");
  // 你 takes three bytes in UTF-8. All three have to go at once, or the buffer would end in a
  // broken character.
  engine->setInputBuffer("a你");
  engine->removeLastBufferCharacter();
  EXPECT_EQ(engine->inputBuffer(), "a");
}

// ---- What the composition shows ----

TEST_F(ZanvoIMEngineTest, TheBufferAsShown) {
  // Default steps, so this start builds the decoder too.
  start(ZanvoIMEngine::StartSteps{});
  engine->queryCandidates("nihao");
  EXPECT_EQ(engine->displayBuffer(), "nihao");
  // The mode is read on each call, so the same buffer shows differently without a new query.
  config->setBufferDisplayMode(2);
  EXPECT_EQ(engine->displayBuffer(), "ni'ha'o");
  config->setBufferDisplayMode(1);
  EXPECT_EQ(engine->displayBuffer(), "ni'hao");

  // Mode 1 is still set here and would split plain pinyin, as it did above. A capital letter, a
  // dot or an @ is enough to leave the text alone.
  for (const char* typed : {"Nihao", "a.b", "me@x"}) {
    engine->setInputBuffer(typed);
    EXPECT_EQ(engine->displayBuffer(), typed) << "shown as typed in every mode";
  }

  useDoublePinyin();
  engine->setInputBuffer("nihk");
  EXPECT_EQ(engine->displayBuffer(), "ni'hao");
  engine->setInputBuffer("");
  EXPECT_EQ(engine->displayBuffer(), "");
}

// ---- End of a composition, conversion ----

TEST_F(ZanvoIMEngineTest, CleanCacheEndsTheComposition) {
  start();
  config->setS2t(true);
  // This first conversion puts 软件 in the conversion cache. The check after the change of type
  // shows whether cleanCache() really emptied it, since a kept entry would still give 軟件.
  EXPECT_EQ(engine->convertOutputScript("软件"), "軟件");
  engine->queryCandidates("ni");
  engine->learningOne() = CodeTable("ni", "你");
  engine->cleanCache();
  EXPECT_EQ(engine->inputBuffer(), "");
  EXPECT_TRUE(engine->candidates().empty());
  EXPECT_FALSE(engine->learningOne().has_value());

  config->setS2tType(5);
  EXPECT_EQ(engine->convertOutputScript("软件"), "軟體") << "the conversion cache was emptied";
  config->setS2t(false);
  EXPECT_EQ(engine->convertOutputScript("软件"), "软件");
}

TEST_F(ZanvoIMEngineTest, TheLookupCacheLastsOneComposition) {
  start(ZanvoIMEngine::StartSteps{});
  // Counts found and missed lookups together. The database is shared, so the sum covers the whole
  // process and not just this wrapper.
  auto cached = [] { return ZEDatabase::shared().cache()->size() + ZEDatabase::shared().negativeCache()->size(); };
  engine->queryCandidates("nihao");
  ASSERT_GT(cached(), 0u) << "the lookups of the keys were cached";
  ASSERT_TRUE(hasTable(engine->candidates(), "你")) << describe(engine->candidates());

  // A choice that leaves keys keeps the composition and its cache.
  engine->acceptCandidate("你");
  EXPECT_EQ(engine->inputBuffer(), "hao");
  EXPECT_GT(cached(), 0u);

  // The choice that uses up the buffer ends both: a session's cache never
  // grows past one composition.
  ASSERT_FALSE(engine->candidates().empty());
  // front() on an empty list is undefined, hence the assertion before it. The first candidate for
  // "hao" is expected to use up all the keys.
  engine->acceptCandidate(engine->candidates().front()->table);
  EXPECT_EQ(engine->inputBuffer(), "");
  EXPECT_EQ(cached(), 0u);
  engine->finishLearning();
}

// Three things must hold together: the setting is on, full pinyin is off and the buffer begins
// with z. The test changes one at a time.
TEST_F(ZanvoIMEngineTest, ZFullSpellBuffer) {
  start();
  engine->setInputBuffer("zhao");
  config->setZFullSpell(true);
  EXPECT_FALSE(engine->isZFullSpellBuffer()) << "full pinyin";
  config->setQuanPin(false);
  EXPECT_TRUE(engine->isZFullSpellBuffer());
  engine->setInputBuffer("hao");
  EXPECT_FALSE(engine->isZFullSpellBuffer());
}

}  // namespace
}  // namespace zanvo
