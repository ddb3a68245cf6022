/*
 * Drives LittleCommon's table reloads and scheme changes against real files in a scratch folder,
 * then checks what is left behind. A test writes text into the document folder, starts a reload,
 * and compares the words posted on the bus, the saved settings, the database and the sheet. The
 * fixture runs the import and the main-thread tasks on the caller, so a reload has ended when the
 * call returns. Two tests build a second LittleCommon over a ManualMainThread to see the order
 * across threads, and one uses child processes to leave unfinished imports behind.
 */
#include "tables/little_common.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/setting_config_manager.h"
#include "engine/testing/child_process.h"
#include "engine/utils/plist_tool.h"
#include "platform/in_process_command_bus.h"
#include "tables/code_table_importer.h"
#include "tables/tables_test_support.h"
#include "tables/testing/scheme_files.h"

namespace zanvo::tables {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Words = std::vector<std::string>;

const std::string kCommands(kInputMethodChannel);
// The first okToUse carries false and the last carries true, which okFlags() shows; the words
// between them are sent while the table is out of use.
const Words kSuccessWords = {"okToUse", "closeDatabase", "configNeedsReload", "configNeedsReload",
                             "needsReloadDBLink", "okToUse"};
// One configNeedsReload fewer than a success, but the same opening and closing words: a failed
// reload must still end with the table released for use.
const Words kFailureWords = {"okToUse", "closeDatabase", "configNeedsReload", "needsReloadDBLink", "okToUse"};

class LittleCommonTest : public ::testing::Test {
 protected:
  // Makes only the document side. The data folder is left alone, so
  // RefusedNamesWriteAndSendNothing can demand that it stays empty.
  LittleCommonTest() { fs::create_directories(documentFolder() / "AssistCodes"); }

