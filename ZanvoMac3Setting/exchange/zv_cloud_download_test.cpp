// Downloads from the browser: where the file lands, the one-click import of
// each kind, names that try to leave their folder, and the downloads that
// fail.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/exchange/testing/exchange_test_support.h"
#include "ZanvoMac3Setting/exchange/zv_cloud_model.h"
#include "tables/extended_database_manager.h"
#include "tables/testing/scheme_files.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using testing::kBob;

const std::string kScheme = tables::testing::schemeFileText();
// Three rows of text, tab and code, matching the row count of 3 that the table records below are
// shared with.
const std::string kTable = "工\ta\n了\tb\n在\tc\n";

// Drives the browser's model without widgets. Alice shares, bob downloads, and a recording sheet
// and dialogs stand in for the screen, so a test can answer each alert itself.
class ZvCloudDownloadTest : public ::testing::Test, public testing::ExchangeWorld {
 protected:
  // Bob's browser on the tab of `type`, with the record named `name` selected.
  std::unique_ptr<ZvCloudModel> browseTo(CodeTableType type, const std::string& name) {
    auto model = std::make_unique<ZvCloudModel>(services(bob), sheetResolver());
    // The constructor already lists the main tab; waiting keeps that listing from overlapping the
    // one the tab switch starts.
    pumpUntil([&] { return !model->loading(); });
    model->setCurrentTab(tabName(type));
    pumpUntil([&] { return !model->loading(); });
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->recordAt(row)->name == name) model->selectionChanged(row);
    }
    // Catches a name that was not listed: the first row, selected when the listing ended, would
    // then still be the current record.
    EXPECT_EQ(model->codeTableName(), name);
    return model;
  }
  // Downloads the selected record until the alert that follows it is open.
  void download(ZvCloudModel& model) {
    // Both counts are taken before the tap and compared afterwards, so the helper also works for a
    // second download in the same test.
    const int sheets = dialogs.openSheets();
    const size_t saves = bob.database.answered("save");
    // Puts the counts of presenting and dismissing back to zero, so the checks below see this
    // download alone.
    sheet.reset();
    model.downloadTap();
    EXPECT_EQ(sheet.presented, 1);
    pumpUntil([&] { return dialogs.openSheets() > sheets; });
    EXPECT_EQ(sheet.sink.state().text, "正在下载...");
    EXPECT_EQ(sheet.dismissed, 1) << "the progress sheet closes first";
    // The counter's save, when there was a file.
    if (dialogs.shown().back().alert.message == "一键导入") {
      // The offer can open before the download count is stored. Waiting here lets callers read the
      // stored count and keeps the save from running into their next step.
      pumpUntil([&] { return bob.database.answered("save") > saves; });
    }
  }
  // Needs at least one alert shown since the dialogs were last cleared.
  const AlertSpec& lastAlert() const { return dialogs.shown().back().alert; }

  testing::ExchangeUser bob{storeFolder(), kBob};
  testing::AnsweringInputMethod inputMethod{bus, config};
};

TEST_F(ZvCloudDownloadTest, ASchemeLandsInKeyMapsAndAcceptingAppliesIt) {
  // Shared with 6 downloads, so the single download below has to leave 7 in the store.
  const CloudRecord shared = share(alice, "KeyboardMaps", {"小鹤", "小明", "双拼", 6, std::nullopt, kScheme});
  auto model = browseTo(CodeTableType::map, "小鹤");
  download(*model);
  // The file is named from record and uploader, 小鹤 and 小明 giving 小鹤-小明.plist. The same base name
  // turns up in the offer and as the plan name.
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "KeyMaps/小鹤-小明.plist"), kScheme);
  EXPECT_EQ(storedDownloads(shared.recordName()), 7) << "DownloadTimes rises";
  EXPECT_EQ(lastAlert().message, "一键导入");
  EXPECT_EQ(lastAlert().informative, "你刚刚下载了双拼方案：“小鹤-小明”，是否一键导入生效？");
  EXPECT_EQ(lastAlert().buttons, (QStringList{"好", "取消"}));

  // Button 0 is 好. Accepting copies the scheme to spScheme.plist, sets the plan name and tells the
  // input method to reload.
  dialogs.answer(0);
  EXPECT_EQ(config.inputPlanName(), "小鹤-小明");
  EXPECT_EQ(zanvo::testing::readFile(dataFile("spScheme.plist")), kScheme);
  EXPECT_THAT(commands(), Contains("needReloadPlan"));
  EXPECT_EQ(lastAlert().message, "已导入");
  EXPECT_EQ(lastAlert().informative, "输入法现在使用双拼方案“小鹤-小明”。");

  // An input method that cannot use the file: no "已导入".
  inputMethod.error = "方案文件不是 2.0 版的双拼方案";
  ASSERT_TRUE(dialogs.answer(0));  // 已导入
  // Forgets the alerts of the first round, so the next message checked must come from the second
  // download.
  dialogs.clear();
  download(*model);
  ASSERT_EQ(lastAlert().message, "一键导入");
  ASSERT_TRUE(dialogs.answer(0));
  EXPECT_EQ(lastAlert().message, "输入法没能载入双拼方案“小鹤-小明”");
  EXPECT_THAT(lastAlert().informative.toStdString(), HasSubstr("方案文件不是 2.0 版的双拼方案"));
}

