/*
 * Drives the sheet through its own buttons and check boxes and compares the table, written out as
 * strings, with the files in the "Extended" folder and the rows of extended.db. Files and imported
 * lists are mostly set up before open(), because the constructor reads them. A job's end is posted
 * to the main thread, so a test that starts one must run the event loop through waitForTheJob()
 * before looking at the result. Where the posted commands are compared, the bus is cleared first
 * so that only the step under test counts.
 */
#include "ZanvoMac3Setting/editors/extended_view_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/testing/event_loop.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "engine/testing/sqlite_fixture.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Words = std::vector<std::string>;

// One word per line, a tab, then its syllables joined by apostrophes. Two lines, hence the "2 条"
// expected after an import.
const char* const kTwoWords = "你好\tni'hao\n世界\tshi'jie\n";

// Sheets are children of `window`, which owns them; `sheet` only points at the latest one. As a
// member, `window` is destroyed before the SettingFixture base, so a sheet never outlives the
// fixture state it refers to.
class ExtendedViewControllerTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  ExtendedViewControllerTest() {
    // Must come before a sheet is opened: the constructor asks the registry for its progress
    // sheet.
    registerBuiltInSheets(editors);
    fs::create_directories(folder());
    window.resize(800, 600);
    window.show();
  }

  fs::path folder() const { return documentFolder() / "Extended"; }
  void writeList(const std::string& name, std::string_view text) const {
    zanvo::testing::writeFile(folder() / name, text);
  }
  // Imports "<name>.txt" as the settings program would, without the pane.
  void importBefore(const std::string& name) {
    // A manager of its own, used without a job or thread. The check right after importList()
    // relies on the callback having run by the time the call returns.
    tables::ExtendedDatabaseManager manager(config, config.sender(), main);
    tables::SilentProgress progress;
    bool ok = false;
    manager.importList(name, progress, [&](bool success) { ok = success; });
    ASSERT_TRUE(ok) << name;
  }
  // Reads the database file directly instead of asking the manager, so it shows what was really
  // stored.
  Words catalogue() const {
    Words out;
    for (const auto& r : zanvo::testing::queryRows(dataFile("extended.db"), "SELECT CellName FROM CellsInfo")) {
      out.push_back(r[0]);
    }
    return out;
  }

  // The rows are loaded during construction; a file written after this call stays unseen until a
  // reload.
  ExtendedViewController* open() {
    sheet = new ExtendedViewController(context, &window);
    sheet->show();
    return sheet;
  }
  // Each row as "on|off name|count".
  Words rows() const {
    Words out;
    QTableWidget* table = sheet->tableView();
    for (int row = 0; row < table->rowCount(); ++row) {
      ExtendedTableViewCell* cell = sheet->nameCell(row);
      out.push_back(std::string(cell->checkBox->isChecked() ? "on " : "off ") + cell->nameLabel->text().toStdString() +
                    "|" + table->item(row, 1)->text().toStdString());
    }
    return out;
  }
  // Takes the name without ".txt". The -1 for an unknown name makes nameCell() return null, so
  // callers that use the cell at once must name a row that is there.
  int rowOf(const std::string& name) const {
    for (int row = 0; row < sheet->tableView()->rowCount(); ++row) {
      if (sheet->nameCell(row)->nameLabel->text().toStdString() == name) return row;
    }
    return -1;
  }
  // Until the job has ended and the progress sheet shows its last state.
  void waitForTheJob() {
    // The count drops when the posted finish runs, but progress updates may still be queued then.
    // The second pass also delivers what the first one posts.
    ASSERT_TRUE(testing::runLoopUntil([&] { return !sheet->isWorking(); }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

  QWidget window;
  ExtendedViewController* sheet = nullptr;
};

// ExtendedDict is left at the fixture's setting, off. Both an imported list and a loose file
// exist, so the empty table comes from the switch and not from a lack of lists.
TEST_F(ExtendedViewControllerTest, NothingShowsWhileExtendedDictIsOff) {
  writeList("b.txt", kTwoWords);
  importBefore("b");
  writeList("a.txt", kTwoWords);
  open();
  EXPECT_EQ(sheet->tableView()->rowCount(), 0);
  // Files can still be added.
  zanvo::testing::ScratchDir elsewhere;
  zanvo::testing::writeFile(elsewhere.path() / "new.txt", kTwoWords);
  sheet->plusButton()->click();
  ASSERT_TRUE(dialogs.answerFileChooser(QStringList{QString::fromStdString(elsewhere.file("new.txt"))}));
  EXPECT_TRUE(fs::exists(folder() / "new.txt"));
  EXPECT_EQ(sheet->tableView()->rowCount(), 0);
}

// "b" comes first because it is imported, although "a" sorts before it; the files follow in name
// order. A file called just ".txt" counts as a list with an empty name, while "notes.md" is left
// out.
TEST_F(ExtendedViewControllerTest, ImportedListsFirstThenFiles) {
  config.setExtendedDict(true);
  writeList("b.txt", kTwoWords);
  importBefore("b");
  writeList("c.txt", kTwoWords);
  writeList("a.txt", kTwoWords);
  writeList("notes.md", "not a list");
  writeList(".txt", kTwoWords);
  // Drops the commands posted by importBefore(), so that only those from opening the sheet are
  // compared.
  bus.clearPosted();
  open();
  EXPECT_THAT(rows(), ElementsAre("on b|2 条", "off |-- 条", "off a|-- 条", "off c|-- 条"));
  // Two equal groups of four, one for each time the database is opened for work.
  EXPECT_EQ(commands(), (Words{"okToUse", "closeDatabase", "okToUse", "needsReloadDBLink", "okToUse", "closeDatabase",
                               "okToUse", "needsReloadDBLink"}))
      << "the manager's schema check, then the catalogue read";
  QTableWidget* table = sheet->tableView();
  EXPECT_EQ(table->rowHeight(0), ExtendedViewController::kRowHeight);
  EXPECT_EQ(table->rowHeight(3), ExtendedViewController::kRowHeight);
  EXPECT_EQ(table->horizontalHeaderItem(0)->data(Qt::UserRole).toString(), "extendedName");
  EXPECT_EQ(table->horizontalHeaderItem(1)->data(Qt::UserRole).toString(), "rowCount");

  // The function pane opens the same sheet by its identifier.
  QDialog* presented = editors.present(kSheetExtended, context, &window);
  ASSERT_NE(qobject_cast<ExtendedViewController*>(presented), nullptr);
  EXPECT_TRUE(presented->isVisible());
  presented->close();
}

// Needs a case-sensitive file system: elsewhere "z.txt" and "z.TXT" would be one file, and "x.TXT"
// would still be found after the renaming. "TXTy.TXT" has the letters in its stem too, which shows
// that only the ending is touched. "z" gets a single row, as the file left with the upper-case
// ending is not listed.
TEST_F(ExtendedViewControllerTest, UpperCaseExtensionsBecomeLowerCase) {
  config.setExtendedDict(true);
  writeList("x.TXT", kTwoWords);
  writeList("TXTy.TXT", kTwoWords);
  writeList("z.txt", "mine");
  writeList("z.TXT", "theirs");
  open();
  EXPECT_TRUE(fs::exists(folder() / "x.txt"));
  EXPECT_FALSE(fs::exists(folder() / "x.TXT"));
  EXPECT_TRUE(fs::exists(folder() / "TXTy.txt")) << "only the extension changes";
  EXPECT_EQ(zanvo::testing::readFile(folder() / "z.txt"), "mine") << "an existing .txt is never replaced";
  EXPECT_EQ(zanvo::testing::readFile(folder() / "z.TXT"), "theirs");
  EXPECT_THAT(rows(), ElementsAre("off TXTy|-- 条", "off x|-- 条", "off z|-- 条"));
}

TEST_F(ExtendedViewControllerTest, CheckingAFileImportsIt) {
  config.setExtendedDict(true);
  writeList("a.txt", kTwoWords);
  // A line without a tab and syllables, so its import fails.
  writeList("bad.txt", "一行\n");
  open();
  ASSERT_THAT(rows(), ElementsAre("off a|-- 条", "off bad|-- 条"));
  sheet->nameCell(rowOf("a"))->checkBox->click();
  // Holds however fast the job is: the count went up inside click(), and the finish that lowers it
  // waits for the event loop.
  EXPECT_TRUE(sheet->isWorking());
  EXPECT_TRUE(sheet->progressSheet()->isVisible());
  waitForTheJob();
  EXPECT_THAT(rows(), ElementsAre("on a|2 条", "off bad|-- 条"));
  EXPECT_FALSE(sheet->progressSheet()->isVisible());
  // The text can still be read after the sheet is hidden, because dismissing does not reset it.
  EXPECT_EQ(sheet->progressSheet()->text()->text(), "完成！");

  // A failed import leaves its message with Done enabled, and the rows.
  sheet->nameCell(rowOf("bad"))->checkBox->click();
  waitForTheJob();
  EXPECT_TRUE(sheet->progressSheet()->isVisible());
  EXPECT_TRUE(sheet->progressSheet()->doneButton()->isEnabled());
  EXPECT_EQ(sheet->progressSheet()->text()->text(), "请确定编码为 UTF-8 不要有 BOM!");
  // The click itself set the box, and a failed import does not reload. The count still reads "--
  // 条", as nothing was imported.
  EXPECT_THAT(rows(), ElementsAre("on a|2 条", "on bad|-- 条")) << "the box stays set until the next reload";
  sheet->progressSheet()->doneButton()->click();
  EXPECT_FALSE(sheet->progressSheet()->isVisible());
  // The reload builds the cells anew from the model, which clears the box.
  sheet->reloadLists();
  EXPECT_THAT(rows(), ElementsAre("on a|2 条", "off bad|-- 条"));
}

// Once taken out, "b" loses its place at the top and is listed among the files after "a", now with
// "-- 条" for its count.
TEST_F(ExtendedViewControllerTest, ClearingABoxKeepsTheFile) {
  config.setExtendedDict(true);
  writeList("b.txt", kTwoWords);
  writeList("a.txt", kTwoWords);
  importBefore("b");
  open();
  ASSERT_THAT(rows(), ElementsAre("on b|2 条", "off a|-- 条"));
  bus.clearPosted();
  sheet->nameCell(0)->checkBox->click();
  EXPECT_TRUE(sheet->progressSheet()->isVisible());
  waitForTheJob();
  // A deletion reports no progress, so the text set by runJob is still the last one.
  EXPECT_EQ(sheet->progressSheet()->text()->text(), "处理中...");
  EXPECT_FALSE(sheet->progressSheet()->isVisible());
  EXPECT_THAT(rows(), ElementsAre("off a|-- 条", "off b|-- 条"));
  EXPECT_TRUE(fs::exists(folder() / "b.txt"));
  EXPECT_THAT(catalogue(), IsEmpty());
  // Again two groups of four: deleting the list opens the database once, reading the catalogue
  // once more.
  EXPECT_EQ(commands(), (Words{"okToUse", "closeDatabase", "okToUse", "needsReloadDBLink", "okToUse", "closeDatabase",
                               "okToUse", "needsReloadDBLink"}))
      << "the deletion, then the reload's catalogue read";
}

// Covers the three ways through removeSelected(): no selection, an imported list and a plain file.
// The catalogue is checked as well as the rows, since a row could vanish with its words still
// stored.
TEST_F(ExtendedViewControllerTest, MinusRemovesTheListAndItsFile) {
  config.setExtendedDict(true);
  writeList("b.txt", kTwoWords);
  writeList("a.txt", kTwoWords);
  writeList("c.txt", kTwoWords);
  importBefore("b");
  open();
  sheet->minusButton()->click();  // nothing selected: nothing happens
  EXPECT_THAT(rows(), ElementsAre("on b|2 条", "off a|-- 条", "off c|-- 条"));

  sheet->tableView()->selectRow(0);
  sheet->minusButton()->click();
  waitForTheJob();
  EXPECT_THAT(rows(), ElementsAre("off a|-- 条", "off c|-- 条"));
  EXPECT_FALSE(fs::exists(folder() / "b.txt"));
  EXPECT_THAT(catalogue(), IsEmpty());

  // On a file row only the file goes, at once and without the sheet.
  bus.clearPosted();
  sheet->tableView()->selectRow(rowOf("c"));
  sheet->minusButton()->click();
  // No job was started, so the rows can be compared without waiting.
  EXPECT_FALSE(sheet->isWorking());
  EXPECT_THAT(rows(), ElementsAre("off a|-- 条"));
  EXPECT_FALSE(fs::exists(folder() / "c.txt"));
  // Only one group of four this time: removing a file does not touch the database, and just the
  // reload reads it.
  EXPECT_EQ(commands(), (Words{"okToUse", "closeDatabase", "okToUse", "needsReloadDBLink"})) << "the reload";
}

TEST_F(ExtendedViewControllerTest, AddingFiles) {
  config.setExtendedDict(true);
  // Differs from kTwoWords, so the later comparison proves that the file was replaced.
  writeList("b.txt", "旧\tjiu'de\n");
  open();
  // Serves as a marker: as long as "later" is missing from the rows, no reload has taken place.
  writeList("later.txt", kTwoWords);  // not shown until a reload

  // A cancelled chooser does nothing, not even a reload.
  sheet->plusButton()->click();
  ASSERT_EQ(dialogs.openFileChoosers(), 1);
  EXPECT_EQ(dialogs.fileChooserStarts().back().second, QStringList{"*.txt"});
  ASSERT_TRUE(dialogs.answerFileChooser(std::nullopt));
  EXPECT_THAT(rows(), ElementsAre("off b|-- 条"));

  // Chosen files are copied in under their own names; a file of that name
  // is replaced. Names that are not plain ".txt" names are refused.
  zanvo::testing::ScratchDir elsewhere;
  // The \x01 escape ends before the "n", which is no hex digit, so that name holds a control
  // character and is refused. "table.csv" is refused for its ending, and "new.TXT" is accepted and
  // stored as "new.txt".
  for (const char* name : {"b.txt", "new.TXT", "table.csv", "bad\x01name.txt"}) {
    zanvo::testing::writeFile(elsewhere.path() / name, kTwoWords);
  }
  QStringList chosen;
  for (const char* name : {"b.txt", "new.TXT", "table.csv", "bad\x01name.txt"}) {
    chosen << QString::fromStdString(elsewhere.file(name));
  }
  sheet->plusButton()->click();
  ASSERT_TRUE(dialogs.answerFileChooser(chosen));
  EXPECT_EQ(zanvo::testing::readFile(folder() / "b.txt"), kTwoWords);
  EXPECT_TRUE(fs::exists(folder() / "new.txt"));
  EXPECT_FALSE(fs::exists(folder() / "table.csv"));
  // "later" shows up now because adding files reloads, even though two of the four were refused.
  EXPECT_THAT(rows(), ElementsAre("off b|-- 条", "off later|-- 条", "off new|-- 条"));
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].alert.message, "以下文件未能加入扩展词库目录");
  EXPECT_TRUE(dialogs.shown()[0].alert.informative.contains("table.csv"));
  // Looks only for the part after the control character, so the test does not depend on how that
  // character is shown.
  EXPECT_TRUE(dialogs.shown()[0].alert.informative.contains("name.txt"));

  // An OK with no file still reloads.
  writeList("last.txt", kTwoWords);
  sheet->plusButton()->click();
  // An empty list, unlike the std::nullopt of a cancelled chooser, gets as far as the reload,
  // which brings in "last".
  ASSERT_TRUE(dialogs.answerFileChooser(QStringList{}));
  EXPECT_THAT(rows(), ElementsAre("off b|-- 条", "off last|-- 条", "off later|-- 条", "off new|-- 条"));
}

