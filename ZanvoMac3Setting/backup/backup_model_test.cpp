/*
 * Drives BackupModel, and BackupsController as its twin, against a test database, scripted
 * dialogs, a recording sheet and a queue whose clock the tests move by hand. A test usually saves
 * backups straight to the database, lists them, queues the reply to the next prompt, starts an
 * action and pumps the queue until its effect shows. Results are judged from the cells, the alerts
 * shown, the sheet's counters and the operations the database saw. Those counters run on through a
 * whole test, so expected values include earlier steps. Replies must be queued before the action
 * that asks.
 */
#include "ZanvoMac3Setting/backup/backup_model.h"

#include <QDateTime>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/backup/backups_controller.h"
#include "ZanvoMac3Setting/backup/testing/backup_test_support.h"

namespace zanvo::setting {
namespace {

namespace field = backup_fields;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using std::chrono::milliseconds;

// Written before each test body by the fixture's constructor, so a backup has a config to collect.
// The failed upload test replaces it with a shorter one.
const PlistDict kConfig = {{"AssistPlanName", "不使用辅码"}, {"CodeTableName", "不使用主码表"},
                           {"InputPlanName", "小鹤"},       {"DisableDatabase", false},
                           {"StartingMode", int32_t{1}}};

class BackupModelTest : public ::testing::Test, public testing::BackupWorld {
 protected:
  BackupModelTest() { writeConfig(kConfig); }

  // ASSERT_TRUE returns from the function it stands in and so needs one returning void; a
  // constructor cannot hold it directly. A fatal failure here during construction makes GoogleTest
  // skip the test body.
  void writeConfig(const PlistDict& dict) {
    ASSERT_TRUE(getPlistTool()->writePlist(dataFile("config.plist").string(), PlistValue(dict)));
  }
  std::unique_ptr<BackupModel> makeModel(const BackupVariant& variant = BackupVariant::pane()) {
    auto model = std::make_unique<BackupModel>(services(), variant, sheetResolver());
    // The callback is stored in the model it points to, so it takes a raw pointer. It also
    // captures the fixture, which outlives the models because they are locals of the test body.
    model->setOnChange([this, m = model.get()] {
      ++changes;
      rowsSeen.push_back(m->rowCount());
    });
    return model;
  }
  // Lists and waits for the answer.
  void list(BackupModel& model) {
    // `loading` is already true when listBackups returns, so the wait cannot end before the query
    // has begun.
    model.listBackups();
    pumpUntil([&] { return !model.loading(); });
  }
  // Cells come in row order, so comparing the result with a list checks the sorting as well as the
  // texts.
  QStringList column(BackupModel& model, const QString& title) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) out << model.cellText(row, title);
    return out;
  }
  // Queues a reply for a prompt still to come. `button` is the index in the alert's button list: 0
  // is "确定" and 1 is "取消" in the prompts here. An alert with no queued reply stays open until
  // dialogs.answer closes it.
  void answer(int button, const QString& text = {}) { dialogs.script({button, text}); }

  int changes = 0;
  std::vector<int> rowsSeen;
};

TEST_F(BackupModelTest, ListsNewestFirstWhateverOrderTheStoreGives) {
  const CloudRecord a = saveBackup("一");
  const CloudRecord b = saveBackup("二");
  const CloudRecord c = saveBackup("三");
  // Built in local time because the cells show local time, so the expected texts hold in any time
  // zone.
  const int64_t march5 = QDateTime(QDate(2024, 3, 5), QTime(21, 7)).toMSecsSinceEpoch();
  // The answer comes as b, c, a, dated 21:06, 21:07 and 21:05. Neither this order nor its reverse
  // is sorted, so only the model's own sort gives c, b, a. The steps are 60000 ms because the
  // cells show whole minutes.
  observed().deliverAs({{b.recordName(), march5 - 60000}, {c.recordName(), march5}, {a.recordName(), march5 - 120000}});
  auto model = makeModel();
  list(*model);
  EXPECT_EQ(column(*model, "备注"), (QStringList{"三", "二", "一"}));
  EXPECT_EQ(column(*model, "日期"), (QStringList{"2024年03月05日 21:07", "2024年03月05日 21:06", "2024年03月05日 21:05"}));
  EXPECT_EQ(column(*model, "来源设备"), (QStringList{"Linux", "Linux", "Linux"}));
  EXPECT_EQ(model->cellText(0, "别的"), "");
  EXPECT_EQ(model->cellText(3, "备注"), "") << "no such row";
  // The list holds only the two fields it shows.
  for (const CloudRecord& record : model->records()) {
    EXPECT_EQ(record.fields().size(), 2u);
  }
}