// A shared scheme the input method could not type with (a cut-off upload,
// random bytes, one that maps nothing) is not kept: not in KeyMaps, not
// offered for 一键导入; the scheme in use stays and the alert says which
// file and why.
TEST_F(ZvCloudDownloadTest, ABrokenSchemeIsNotSavedNorImported) {
  // Taken before the first broken file: after each one the saved settings must still equal it.
  const PlistDict savedBefore = saved();
  for (const auto& [what, bytes] : tables::testing::brokenSchemeFiles()) {
    SCOPED_TRACE(what);
    // Puts the byte count in the title, so files of different sizes get their own record and file
    // name. A file of 10 bytes would be 坏10.
    const std::string title = "坏" + std::to_string(bytes.size());
    const CloudRecord shared = share(alice, "KeyboardMaps", {title, "小明", "双拼", 1, std::nullopt, bytes});
    auto model = browseTo(CodeTableType::map, title);
    dialogs.clear();
    bus.clearPosted();
    download(*model);
    ASSERT_EQ(dialogs.messages(), QStringList{"下载失败"});
    EXPECT_THAT(lastAlert().informative.toStdString(),
                HasSubstr("双拼方案文件 “" + title + "-小明.plist”（下载的） 不能用："));
    EXPECT_THAT(lastAlert().informative.toStdString(), HasSubstr("它没有存入方案文件夹，什么都没有改动。"));
    EXPECT_FALSE(std::filesystem::exists(documentFolder() / ("KeyMaps/" + title + "-小明.plist")));
    ASSERT_TRUE(dialogs.answer(0));
    // Answering the failure leaves no sheet open; an offer to import would show up here.
    EXPECT_EQ(dialogs.openSheets(), 0) << "no 一键导入 offered";
    EXPECT_EQ(config.inputPlanName(), "智能ABC");
    EXPECT_EQ(saved(), savedBefore);
    EXPECT_FALSE(std::filesystem::exists(dataFile("spScheme.plist")));
    EXPECT_TRUE(commands().empty());
  }
}

TEST_F(ZvCloudDownloadTest, AMainTableIsImportedAgainFromTheDocumentFolder) {
  testing::TemplatesOnly resources;
  share(alice, "MainCodeTables", {"五笔", "小明", "表", 1, 3, kTable});
  auto model = browseTo(CodeTableType::main, "五笔");
  download(*model);
  // Main tables lie in the document folder itself, not in a folder of their kind.
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "五笔-小明.txt"), kTable);
  EXPECT_EQ(lastAlert().informative, "你刚刚下载了主码表：“五笔-小明”，是否一键导入生效？");
  // Download and import share one sheet. Without the reset, the dismissal counted for the download
  // would end the wait below at once.
  sheet.reset();
  dialogs.answer(0);
  // An import ends in one of two ways: the sheet closes by itself on success, or it stays with its
  // done button enabled to show what went wrong.
  pumpUntil([&] { return sheet.dismissed > 0 || sheet.doneEnabled; });
  EXPECT_EQ(sheet.presented, 1);
  EXPECT_FALSE(sheet.doneEnabled) << sheet.sink.state().text;
  EXPECT_EQ(config.codeTableName(), "五笔-小明");
  EXPECT_EQ(config.codeTableVersion(), 1);
  EXPECT_EQ(tables::testing::codeTableRows(dataFile("mainCodeTable.database")).size(), 3u);
  pumpUntil([&] { return lastAlert().message == "已导入"; });
  EXPECT_EQ(lastAlert().informative, "主码表“五笔-小明”已导入，输入法现在使用它。");
  ASSERT_TRUE(dialogs.answer(0));

  // A table that does not import claims nothing: the sheet says why.
  share(alice, "MainCodeTables", {"坏表", "小明", "表", 1, 3, "工\ta\n半行\n"});
  auto bad = browseTo(CodeTableType::main, "坏表");
  download(*bad);
  sheet.reset();
  const size_t alerts = dialogs.shown().size();
  dialogs.answer(0);
  pumpUntil([&] { return sheet.dismissed > 0 || sheet.doneEnabled; });
  EXPECT_TRUE(sheet.doneEnabled);
  // Runs what is still queued, so an 已导入 alert that comes late would raise the count checked next.
  queue.runPending();
  EXPECT_EQ(dialogs.shown().size(), alerts);
  EXPECT_EQ(config.codeTableName(), "五笔-小明") << "the old table stays";
}