  fs::path documentFolder() const { return fs::path(paths.documentsDir) / "赞沃输入法"; }
  fs::path dataFile(const std::string& name) const { return fs::path(paths.dataFolder()) / name; }
  // The name may contain subfolders, such as "KeyMaps/sub/x.plist", so its parent is made first.
  void writeDocument(const std::string& name, std::string_view text) const {
    fs::create_directories((documentFolder() / name).parent_path());
    testing::writeFile(documentFolder() / name, text);
  }
  Words commands() const { return bus.postedObjects(kCommands); }
  // Reads the flag out of the message's userInfo, because commands() gives only the words and
  // cannot tell the opening okToUse from the closing one.
  std::vector<PlistValue> okFlags() const {
    std::vector<PlistValue> flags;
    for (const BusMessage& m : bus.posted()) {
      if (m.object == "okToUse") flags.push_back(m.userInfo.at("okToUse"));
    }
    return flags;
  }
  // The data folder's names, sorted.
  Words dataFolder() const {
    // With the error code, a folder that does not exist lists as empty instead of throwing.
    Words names;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(paths.dataFolder(), error)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs a reload of the main table and answers the completion's result.
  std::optional<bool> reloadMain(const std::string& name) {
    // The callback writes to this local by reference, which holds only because the fixture's
    // reload finishes before the call returns. An empty result means the completion did not run.
    std::optional<bool> result;
    common.reloadMainCodeTable(name, sheet, true, [&](bool ok) {
      EXPECT_FALSE(result.has_value()) << "the completion runs once";
      result = ok;
      wordsAtCompletion = commands();
    });
    return result;
  }

  // The order of these members matters: each is built from those above it, paths from dir, config
  // from paths and bus, common from config and main, and they are destroyed in reverse.
  testing::ScratchDir dir;
  PlatformPaths paths{dir.file("data"), dir.file("Documents")};
  InProcessCommandBus bus;
  setting::ConfigManager config{paths, bus};
  InlineMainThread main;
  // The last argument runs the import job on the calling thread; the threaded tests leave it out.
  LittleCommon common{config, config.sender(), main, [](std::function<void()> job) { job(); }};
  testing::FakeSheet sheet;
  // A copy of the words posted so far, taken inside the completion, so that a test can tell what
  // came before it from what came after.
  Words wordsAtCompletion;
};

TEST_F(LittleCommonTest, SuccessSequence) {
  // Only the second line gives a weight.
  writeDocument("mine.txt", "甲\ta\n乙\tb\t5\n丙\tc\n");
  EXPECT_EQ(reloadMain("mine"), true);
  EXPECT_EQ(commands(), kSuccessWords);
  EXPECT_EQ(okFlags(), (std::vector<PlistValue>{PlistValue(false), PlistValue(true)}));
  // Four of the six words are out by then; needsReloadDBLink and the closing okToUse are still to
  // come.
  EXPECT_EQ(wordsAtCompletion, Words(kSuccessWords.begin(), kSuccessWords.begin() + 4))
      << "the completion runs after the saves, before the last two words";
  EXPECT_EQ(config.codeTableName(), "mine");
  EXPECT_EQ(config.codeTableVersion(), 1);
  const PlistDict saved = getPlistTool()->readPlistDict(dataFile("config.plist"));
  EXPECT_EQ(saved.at("CodeTableName"), PlistValue("mine"));
  EXPECT_EQ(saved.at("CodeTableVersion").integer(), 1);
  // A success closes the sheet by itself, so Done stays disabled; a failure does the reverse and
  // leaves the message up to be read.
  EXPECT_EQ(sheet.presented, 1);
  EXPECT_EQ(sheet.dismissed, 1);
  EXPECT_FALSE(sheet.doneEnabled);
  EXPECT_EQ(sheet.sink.state().text, "完成！");
  EXPECT_EQ(testing::codeTableRows(dataFile("mainCodeTable.database")),
            (Words{"a|甲|1000001|integer", "b|乙|5|integer", "c|丙|1000003|integer"}));
  EXPECT_TRUE(testing::hasCodeTableIndex(dataFile("mainCodeTable.database")));
  EXPECT_EQ(dataFolder(), (Words{"PunctuationMapping.plist", "config.plist", "mainCodeTable.database",
                                 "silence.plist"}))
      << "no temporary file stays";
}

TEST_F(LittleCommonTest, AFailedImportKeepsTheOldTable) {
  writeDocument("mine.txt", "甲\ta\n乙\tb\n");
  // The first line is good and the second has no tab, so the import has already accepted a row
  // when it fails; that row must not reach the table in use.
  writeDocument("broken.txt", "丙\tc\n丁\n戊\te\n");
  ASSERT_EQ(reloadMain("mine"), true);
  // The whole file is compared, not its rows, so even a rewrite with the same content but other
  // bytes would show.
  const std::string before = testing::readFile(dataFile("mainCodeTable.database"));
  bus.clearPosted();
  // Without this the dismissal counted for the good reload would spoil the check for zero below.
  sheet.reset();

  EXPECT_EQ(reloadMain("broken"), false);
  EXPECT_EQ(commands(), kFailureWords);
  EXPECT_EQ(testing::readFile(dataFile("mainCodeTable.database")), before);
  EXPECT_EQ(config.codeTableName(), "mine");
  EXPECT_EQ(config.codeTableVersion(), 1) << "the old table is still there and in use";
  EXPECT_EQ(getPlistTool()->readPlistDict(dataFile("config.plist")).at("CodeTableVersion").integer(), 1);
  EXPECT_TRUE(sheet.doneEnabled);
  EXPECT_EQ(sheet.dismissed, 0);
  EXPECT_EQ(sheet.sink.state().text, "第2行格式错误，请修正: \"丁\"");
  EXPECT_EQ(dataFolder(), (Words{"PunctuationMapping.plist", "config.plist", "mainCodeTable.database",
                                 "silence.plist"}));

  // A missing text file fails the same way.
  bus.clearPosted();
  EXPECT_EQ(reloadMain("gone"), false);
  EXPECT_EQ(commands(), kFailureWords);
  EXPECT_EQ(sheet.sink.state().text, "找不到码表文件");
  EXPECT_EQ(testing::readFile(dataFile("mainCodeTable.database")), before);
}

TEST_F(LittleCommonTest, AFailedFirstImportLeavesCodeTableModeOff) {
  writeDocument("broken.txt", "丙\tc\n丁\n");
  EXPECT_EQ(reloadMain("broken"), false);
  EXPECT_EQ(commands(), kFailureWords);
  // With no earlier table to keep, the version stays at -1 and the name at the text for no main
  // table; after an earlier success the same failure leaves version 1.
  EXPECT_EQ(config.codeTableVersion(), -1);
  EXPECT_EQ(config.codeTableName(), "不使用主码表");
  EXPECT_FALSE(fs::exists(dataFile("mainCodeTable.database")));
}

TEST_F(LittleCommonTest, RefusedNamesWriteAndSendNothing) {
  // Both files exist, so the main table's "sub/x" is refused for its name and not because the text
  // is missing.
  writeDocument("AssistCodes/sub/x.txt", "中\tz\n种\tz\n");
  writeDocument("sub/x.txt", "甲\ta\n乙\tb\n");
  const struct {
    std::string name;
    bool assist;
  } cases[] = {{"../x", false}, {"/x", false}, {"sub/x", false}, {"", false}, {"a\tb", false},
               {"../x", true},  {"/etc/x", true}, {"sub/../../x", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sheet.reset();
    std::optional<bool> result;
    auto completion = [&](bool ok) { result = ok; };
    if (c.assist) {
      common.reloadAssistCodeTable(c.name, sheet, true, completion);
    } else {
      common.reloadMainCodeTable(c.name, sheet, true, completion);
    }
    EXPECT_EQ(result, false);
    // Not even the opening okToUse is sent, unlike a failed import: the name is checked before the
    // input method is told to let go of its database.
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(dataFolder().empty());
    // A prefix test: rfind from position 0 can match only at the start, and the reason after the
    // bracket differs from name to name.
    EXPECT_EQ(sheet.sink.state().text.rfind("码表名称不可用（", 0), 0u) << sheet.sink.state().text;
    EXPECT_TRUE(sheet.doneEnabled);
    EXPECT_EQ(sheet.presented, 1);
  }
  // An assist plan may live in a subfolder of "AssistCodes".
  std::optional<bool> result;
  common.reloadAssistCodeTable("sub/x", sheet, false, [&](bool ok) { result = ok; });
  EXPECT_EQ(result, true);
  EXPECT_EQ(config.assistPlanName(), "sub/x");
  EXPECT_EQ(config.assistCodePlanVersion(), 1);
}

TEST_F(LittleCommonTest, AFailedTemplateCopyIsAFailure) {
  writeDocument("mine.txt", "甲\ta\n乙\tb\n");
  ASSERT_EQ(reloadMain("mine"), true);
  const std::string before = testing::readFile(dataFile("mainCodeTable.database"));
  bus.clearPosted();
  // The same text has just been imported with success, so the failure can come only from the
  // resource folder, which now has no template to copy.
  testing::ScratchDir emptyResources;
  testing::ScopedEnv noTemplates("ZANVO_RESOURCES", emptyResources.path().string());
  EXPECT_EQ(reloadMain("mine"), false);
  EXPECT_EQ(commands(), kFailureWords);
  EXPECT_EQ(sheet.sink.state().text.rfind("无法建立码表数据库: ", 0), 0u) << sheet.sink.state().text;
  EXPECT_EQ(testing::readFile(dataFile("mainCodeTable.database")), before);
}

TEST_F(LittleCommonTest, EveryReloadStartsFromTheTemplate) {
  // Three lines, but two different words (中, 种) and two different codes (z, zh), so both tables
  // should hold 2 rows.
  writeDocument("AssistCodes/fm.txt", "中\tz\n中\tzh\n种\tz\n");
  // The second pass checks the rule: rows added on top of the first pass's file could push the
  // counts past 2.
  for (int i = 0; i < 2; ++i) {
    std::optional<bool> result;
    common.reloadAssistCodeTable("fm", sheet, true, [&](bool ok) { result = ok; });
    ASSERT_EQ(result, true);
    EXPECT_EQ(testing::queryRows(dataFile("assist.database"), "SELECT count(*) FROM TableCode"),
              testing::Rows{{"2"}});
    EXPECT_EQ(testing::queryRows(dataFile("assist.database"), "SELECT count(*) FROM CodeTable"),
              testing::Rows{{"2"}});
  }
  EXPECT_EQ(config.assistPlanName(), "fm");
}

// The reload as the settings program runs it: the import on its own thread,
// the sheet fed through the main thread's queue.
TEST_F(LittleCommonTest, ImportOnAWorkerThread) {
  writeDocument("mine.txt", "甲\ta\n乙\tb\n丙\tc\n");
  ManualMainThread loop;
  LittleCommon threaded(config, config.sender(), loop);
  struct Sheet : ProgressSheet {
    Sheet(MainThread& main) : sink(main, [this](const ProgressState& s) { shown.push_back(s); }) {}
    ProgressSink& progress() override { return sink; }
    void present() override {}
    // Copies what was shown up to the moment of closing, so a state arriving after the close
    // cannot make the last check pass.
    void dismiss() override { dismissedAfter = shown; }
    void enableDone() override {}
    CoalescedProgress sink;
    std::vector<ProgressState> shown;
    std::vector<ProgressState> dismissedAfter;
  } coalesced(loop);
  std::optional<bool> result;
  threaded.reloadMainCodeTable("mine", coalesced, true, [&](bool ok) { result = ok; });
  // The loop has not run yet, so whatever the reload hands to the main thread is still waiting in
  // the queue.
  EXPECT_THAT(commands(), ElementsAre("okToUse", "closeDatabase")) << "the import runs in the background";
  // The loop looks at the result only between tasks. The last two words follow the completion, so
  // they must be out before that same task ends for the next check to hold.
  loop.runUntil([&] { return result.has_value(); });
  EXPECT_EQ(result, true);
  EXPECT_EQ(commands(), kSuccessWords);
  ASSERT_FALSE(coalesced.dismissedAfter.empty());
  // Three lines and the part of the index and the commit: full.
  EXPECT_EQ(coalesced.dismissedAfter.back(), (ProgressState{4, 4, "完成！"}))
      << "the sheet shows the end before it closes";
}

TEST_F(LittleCommonTest, BrokenTableAfterWubi) {
  // Copied under its own file name; the reload is then given that name without the extension.
  fs::copy_file(testing::resourceFile(testing::kWubiTable), documentFolder() / testing::kWubiTable);
  ASSERT_EQ(reloadMain("经典版 86 五笔"), true) << sheet.sink.state().text;
  const std::string before = testing::readFile(dataFile("mainCodeTable.database"));
  const std::string configBefore = testing::readFile(dataFile("config.plist"));
  writeDocument("坏.txt", "中国\tkhlg\n我们\ttrwu\n半行\n");
  bus.clearPosted();
  EXPECT_EQ(reloadMain("坏"), false);
  EXPECT_EQ(commands(), kFailureWords);
  EXPECT_EQ(sheet.sink.state().text, "第3行格式错误，请修正: \"半行\"");
  EXPECT_EQ(testing::readFile(dataFile("mainCodeTable.database")), before);
  // The words cannot show this, since configNeedsReload is posted on a failure too; the bytes of
  // the file can.
  EXPECT_EQ(testing::readFile(dataFile("config.plist")), configBefore) << "settings unchanged";

  // The input method reopens the table it had.
  EXPECT_EQ(testing::firstCodeTableCandidates(paths.dataHome, {"khlg", "trwu"}),
            (std::vector<std::string>{"中国", "我们"}));
}

TEST_F(LittleCommonTest, ApplyingASchemeFile) {
  // Two different schemes, so that the second apply can be told from a copy that did not happen.
  const std::string one = tables::testing::schemeFileText("b", "a"), two = tables::testing::schemeFileText("p", "ai");
  writeDocument("KeyMaps/小鹤.plist", one);
  writeDocument("KeyMaps/sub/x.plist", two);

  // No "spScheme.plist" yet: the copy makes it.
  EXPECT_EQ(common.applyDoublePinyinScheme("小鹤"), "");
  EXPECT_EQ(testing::readFile(dataFile("spScheme.plist")), one);
  EXPECT_EQ(config.inputPlanName(), "小鹤");
  // No okToUse or closeDatabase here: a scheme is a plist, so no database has to be released.
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "needReloadPlan"));

