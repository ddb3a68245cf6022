/*
 * Tests the pane through its public methods and scripted answers to its dialogs, then checks the
 * rows, the saved files and settings, and the commands posted on the bus. open() gives each pane a
 * window of its own, so a test can open a second pane to see what the first one really stored.
 * Imports and exports run on a worker, so a test has to call settle() before it looks at their
 * results.
 */
#include "ZanvoMac3Setting/editors/custom_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QProgressBar>
#include <QTableView>
#include <QUrl>
#include <filesystem>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/editors/phrase_progress_sheet.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "tables/tables_test_support.h"
#include "engine/database/ze_database.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/scoped_env.h"
#include "tables/vcard_contact_store.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Words;

const fs::path kContacts = fs::path(ZANVO_SOURCE_DIR) / "tables/testdata/contacts.vcf";

// Records when the progress sheet shows and hides.
class VisibilityLog : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) events.push_back("shown");
    if (event->type() == QEvent::Hide) events.push_back("hidden");
    // False passes the event on, so the sheet is watched without being changed.
    return false;
  }
  Words events;
};

class CustomControllerTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  // The clipboard outlives a single test, and addRow() takes its text as the phrase; left-over
  // text would stand where a test expects the placeholder.
  CustomControllerTest() { QGuiApplication::clipboard()->clear(); }

  // A new pane over a window of its own; the window owns it.
  CustomController* open() {
    windows.push_back(std::make_unique<QWidget>());
    windows.back()->show();
    auto* pane = new CustomController(context, windows.back().get());
    pane->progressSheet()->installEventFilter(&sheetLog);
    return pane;
  }
  // Lets the worker finish and the main thread take what it queued.
  static void settle(CustomController& pane) {
    while (pane.isBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The count can reach 0 during the loop's last pass; one more pass delivers what is still
    // queued.
    QCoreApplication::processEvents();
  }
  // A row added with "+" and filled in as a user does: code, then phrase.
  static void addFilledRow(CustomController& pane, const QString& code, const QString& phrase) {
    // The new row is the last one. With an empty clipboard the code alone leaves it a draft, and
    // the phrase then completes and stores it.
    pane.addRow();
    const int row = pane.model().rowCount() - 1;
    ASSERT_TRUE(pane.model().setData(pane.model().index(row, 0), code, Qt::EditRole));
    ASSERT_TRUE(pane.model().setData(pane.model().index(row, 1), phrase, Qt::EditRole));
  }
  Words rows(CustomController& pane) const {
    // An entry reads code|phrase, the reverse of a text file, where the phrase comes first.
    Words out;
    for (const auto& r : pane.model().codeTableList()) out.push_back(r.code + "|" + r.table);
    return out;
  }
  std::string file(const std::string& name, const std::string& bytes) {
    zanvo::testing::writeFile(dir.file(name), bytes);
    return dir.file(name);
  }
  static std::unique_ptr<QMimeData> drag(const std::vector<std::string>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data->setUrls(urls);
    return data;
  }

  VisibilityLog sheetLog;
  // Declared last and so destroyed first: the windows take their panes down while sheetLog and the
  // fixture's context, which the panes refer to, still exist.
  std::vector<std::unique_ptr<QWidget>> windows;
};