TEST_F(ZvCloudDownloadTest, AnAssistTableAndAWordList) {
  testing::TemplatesOnly resources;
  share(alice, "AssistCodeTables", {"辅码", "小红", "d", 1, 3, kTable});
  // Each word comes with its syllables joined by apostrophes, and the two lines are the rows
  // counted at the end.
  share(alice, "ExtendedTables", {"成语", "小红", "d", 1, 2, "一帆风顺\tyi'fan'feng'shun\n你好\tni'hao\n"});

  auto assist = browseTo(CodeTableType::assist, "辅码");
  download(*assist);
  EXPECT_TRUE(fs::exists(documentFolder() / "AssistCodes/辅码-小红.txt"));
  sheet.reset();
  dialogs.answer(0);
  pumpUntil([&] { return sheet.dismissed > 0 || sheet.doneEnabled; });
  EXPECT_EQ(config.assistPlanName(), "辅码-小红");
  EXPECT_EQ(config.assistCodePlanVersion(), 1);
  pumpUntil([&] { return lastAlert().message == "已导入"; });
  ASSERT_TRUE(dialogs.answer(0));

  auto extended = browseTo(CodeTableType::extended, "成语");
  download(*extended);
  EXPECT_EQ(lastAlert().informative, "你刚刚下载了扩展词库：“成语-小红”，是否一键导入生效？");
  sheet.reset();
  dialogs.answer(0);
  pumpUntil([&] { return sheet.dismissed > 0 || sheet.doneEnabled; });
  EXPECT_EQ(sheet.presented, 1);
  EXPECT_FALSE(sheet.doneEnabled) << sheet.sink.state().text;
  // A manager made after the import, so the list it finds comes from what was stored and not from
  // objects the import used.
  tables::ExtendedDatabaseManager manager(config, config.sender(), main);
  const auto list = manager.findList("成语-小红");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->rowCount, 2);
}

TEST_F(ZvCloudDownloadTest, ABootButtonMapBecomesTheOneInUseOnlyWhenAccepted) {
  share(alice, "BootButtons", {"引导", "小明", "d", 0, std::nullopt, "<plist>1</plist>"});
  auto model = browseTo(CodeTableType::bootButton, "引导");
  download(*model);
  // Button 1 is 取消: the file has been written by then and stays, while the map in use and the
  // reload count do not change.
  dialogs.answer(1);
  EXPECT_EQ(config.bootButtonName(), "BootButtons.plist") << "declined";
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "BootButtons/引导-小明.plist"), "<plist>1</plist>")
      << "the file stays";
  EXPECT_EQ(count("configNeedsReload"), 0u);

  // Downloads the same record again over the kept file; one accepted import then means exactly one
  // reload message.
  download(*model);
  dialogs.answer(0);
  EXPECT_EQ(config.bootButtonName(), "引导-小明.plist");
  // The name must also reach the saved settings, not just the config object in memory.
  EXPECT_EQ(saved().at("BootButtonName"), PlistValue("引导-小明.plist"));
  EXPECT_EQ(count("configNeedsReload"), 1u);
}

TEST_F(ZvCloudDownloadTest, ASameNamedFileIsReplacedAndAKeyMapIsNotImported) {
  // An older file under the very name the download will use. Key maps share the KeyMaps folder
  // with schemes, and the _rev suffix keeps the two kinds apart.
  writeDocument("KeyMaps/键-小明_rev.plist", "old");
  share(alice, "MapRev", {"键", "小明", "d", 0, std::nullopt, "new"});
  auto model = browseTo(CodeTableType::rev, "键");
  download(*model);
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "KeyMaps/键-小明_rev.plist"), "new");
  EXPECT_EQ(dialogs.shown().size(), 1u) << "no question but the offer";
  // The offer names the file without its _rev suffix.
  EXPECT_EQ(lastAlert().informative, "你刚刚下载了按键映射：“键-小明”，是否一键导入生效？");
  const PlistDict before = saved();
  // Accepting the offer for this kind posts no command and leaves the saved settings as they were.
  dialogs.answer(0);
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(saved(), before);
}