TEST_F(BackupModelTest, LoadingEmptiesThePaneButNotTheTwin) {
  saveBackup("一");
  auto pane = makeModel(BackupVariant::pane());
  list(*pane);
  ASSERT_EQ(pane->rowCount(), 1);
  pane->listBackups();
  // Checked before anything is pumped: the rows must go when the query starts, not when its answer
  // comes.
  EXPECT_TRUE(pane->loading());
  EXPECT_EQ(pane->rowCount(), 0) << "a query under way shows no rows";
  pumpUntil([&] { return !pane->loading(); });
  EXPECT_EQ(pane->rowCount(), 1);

  BackupsController twin(services(), sheetResolver());
  twin.viewDidLoad();
  EXPECT_FALSE(twin.blockShown());
  // Appearing starts the twin's first list, so the indicator runs before any answer is pumped.
  twin.viewDidAppear();
  EXPECT_TRUE(twin.indicatorAnimating());
  pumpUntil([&] { return !twin.model().loading(); });
  ASSERT_EQ(twin.model().rowCount(), 1);
  twin.model().listBackups();
  EXPECT_TRUE(twin.indicatorAnimating());
  EXPECT_EQ(twin.model().rowCount(), 1) << "the old rows stay under the indicator";
  pumpUntil([&] { return !twin.model().loading(); });
}

TEST_F(BackupModelTest, AMissingCommentGivesAnEmptyCellAndPreset) {
  // Built by hand because saveBackup takes a note, and this record must have no Comment field at
  // all, which differs from an empty one.
  CloudRecord bare("Backups", CloudRecord::newRecordName());
  bare.set(field::kDeviceType, std::string("Linux"));
  ASSERT_TRUE(zanvo::testing::saveNow(database(), bare));
  auto model = makeModel();
  list(*model);
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->cellText(0, "备注"), "");
  answer(1);  // cancel
  model->editComment(0);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  const AlertSpec& alert = dialogs.shown()[0].alert;
  EXPECT_EQ(alert.message, "修改备份备注");
  EXPECT_EQ(alert.informative, "请输入新的备注：");
  EXPECT_TRUE(alert.hasTextField);
  EXPECT_EQ(alert.fieldText, "");
  EXPECT_EQ(alert.buttons, (QStringList{"确定", "取消"}));
}

TEST_F(BackupModelTest, CancellingSendsNothing) {
  saveBackup("一");
  auto model = makeModel();
  list(*model);
  const size_t before = observed().operations().size();
  // One cancel for each of the four actions below; each prompt uses up one.
  for (int i = 0; i < 4; ++i) answer(1);
  model->backup();
  model->deleteBackup(0);
  model->editComment(0);
  model->recover(0);
  // Goes past the 3.0 s refresh delay, so a list wrongly scheduled by a cancelled backup would
  // show in the operation count.
  queue.advance(milliseconds(5000));
  EXPECT_EQ(observed().operations().size(), before);
  EXPECT_EQ(dialogs.shown().size(), 4u);
  EXPECT_EQ(sheet.presented, 0);
  EXPECT_THAT(commands(), IsEmpty());
  // Without a row, nothing is asked at all.
  model->deleteBackup(-1);
  // The list has one row, so 1 is the first index past its end.
  model->recover(1);
  model->editComment(5);
  EXPECT_EQ(dialogs.shown().size(), 4u);
}

TEST_F(BackupModelTest, ANoteEditKeepsTheAssets) {
  // Gives the backup a second asset besides the config. The listed record holds only DeviceType
  // and Comment, so the full fetch below shows whether saving the note left the other fields in
  // place.
  writeData("silence.plist", "<plist/>");
  const CloudRecord saved = saveBackup("旧");
  auto model = makeModel();
  list(*model);
  answer(0, "新备注");
  model->tableViewDoubleClicked(0, "备注", 0);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].alert.fieldText, "旧");
  // The first query was the list above, the second follows the edit. `loading` alone would not do:
  // it can still be false while the save is under way.
  pumpUntil([&] { return observed().count("query") == 2 && !model->loading(); });
  EXPECT_EQ(column(*model, "备注"), QStringList{"新备注"});

  auto full = zanvo::testing::fetchNow(database(), saved.recordName());
  ASSERT_TRUE(full) << full.error().describe();
  EXPECT_EQ(full->getString(field::kComment), "新备注");
  EXPECT_NE(full->getAsset(field::kConfig), nullptr);
  EXPECT_NE(full->getAsset(field::kSilenceDict), nullptr);
  EXPECT_EQ(full->getString(field::kDeviceType), "Linux");

  answer(0, "");
  model->editComment(0);
  pumpUntil([&] { return observed().count("query") == 3 && !model->loading(); });
  EXPECT_EQ(zanvo::testing::fetchNow(database(), saved.recordName())->getString(field::kComment), "")
      << "an empty note is stored as such";
}