// A new row holds placeholders until the user fills it in; it is stored
// only then, so that a sheet closed unedited stores nothing.
TEST_F(CustomControllerTest, AnEmptyTableAndNewRows) {
  auto pane = open();
  EXPECT_EQ(pane->model().rowCount(), 0);
  EXPECT_FALSE(pane->tableView()->selectionModel()->hasSelection());
  EXPECT_TRUE(pane->textReplacementSwitch()->isChecked());

  // The clipboard is empty for this row and filled for the next, so only this one gets a
  // placeholder phrase.
  pane->addRow();
  QGuiApplication::clipboard()->setText(QStringLiteral("第一行\n第二行"));
  pane->addRow();
  EXPECT_THAT(rows(*pane), ElementsAre("这里写编码|这里写字", "这里写编码|第一行\n第二行"));
  EXPECT_THAT(pane->tableView()->selectionModel()->selectedRows().front().row(), 1);
  tables::CustomPhraseModel& model = pane->model();
  EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), "0.0");
  const int placeholder = tables::CustomPhraseModel::kPlaceholderRole;
  EXPECT_TRUE(model.data(model.index(0, 0), placeholder).toBool());
  EXPECT_TRUE(model.data(model.index(0, 1), placeholder).toBool());
  EXPECT_FALSE(model.data(model.index(1, 1), placeholder).toBool()) << "the clipboard's text is the user's";
  EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toString(), "") << "the editor starts empty";
  EXPECT_EQ(count("needsReloadDBLink"), 0u) << "placeholders are not stored";

  // Closed unedited: custom.db holds nothing.
  pane->close();
  // A new pane loads its rows from custom.db, so it would show a draft that had been stored by
  // mistake.
  EXPECT_EQ(open()->model().rowCount(), 0);

  // Filled in: the code alone keeps the row a draft; with the phrase too it
  // is stored. A pasted phrase needs only the code.
  pane = open();
  bus.clearPosted();
  QGuiApplication::clipboard()->clear();
  pane->addRow();
  ASSERT_TRUE(pane->model().setData(pane->model().index(0, 0), QStringLiteral("dz"), Qt::EditRole));
  EXPECT_EQ(count("needsReloadDBLink"), 0u);
  ASSERT_TRUE(pane->model().setData(pane->model().index(0, 1), QStringLiteral("地址"), Qt::EditRole));
  EXPECT_EQ(count("needsReloadDBLink"), 1u);
  EXPECT_FALSE(pane->model().isDraft(0));
  QGuiApplication::clipboard()->setText(QStringLiteral("第一行\n第二行"));
  pane->addRow();
  ASSERT_TRUE(pane->model().setData(pane->model().index(1, 0), QStringLiteral("hh"), Qt::EditRole));
  // The count runs on from the 1 above. It reaches 2 when the second row gets its code, because
  // the phrase had already come from the clipboard.
  EXPECT_EQ(count("needsReloadDBLink"), 2u);
  pane->addRow();  // left unfilled

  // Opened again, the pane lists the stored rows with the last one selected.
  auto again = open();
  EXPECT_THAT(rows(*again), ElementsAre("dz|地址", "hh|第一行\n第二行"));
  EXPECT_EQ(again->tableView()->selectionModel()->selectedRows().front().row(), 1);
}