  bus.clearPosted();
  EXPECT_EQ(common.applyDoublePinyinScheme("sub/x"), "");
  EXPECT_EQ(testing::readFile(dataFile("spScheme.plist")), two);
  EXPECT_EQ(config.inputPlanName(), "sub/x");
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "needReloadPlan"));
  const std::string configBefore = testing::readFile(dataFile("config.plist"));

  // A missing or refused scheme, or a file the input method could not type
  // with, keeps the active one and says nothing to the input method; the
  // message names the file and why.
  const auto broken = tables::testing::brokenSchemeFiles();
  // The four broken texts are taken by position, and the cases below expect that order: the first
  // three are no dictionary, the fourth is one that maps nothing.
  writeDocument("KeyMaps/empty.plist", broken[0].second);
  writeDocument("KeyMaps/cut.plist", broken[1].second);
  writeDocument("KeyMaps/noise.plist", broken[2].second);
  writeDocument("KeyMaps/nothing.plist", broken[3].second);
  // Well-formed, but the key maps straight to a string, which is reported as not being a 2.0
  // scheme.
  writeDocument("KeyMaps/legacy.plist", "<plist><dict><key>aa</key><string>a</string></dict></plist>");
  writeDocument("KeyMaps/wrong.plist", tables::testing::schemeFileText("q", "xx"));
  writeDocument("KeyMaps/finals.plist", tables::testing::schemeFileText("", "ong"));  // no boot key: ong alone is no syllable
  struct Case {
    std::string name, why;
  };
  const Case cases[] = {
      {"gone", "找不到方案文件"},
      {"../小鹤", "方案名称不可用"},
      {"/etc/x", "方案名称不可用"},
      {"", "找不到方案文件"},
      {"empty", "empty.plist 不能用：不是属性列表（plist）字典"},
      {"cut", "cut.plist 不能用：不是属性列表（plist）字典"},
      {"noise", "noise.plist 不能用：不是属性列表（plist）字典"},
      {"nothing", "nothing.plist 不能用：方案没有映射任何音节"},
      {"legacy", "legacy.plist 不能用：不是 2.0 版的双拼方案"},
      {"wrong", "wrong.plist 不能用：按键 a 的韵母“xx”中，“xx”不是拼音的韵母。"},
      {"finals", "finals.plist 不能用：方案没有映射任何音节"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus.clearPosted();
    const std::string refused = common.applyDoublePinyinScheme(c.name);
    EXPECT_THAT(refused, HasSubstr(c.why));
    // Only the reasons about a file that was found and read contain ".plist", so this picks the
    // cases whose message must also name the scheme still in use.
    if (c.why.find(".plist") != std::string::npos) {
      EXPECT_THAT(refused, HasSubstr("没有做任何改动：正在使用的双拼方案仍是“sub/x”。"));
    }
    EXPECT_EQ(testing::readFile(dataFile("spScheme.plist")), two);
    EXPECT_EQ(config.inputPlanName(), "sub/x");
    EXPECT_EQ(testing::readFile(dataFile("config.plist")), configBefore);
    EXPECT_TRUE(commands().empty());
  }
  // Neither the two copies nor the refused files leave a temporary file.
  EXPECT_EQ(dataFolder(), (Words{"PunctuationMapping.plist", "config.plist", "silence.plist", "spScheme.plist"}));
}