TEST_F(BackupModelTest, OnlyTheNoteCellOpensTheNotePrompt) {
  saveBackup("一");
  auto model = makeModel();
  list(*model);
  model->tableViewDoubleClicked(0, "日期", 0);
  model->tableViewDoubleClicked(0, "来源设备", 0);
  // A click outside the rows counts as no click on a note, even with row 0 selected.
  model->tableViewDoubleClicked(-1, "备注", 0);
  model->tableViewDoubleClicked(0, "", 0);
  EXPECT_THAT(dialogs.shown(), IsEmpty());
  answer(1);
  model->tableViewDoubleClicked(0, "备注", 0);
  EXPECT_EQ(dialogs.shown().size(), 1u);

  BackupsController twin(services(), sheetResolver());
  twin.viewDidAppear();
  pumpUntil([&] { return !twin.model().loading(); });
  twin.model().tableViewDoubleClicked(0, "备注", 0);
  // Called directly as well, so the refusal is shown to lie in the model and not only in the
  // double click.
  twin.model().editComment(0);
  EXPECT_EQ(dialogs.shown().size(), 1u) << "the twin edits no notes";
}

TEST_F(BackupModelTest, DeletingAsksThenListsAgainAlsoAfterAFailure) {
  saveBackup("一");
  saveBackup("二");
  auto model = makeModel();
  list(*model);
  ASSERT_EQ(model->rowCount(), 2);
  // Looked up by note, since two backups saved one right after the other may share a creation date
  // and then have no fixed order.
  const int row = column(*model, "备注").indexOf("一");
  answer(0);
  model->deleteBackup(row);
  EXPECT_EQ(dialogs.shown().back().alert.message, "从云端中删除此备份");
  EXPECT_EQ(dialogs.shown().back().alert.informative, "该操作无法撤销。");
  EXPECT_EQ(dialogs.shown().back().alert.style, AlertStyle::warning);
  EXPECT_EQ(dialogs.shown().back().alert.buttons, (QStringList{"确定", "取消"}));
  EXPECT_EQ(dialogs.shown().back().alert.defaultButton, 1) << "Return keeps the backup";
  pumpUntil([&] { return observed().count("query") == 2 && !model->loading(); });
  EXPECT_EQ(column(*model, "备注"), QStringList{"二"});
  // Said afterwards.
  ASSERT_EQ(dialogs.shown().back().alert.message, "备份已删除");
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::EndsWith("备注：一"));
  ASSERT_TRUE(dialogs.answer(0));

  // Gone behind the list's back: the delete fails, the list is fetched again.
  ASSERT_TRUE(zanvo::testing::removeNow(database(), model->records()[0].recordName()));
  // The row is still listed though its record is gone, so the confirmation is asked as usual and
  // only the delete itself fails.
  answer(0);
  model->deleteBackup(0);
  pumpUntil([&] { return observed().count("query") == 3 && !model->loading(); });
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(dialogs.shown().back().alert.message, "删除备份失败");
}

// A backup without a note (or with blanks only) is named without a "备注："
// left hanging at the end.
TEST_F(BackupModelTest, ABackupWithoutANoteIsDeletedWithoutTheLabel) {
  // Each round deletes its backup, so the next starts with an empty store and again finds one row.
  for (const std::string note : {"", "  "}) {
    SCOPED_TRACE("note \"" + note + "\"");
    saveBackup(note);
    auto model = makeModel();
    list(*model);
    ASSERT_EQ(model->rowCount(), 1);
    // The count carries over from the first round, so the wait is for one query more than now.
    const size_t queries = observed().count("query");
    answer(0);
    model->deleteBackup(0);
    pumpUntil([&] { return observed().count("query") == queries + 1 && !model->loading(); });
    ASSERT_EQ(dialogs.shown().back().alert.message, "备份已删除");
    EXPECT_EQ(dialogs.shown().back().alert.informative, "这份备份已从云端删除。");
    ASSERT_TRUE(dialogs.answer(0));
  }
}

TEST_F(BackupModelTest, TheTwinAsksInItsOwnWordsAndNeedsAnAccount) {
  saveBackup("一");
  BackupsController twin(services(), sheetResolver());
  twin.viewDidAppear();
  pumpUntil([&] { return !twin.model().loading(); });
  answer(1);
  twin.model().deleteBackup(0);
  EXPECT_EQ(dialogs.shown().back().alert.informative, "如果你这么做，那么你就不能够再下载你的这条备份了。");

  BackupServices noAccount = services();
  noAccount.accountUsable = [] { return false; };
  BackupsController blocked(noAccount, sheetResolver());
  blocked.viewDidLoad();
  EXPECT_TRUE(blocked.blockShown());
  blocked.viewDidAppear();
  blocked.model().backup();
  blocked.model().deleteBackup(0);
  blocked.model().recover(0);
  EXPECT_FALSE(blocked.model().loading()) << "no list without an account";
  // The one alert is the delete prompt the first twin showed above.
  EXPECT_EQ(dialogs.shown().size(), 1u) << "and no prompt";
}