// Names from the store that would leave the kind's folder.
TEST_F(ZvCloudDownloadTest, NamesStayInTheKindsFolder) {
  // Each name with the base it must become. Slashes and control characters turn into underscores,
  // so ../../x gives .._.._x before the uploader is added. A bare .. may stay, since ..-坏人 is an
  // ordinary file name.
  const struct {
    std::string name;
    std::string base;
  } cases[] = {
      {"../../x", ".._.._x-坏人"}, {"a/b", "a_b-坏人"},     {"..", "..-坏人"},
      {"/x", "_x-坏人"},           {"t\tab", "t_ab-坏人"},  {"line\nfeed", "line_feed-坏人"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The content repeats the raw name, which lets the check match each file to its record and
    // lets the walk below recognise a downloaded map wherever it lies.
    share(alice, "BootButtons", {c.name, "坏人", "d", 0, std::nullopt, "map of " + c.name});
    auto model = browseTo(CodeTableType::bootButton, c.name);
    download(*model);
    EXPECT_EQ(lastAlert().message, "一键导入");
    dialogs.answer(0);
    EXPECT_EQ(lastAlert().message, "已导入");
    dialogs.answer(0);
    EXPECT_EQ(config.bootButtonName(), c.base + ".plist");
    EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "BootButtons" / (c.base + ".plist")), "map of " + c.name);
  }
  // Every downloaded map lies in BootButtons, and nothing else was written.
  size_t maps = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string path = entry.path().string();
    // The store folder and the upload- files hold the shared bytes too; counting them would make
    // correct downloads look misplaced.
    if (!entry.is_regular_file() || path.starts_with(storeFolder()) ||
        entry.path().filename().string().starts_with("upload-")) {
      continue;
    }
    if (!zanvo::testing::readFile(entry.path()).starts_with("map of")) continue;
    ++maps;
    EXPECT_EQ(entry.path().parent_path(), documentFolder() / "BootButtons") << path;
  }
  EXPECT_EQ(maps, std::size(cases));
  // With the count above, this shows that the six maps are the only files in the document folder.
  EXPECT_EQ(documents().size(), std::size(cases));
}

TEST_F(ZvCloudDownloadTest, ADownloadThatFindsNothingClosesTheSheetAndSaysSo) {
  // With 3 downloads this record is row 0, and the one without a file, with 2, is row 1; the later
  // selection by number relies on that order.
  const CloudRecord gone = share(alice, "KeyboardMaps", {"删了", "小明", "d", 3, std::nullopt, kScheme});
  share(alice, "KeyboardMaps", {"空的", "小明", "d", 2, std::nullopt, std::nullopt});
  auto model = browseTo(CodeTableType::map, "删了");
  // Removed after the listing, so the browser still has it selected and only the download finds
  // out.
  ASSERT_TRUE(zanvo::testing::removeNow(alice.database, gone.recordName()));
  download(*model);
  EXPECT_EQ(lastAlert().message, "下载失败");
  EXPECT_EQ(lastAlert().informative, "找不到这个条目，它可能已被删除。");
  dialogs.answer(0);

  model->selectionChanged(1);
  ASSERT_EQ(model->codeTableName(), "空的");
  const CloudRecord empty = stored(model->currentRecord()->recordId);
  download(*model);
  EXPECT_EQ(lastAlert().message, "下载失败");
  EXPECT_EQ(lastAlert().informative, "这个条目没有可下载的文件。");
  // A record without a file is not counted as downloaded: its count stays at 2 and bob saves
  // nothing.
  EXPECT_EQ(storedDownloads(empty.recordName()), 2);
  EXPECT_TRUE(documents().empty()) << "nothing written";
  EXPECT_EQ(bob.database.count("save"), 0u);
}

TEST_F(ZvCloudDownloadTest, AFileThatCannotBeWrittenIsNotOffered) {
  share(alice, "KeyboardMaps", {"小鹤", "小明", "d", 3, std::nullopt, kScheme});
  // A plain file takes the folder's name, so the scheme cannot be written beneath it.
  writeDocument("KeyMaps", "a file where the folder should be");
  auto model = browseTo(CodeTableType::map, "小鹤");
  download(*model);
  EXPECT_EQ(lastAlert().message, "下载失败");
  EXPECT_THAT(lastAlert().informative.toStdString(), HasSubstr("无法保存下载的文件："));
  EXPECT_EQ(config.inputPlanName(), "智能ABC");
}

TEST_F(ZvCloudDownloadTest, TheSheetClosesWhenThePaneWentAway) {
  share(alice, "KeyboardMaps", {"小鹤", "小明", "d", 3, std::nullopt, kScheme});
  auto model = browseTo(CodeTableType::map, "小鹤");
  model->downloadTap();
  // Destroys the browser while its download is under way. The sheet is shared with the pending
  // callbacks, so it can still be closed, but no alert may follow.
  model.reset();
  pumpUntil([&] { return sheet.dismissed == 1; });
  EXPECT_EQ(dialogs.openSheets(), 0) << "no offer from a pane that is gone";
}

}  // namespace
}  // namespace zanvo::setting