// The sheet's cancel, pressed while the import runs on its thread, stops it
// and keeps the old table; the sheet then offers no cancel any more.
TEST_F(LittleCommonTest, ACancelFromTheSheetKeepsTheOldTable) {
  writeDocument("mine.txt", "甲\ta\n乙\tb\n");
  ASSERT_EQ(reloadMain("mine"), true);
  const std::string before = testing::readFile(dataFile("mainCodeTable.database"));
  std::string big;
  // Distinct words and codes, "字0" with "c0" and so on. The file must be long: cancel is taken
  // away when the import ends, and the posted press has to run before that.
  for (int i = 0; i < 200000; ++i) big += "字" + std::to_string(i) + "\tc" + std::to_string(i) + "\n";
  writeDocument("big.txt", big);

  // Replaces the inherited sink by overriding progress(), so the importer reports to a sink that
  // can press cancel.
  class Sheet : public testing::FakeSheet {
   public:
    // The cancel is pressed on the main thread once the worker has reported
    // a thousand lines.
    class Sink : public testing::RecordingProgress {
     public:
      explicit Sink(ManualMainThread& main, Sheet& sheet) : main_(main), sheet_(sheet) {}
      void incrementBy(double d) override {
        testing::RecordingProgress::incrementBy(d);
        // This runs on the worker, so the press is posted to the main thread instead of made here.
        // The equality makes it happen once, not again for each later line.
        if (++lines == 1000) main_.post([this] { sheet_.cancel(); });
      }
      int lines = 0;

     private:
      ManualMainThread& main_;
      Sheet& sheet_;
    };
    explicit Sheet(ManualMainThread& main) : sink(main, *this) {}
    ProgressSink& progress() override { return sink; }
    Sink sink;
  };
  ManualMainThread manual;
  Sheet cancelling(manual);
  LittleCommon threaded{config, config.sender(), manual};
  std::optional<bool> result;
  threaded.reloadMainCodeTable("big", cancelling, true, [&](bool ok) { result = ok; });
  // Offered before the loop has run a single task, so cancel is there from the start of the
  // import.
  EXPECT_EQ(cancelling.cancelsOffered, 1);
  manual.runUntil([&] { return result.has_value(); });
  // A cancel answers false like a failed import; only the sheet's text tells them apart.
  EXPECT_EQ(result, false);
  EXPECT_EQ(cancelling.sink.state().text, CodeTableImporter::kCancelled);
  EXPECT_LT(cancelling.sink.lines, 200000) << "stopped before the end";
  EXPECT_FALSE(cancelling.cancel) << "nothing to cancel once it has ended";
  EXPECT_TRUE(cancelling.doneEnabled);
  EXPECT_EQ(testing::readFile(dataFile("mainCodeTable.database")), before);
  EXPECT_EQ(config.codeTableName(), "mine");
  EXPECT_EQ(dataFolder(), (Words{"PunctuationMapping.plist", "config.plist", "mainCodeTable.database",
                                 "silence.plist"}))
      << "no copy left behind";
}