TEST_F(BackupModelTest, ABackupUploadsThenEmptiesTheListAndListsThreeSecondsLater) {
  auto model = makeModel();
  // This list is query number one; the counts below stay at 1 until the delayed refresh.
  list(*model);
  answer(0, "周一的备份");
  model->backup();
  ASSERT_EQ(dialogs.shown().size(), 1u);
  const AlertSpec& prompt = dialogs.shown()[0].alert;
  EXPECT_EQ(prompt.message, "现有配置将备份到云端 ");
  EXPECT_EQ(prompt.informative,
            "此备份仅登录你云端账户的设备可见，包括了码表、配置以及自定义编码等。\n在备份前，你可以给本次备份添加一个备注：");
  EXPECT_TRUE(prompt.hasTextField);
  EXPECT_EQ(prompt.fieldText, "");
  EXPECT_EQ(prompt.buttons, (QStringList{"确定", "取消"}));
  EXPECT_EQ(sheet.presented, 1);

  pumpUntil([&] { return sheet.dismissed == 1; });
  const auto texts = sheet.sink.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "正在收集配置数据..."), texts.end());
  EXPECT_EQ(texts.back(), "正在上传...");
  EXPECT_EQ(sheet.sink.state().value, 100) << "the bar followed the upload to its end";
  // The sheet is gone but no query has been sent: `loading` covers the whole wait, not just the
  // query.
  EXPECT_TRUE(model->loading());
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(observed().count("query"), 1u);

  // 2999 ms and then 1 ms make exactly kRefreshDelay, so a refresh that comes early or late fails
  // the test.
  queue.advance(milliseconds(2999));
  EXPECT_EQ(observed().count("query"), 1u) << "not before 3.0 s";
  queue.advance(milliseconds(1));
  pumpUntil([&] { return !model->loading(); });
  EXPECT_EQ(column(*model, "备注"), QStringList{"周一的备份"});
  EXPECT_THAT(commands(), IsEmpty()) << "a backup sends no command";
}

TEST_F(BackupModelTest, AFailedUploadIsWrittenOutAndTheSheetStillCloses) {
  // The list of silent programs cannot be read: a folder has its name.
  writeConfig({{"CodeTableName", "不使用主码表"}});
  std::filesystem::create_directories(paths.dataFolder() + "silence.plist");
  for (const BackupVariant& variant : {BackupVariant::pane(), BackupVariant::twin()}) {
    // Clears the dismissed count, or the second round's wait would end at once on the first
    // round's sheet.
    sheet.reset();
    auto model = makeModel(variant);
    answer(0, "坏");
    ::testing::internal::CaptureStdout();
    model->backup();
    pumpUntil([&] { return sheet.dismissed == 1; });
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (variant.logsUploadErrors) {
      EXPECT_THAT(out, ::testing::HasSubstr("assetUnavailable"));
    } else {
      EXPECT_EQ(out, "");
    }
    // And the user is told which file and why; trying again would not help.
    ASSERT_EQ(dialogs.openSheets(), 1);
    EXPECT_EQ(dialogs.shown().back().alert.message, "备份失败");
    EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(),
                ::testing::AllOf(::testing::HasSubstr("这次备份没有保存"), ::testing::HasSubstr("“silence.plist”无法读取：它是一个文件夹")));
    // The single button shows that "重试" is not offered for a file that cannot be read.
    EXPECT_EQ(dialogs.shown().back().alert.buttons, QStringList{"好"});
    // Closes the alert, so that the next round again finds exactly one open.
    dialogs.answer(0);
    queue.advance(milliseconds(3000));
    pumpUntil([&] { return !model->loading(); });
    EXPECT_EQ(model->rowCount(), 0) << "the backup was not saved";
  }
}

TEST_F(BackupModelTest, AModelThatIsGoneIsNotCalledButItsUploadFinishes) {
  auto model = makeModel();
  answer(0, "走了");
  model->backup();
  // Nothing is pumped between backup() and this, so whatever the upload posts to the queue runs
  // after the model is destroyed.
  model.reset();
  pumpUntil([&] { return sheet.dismissed == 1; });
  // Passes the refresh delay too, so a delayed list that still reached for the model would run
  // here.
  queue.advance(milliseconds(3000));
  queue.runPending();
  // Asks the database directly, as there is no model left to list with.
  auto listed = zanvo::testing::queryNow(database(), testing::backupsQuery());
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->records.size(), 1u);
}

}  // namespace
}  // namespace zanvo::setting