// The new file holds one word, but the row still counts 2, since the count comes from the imported
// words and not from the file. The file gets no row of its own beside the imported list.
TEST_F(ExtendedViewControllerTest, AddingAFileOfAnImportedList) {
  config.setExtendedDict(true);
  writeList("b.txt", kTwoWords);
  importBefore("b");
  open();
  zanvo::testing::ScratchDir elsewhere;
  zanvo::testing::writeFile(elsewhere.path() / "b.txt", "新的\txin'de\n");
  sheet->plusButton()->click();
  ASSERT_TRUE(dialogs.answerFileChooser(QStringList{QString::fromStdString(elsewhere.file("b.txt"))}));
  EXPECT_EQ(zanvo::testing::readFile(folder() / "b.txt"), "新的\txin'de\n");
  EXPECT_THAT(rows(), ElementsAre("on b|2 条")) << "the imported words stay until imported again";
}

// ExtendedDict is off here as well; the help bubble does not depend on any list being shown.
TEST_F(ExtendedViewControllerTest, HelpAndClosing) {
  open();
  sheet->helpButton()->click();
  EXPECT_TRUE(sheet->popOver().isVisible());
  EXPECT_EQ(sheet->popOver().text(),
            "在此页面选中点击名称左侧勾选以导入或取消扩展词库表。\n点击加号（+）导入一个 txt "
            "文本词库表到扩展词库目录中；\n点击减号（-）取消导入并删除对应词库表文件。");
}

// While a job runs the sheet stays; it goes once the job has ended.
TEST_F(ExtendedViewControllerTest, TheSheetStaysWhileAJobRuns) {
  config.setExtendedDict(true);
  writeList("b.txt", kTwoWords);
  importBefore("b");
  std::function<void()> held;
  // The injected dispatcher only keeps the job, so it stays pending for as long as the test wants.
  // It captures `held` by reference, so `held` has to be declared before the sheet uses it.
  sheet = new ExtendedViewController(context, &window, [&](std::function<void()> job) { held = std::move(job); });
  sheet->show();
  sheet->nameCell(0)->checkBox->click();
  ASSERT_TRUE(held);
  sheet->reject();
  EXPECT_TRUE(sheet->isVisible());
  // Runs the job on the test's own thread. Its finish is posted all the same, so the wait below is
  // still needed.
  held();
  waitForTheJob();
  EXPECT_THAT(catalogue(), IsEmpty());
  // The same call that was ignored above now closes the sheet, as the count is back to 0.
  sheet->reject();
  EXPECT_FALSE(sheet->isVisible());
}

}  // namespace
}  // namespace zanvo::setting