// An import killed half-way leaves its copy of the template and the
// copy's journal; the next start removes them, and only once their process
// is gone.
TEST_F(LittleCommonTest, WhatAKilledImportLeftGoesAtTheNextStart) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "字" + std::to_string(i) + "\tc" + std::to_string(i) + "\n";
  writeDocument("big.txt", big);
  const std::string data = paths.dataFolder();
  // No reload runs in this process to make the folder, and the helpers are handed its path.
  fs::create_directories(data);
  // The journal's name is the copy's name with a suffix, so one prefix finds both. The names come
  // sorted, so two lists can be compared directly.
  auto leftovers = [&] {
    Words names;
    for (const std::string& name : dataFolder()) {
      if (name.starts_with(".mainCodeTable.database.tmp")) names.push_back(name);
    }
    return names;
  };
  // Stopped in the middle of its rows, one is killed, the other lives on.
  zanvo::testing::ChildProcess killed(ZANVO_CODE_TABLE_IMPORT_HELPER,
                                      {data, (documentFolder() / "big.txt").string(),
                                       testing::resourceFile("codetable.database").string()});
  // Waits until the helper is among its rows; killed earlier, it might not have made its copy and
  // journal yet.
  EXPECT_EQ(killed.readLine(), "importing");
  zanvo::testing::ChildProcess living(ZANVO_CODE_TABLE_IMPORT_HELPER,
                                      {data, (documentFolder() / "big.txt").string(),
                                       testing::resourceFile("codetable.database").string()});
  EXPECT_EQ(living.readLine(), "importing");
  // Kept for finding this process's files by name after it has gone.
  const pid_t killedPid = killed.pid();
  killed.kill();
  const Words both = leftovers();
  ASSERT_EQ(both.size(), 4u) << "two copies, each with its journal";

  removeCodeTableLeftovers(data);
  Words kept = leftovers();
  ASSERT_EQ(kept.size(), 2u);
  for (const std::string& name : kept) {
    // The dot after the number matters: without it ".tmp12" would also match the files of process
    // 1234.
    EXPECT_NE(name.find(".tmp" + std::to_string(living.pid()) + "."), std::string::npos) << name;
  }
  for (const std::string& name : both) {
    if (name.find(".tmp" + std::to_string(killedPid) + ".") != std::string::npos) {
      EXPECT_FALSE(fs::exists(dataFile(name))) << name;
    }
  }

  // A process that took the number of a dead writer later does not keep
  // its files: the living process started after this file was written.
  const fs::path reused = dataFile(".mainCodeTable.database.tmp" + std::to_string(living.pid()) + ".99");
  testing::writeFile(reused, "left by a writer long gone");
  fs::last_write_time(reused, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
  removeCodeTableLeftovers(data);
  EXPECT_FALSE(fs::exists(reused));
  // The living import's own files bear the same number but are newer than its start, so they stay
  // until it is killed.
  EXPECT_EQ(leftovers(), kept);
  living.kill();
  removeCodeTableLeftovers(data);
  EXPECT_EQ(leftovers(), Words{});
}

}  // namespace
}  // namespace zanvo::tables