TEST_F(CustomControllerTest, DeletingTheSelectedRows) {
  auto pane = open();
  for (int i = 0; i < 5; ++i) addFilledRow(*pane, QString::number(i), QStringLiteral("词"));
  pane->addRow();  // a draft stays in the list when other rows go
  QItemSelectionModel* selection = pane->tableView()->selectionModel();
  // addRow() selects the row it makes, so without this the draft would be deleted along with the
  // chosen rows.
  selection->clearSelection();
  for (int row : {0, 2, 4}) {
    selection->select(pane->model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  bus.clearPosted();
  pane->deleteRow();
  // Rows 0, 2 and 4 go, which leaves the codes 1 and 3 and moves the draft from row 5 to row 2,
  // the row selected next.
  EXPECT_THAT(rows(*pane), ElementsAre("1|词", "3|词", "这里写编码|这里写字"));
  // A single run of commands for three rows shows that they are deleted as one batch.
  EXPECT_EQ(commands(), (Words{"okToUse", "closeDatabase", "okToUse", "needsReloadDBLink"}));
  selection->select(pane->model().index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  pane->deleteRow();
  EXPECT_THAT(rows(*pane), ElementsAre("1|词", "3|词"));
}

TEST_F(CustomControllerTest, TheSwitchSavesOnce) {
  auto pane = open();
  EXPECT_TRUE(pane->textReplacementSwitch()->isChecked());
  EXPECT_EQ(count("configNeedsReload"), 0u) << "showing the switch stores nothing";
  bus.clearPosted();
  pane->textReplacementSwitch()->click();
  EXPECT_EQ(commands(), (Words{"configNeedsReload"}));
  // The stored key has the opposite sense of the switch: the first click turns the switch off and
  // saves true, the second turns it on and saves false.
  EXPECT_EQ(saved().at("StopTextReplacement"), PlistValue(true));
  pane->textReplacementSwitch()->click();
  EXPECT_EQ(saved().at("StopTextReplacement"), PlistValue(false));
  // A screen reader's Toggle, which clicks nothing.
  bus.clearPosted();
  pane->textReplacementSwitch()->toggle();
  EXPECT_EQ(commands(), (Words{"configNeedsReload"}));
  EXPECT_EQ(saved().at("StopTextReplacement"), PlistValue(true));
}

TEST_F(CustomControllerTest, TheImportChooserAndATextFile) {
  auto pane = open();
  pane->input();
  ASSERT_EQ(dialogs.openSheets(), 1);
  const AlertSpec& chooser = dialogs.shown().back().alert;
  EXPECT_EQ(chooser.message, "选择导入项");
  EXPECT_EQ(chooser.informative, QString::fromUtf8(tables::ContactsManager::kNoAccessText.data()));
  EXPECT_EQ(chooser.buttons, (QStringList{"编码表", "联系人", "取消"}));

  // A line holds phrase, code and an optional weight, separated by tabs; the second line has no
  // weight and is taken all the same.
  const std::string path = file("phrases.txt", "你好\tnh\t5\n再见\tzj\n");
  dialogs.answer(0);
  ASSERT_EQ(dialogs.openPathChoosers(), 1);
  EXPECT_EQ(dialogs.pathChooserSuffixes().back(), QStringList{"txt"});
  dialogs.answerPathChooser(QString::fromStdString(path));
  settle(*pane);
  EXPECT_THAT(sheetLog.events, ElementsAre("shown", "hidden")) << "\"progress1\" shows and goes";
  EXPECT_FALSE(pane->progressSheet()->isVisible());
  EXPECT_THAT(rows(*pane), ElementsAre("nh|你好", "zj|再见"));

  // A bad line: the format alert, nothing stored.
  const std::string bad = file("bad.txt", "甲\ta\n乙\tb\n丙\n");
  pane->input();
  dialogs.answer(0);
  dialogs.answerPathChooser(QString::fromStdString(bad));
  settle(*pane);
  // Lines count from 1, and the third has a phrase but no code. The two good lines before it are
  // not kept either, so the list stays at the 2 rows of the first import.
  EXPECT_EQ(dialogs.messages().back(), "第 3 行格式不对：丙");
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(),
              AllOf(HasSubstr("短语、Tab、编码"), HasSubstr("权重"), Not(HasSubstr("\\t")), Not(HasSubstr("位置"))));
  EXPECT_EQ(dialogs.shown().back().alert.buttons, QStringList{"好"});
  EXPECT_EQ(pane->model().rowCount(), 2);
}

TEST_F(CustomControllerTest, Drops) {
  auto pane = open();
  const std::string plist = dir.file("Text Substitutions.plist");
  getPlistTool()->writePlist(plist, PlistValue(PlistArray{PlistValue(PlistDict{{"shortcut", "omw"}, {"phrase", "On my way!"}})}));
  const std::string text = file("plain.txt", "你好\tnh\n");
  EXPECT_FALSE(CustomController::validateDrop(drag({plist, text}).get())) << "two files are refused";
  // validateDrop() refuses the pair for its number of files but lets the single text file through.
  // Only the import itself finds that it holds no replacement list, and the table stays empty.
  EXPECT_TRUE(CustomController::validateDrop(drag({text}).get()));
  pane->acceptDrop(drag({text}).get());
  settle(*pane);
  EXPECT_EQ(pane->model().rowCount(), 0) << "a plain text file is no text-replacement list";
  pane->acceptDrop(drag({plist}).get());
  settle(*pane);
  EXPECT_THAT(rows(*pane), ElementsAre("omw|On my way!"));
}

TEST_F(CustomControllerTest, ContactsChooseTheirFileFirst) {
  auto pane = open();
  addFilledRow(*pane, QStringLiteral("dz"), QStringLiteral("地址"));
  pane->input();
  dialogs.answer(1);
  ASSERT_EQ(dialogs.openPathChoosers(), 1) << "no vCard yet: its chooser";
  EXPECT_EQ(dialogs.pathChooserSuffixes().back(), QStringList{"vcf"});
  // This one answer both saves the path and starts the import, with no second visit to the import
  // chooser.
  dialogs.answerPathChooser(QString::fromStdString(kContacts.string()));
  settle(*pane);
  EXPECT_TRUE(pane->contacts().granted());
  EXPECT_EQ(tables::VCardContactStore::fromSettings(userDefaults).path(), kContacts.string());
  // The row added by hand and six from the contacts file.
  EXPECT_EQ(pane->model().rowCount(), 7);

  // Once chosen, the chooser says so and a second import replaces the rows.
  auto again = open();
  again->input();
  EXPECT_EQ(dialogs.shown().back().alert.informative,
            QString::fromUtf8(tables::ContactsManager::kGrantedText.data()));
  dialogs.answer(1);
  EXPECT_EQ(dialogs.openPathChoosers(), 0);
  settle(*again);
  // The second import replaces the contact rows of the first and keeps the row added by hand: 7
  // again, not 1 + 6 + 6 = 13.
  EXPECT_EQ(again->model().rowCount(), 7);
  EXPECT_EQ(again->model().codeTableList().front().code, "dz");
}

TEST_F(CustomControllerTest, Export) {
  auto pane = open();
  addFilledRow(*pane, QStringLiteral("dz"), QStringLiteral("地址"));
  // Column 2 is the weight. The export writes -2.7 as -2, cut off towards zero; rounding or
  // flooring would give -3.
  pane->model().editCell(0, 2, "-2.7");
  pane->addRow();  // a draft is no phrase: it is not exported
  pane->output();
  ASSERT_EQ(dialogs.openPathChoosers(), 1);
  const std::string out = dir.file("out.txt");
  // Over a file anyone could read: the user's phrases are the user's alone,
  // as the user dictionary's export is.
  zanvo::testing::writeFile(out, "old");
  std::filesystem::permissions(out, std::filesystem::perms(0644));
  dialogs.answerPathChooser(QString::fromStdString(out));
  settle(*pane);
  EXPECT_EQ(zanvo::testing::readFile(out), "地址\tdz\t-2\n");
  EXPECT_EQ(dialogs.messages().back(), "导出成功！");
  EXPECT_EQ(dialogs.shown().back().alert.informative.toStdString(), "已存为“" + out + "”。") << "it says where";
  // The exported file ends up readable and writable by its owner alone, although the file it was
  // written over had 0644.
  EXPECT_EQ(std::filesystem::status(out).permissions(), std::filesystem::perms(0600));
}

TEST_F(CustomControllerTest, TheEngineFindsAPhraseAddedInThePane) {
  // Set before the engine is built, so that engine and pane work with the same data folder.
  zanvo::testing::ScopedEnv dataHome("XDG_DATA_HOME", paths.dataHome);
  tables::testing::EngineLinks engine(bus);
  auto pane = open();
  // The engine opens its link before the phrase exists, so the lookup at the end also shows that
  // the change reaches an engine already running.
  engine.database.needsReloadDBLink(engine.config);
  QGuiApplication::clipboard()->setText(QStringLiteral("赞沃输入法"));
  pane->addRow();
  // The phrase came from the clipboard, so the code completes the row, and it is stored at this
  // moment.
  ASSERT_TRUE(pane->model().setData(pane->model().index(0, 0), QStringLiteral("zwsr"), Qt::EditRole));
  const CodeTableList found = engine.database.getCustomCodeTableOrderedByWeight("zwsr");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->table, "赞沃输入法");
}

}  // namespace
}  // namespace zanvo::setting
