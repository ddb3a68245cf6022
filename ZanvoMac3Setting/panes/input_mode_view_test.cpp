/*
 * Runs the real pane and model against the fixture's configuration, dialogs and queue. Fades are
 * tested in simulated time: the queue moves only when a test advances it, so 600 ms covers a
 * complete switch. Imports on a thread of their own and folder changes arrive through the real
 * event loop instead, and those tests wait with runLoopUntil. Each pane is given to a local
 * QWidget window, which deletes it at the end unless the test does so first.
 */
#include "ZanvoMac3Setting/panes/input_mode_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/testing/event_loop.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "tables/code_table_importer.h"
#include "tables/qt_main_thread.h"
#include "tables/tables_test_support.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using ::testing::ElementsAre;

class InputModeViewTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  // Registered before any test body runs, because the pane's sheets are opened through editors.
  InputModeViewTest() { registerBuiltInSheets(editors); }
};

TEST_F(InputModeViewTest, BoxesOfEachMode) {
  testing::TemplatesOnly resources;
  QWidget window;
  auto* pane = new InputModeView(context);
  pane->setParent(&window);
  window.show();
  // Reads the titles of the visible boxes afresh on each call. Only direct children are searched,
  // so a group box nested deeper would not count. The result is in child order, not screen order:
  // the test checks which boxes are visible, not where they are.
  auto shownBoxes = [&] {
    std::vector<std::string> out;
    for (QGroupBox* box : pane->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
      if (box->isVisible()) out.push_back(box->title().toStdString());
    }
    return out;
  };
  EXPECT_THAT(shownBoxes(), ElementsAre("输入模式", "全拼设置"));
  config.setSuperSP(true);  // no offer
  pane->model().inputModeIndex.set(3);
  // One millisecond short of the fade-out the old boxes must still be there. The next single
  // millisecond completes the 300 and triggers the exchange.
  queue.advance(milliseconds(299));
  EXPECT_THAT(shownBoxes(), ElementsAre("输入模式", "全拼设置")) << "fading out for 0.3 s";
  queue.advance(milliseconds(1));
  EXPECT_THAT(shownBoxes(), ::testing::UnorderedElementsAre("输入模式", "专家模式", "全拼设置", "码表设置"));
  // Lets the fade-in finish, so the next change starts from a settled pane.
  queue.advance(milliseconds(300));
  // In expert mode the pinyin box follows expertQuanpinMode.
  pane->model().expertQuanpinMode.set(false);
  // Two fades of 300 ms each: the first ends with the new boxes shown, the second brings them to
  // full opacity.
  queue.advance(milliseconds(600));
  EXPECT_THAT(shownBoxes(), ::testing::UnorderedElementsAre("输入模式", "专家模式", "双拼设置", "码表设置"));
  pane->model().inputModeIndex.set(2);
  queue.advance(milliseconds(600));
  EXPECT_THAT(shownBoxes(), ElementsAre("输入模式", "码表设置"));
}

// 双拼 checked as a screen reader does (its Toggle, no click) switches the
// mode and asks its question once, as a click does. The program's own
// showing of a setting (a pane made anew, a change the input method made)
// asks and stores nothing.
TEST_F(InputModeViewTest, AToggledModeSwitchesAndAsksAsAClickDoes) {
  testing::TemplatesOnly resources;
  config.setSuperSP(true);
  QWidget window;
  // Looks the button up on every call, because the pane is deleted and rebuilt halfway through and
  // a kept pointer would dangle. The text has to match exactly, which keeps 双拼 apart from 双拼 + 码表.
  // The result is null if nothing matches, hence the ASSERT_NE before first use.
  auto control = [&](const char* title) -> QAbstractButton* {
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
      if (b->text() == QString::fromUtf8(title)) return b;
    }
    return nullptr;
  };
  auto* pane = new InputModeView(context);
  pane->setParent(&window);
  window.show();
  ASSERT_NE(control("双拼"), nullptr);
  ASSERT_TRUE(control("全拼")->isChecked());
  // toggle() emits toggled but not clicked, so a handler attached only to clicked would miss this
  // change.
  control("双拼")->toggle();
  EXPECT_TRUE(control("双拼")->isChecked());
  EXPECT_FALSE(config.quanPin());
  EXPECT_EQ(saved().at("QuanPin"), PlistValue(false));
  // An assertion rather than an expectation, since the answer below needs an open sheet.
  ASSERT_EQ(dialogs.openSheets(), 1);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("关闭超级简拼?")});
  dialogs.answer(0);

  // Forgets the question already asked, so the count of zero at the end speaks only for the second
  // pane.
  dialogs.clear();
  delete pane;
  // The mode switch above started a fade, and the queue has not moved since. Advancing it now runs
  // that callback after its pane is gone, which it has to survive.
  queue.advance(milliseconds(1000));
  pane = new InputModeView(context);
  pane->setParent(&window);
  pane->show();
  ASSERT_NE(control("整句输入"), nullptr);
  EXPECT_TRUE(control("双拼")->isChecked());
  EXPECT_TRUE(control("整句输入")->isChecked());
  bus.clearPosted();
  // The value is changed in the configuration and not through a control. announceEvery then makes
  // the bound controls read it again, as after a change from elsewhere.
  config.setFullPhrase(false);
  BindableBase::announceEvery();
  queue.advance(milliseconds(1000));
  EXPECT_FALSE(control("整句输入")->isChecked());
  EXPECT_EQ(dialogs.shown().size(), 0u);
  // Showing a value must not post anything: a command here would mean that the refresh was treated
  // as a choice by the user.
  EXPECT_TRUE(commands().empty());
}

// The expert mode's 全拼 + 码表 / 双拼 + 码表 is one choice of two: a screen
// reader reads two radio buttons, and checking one (a click or its Toggle)
// unchecks the other and switches the pinyin box.
TEST_F(InputModeViewTest, TheExpertPairIsOneChoiceOfTwo) {
  testing::TemplatesOnly resources;
  // Fixes the starting side of the pair, so that 全拼 + 码表 is the checked button when expert mode
  // opens.
  config.setQuanPin(true);
  QWidget window;
  auto* pane = new InputModeView(context);
  pane->setParent(&window);
  window.show();
  pane->model().inputModeIndex.set(InputModeModel::expert);
  queue.advance(milliseconds(600));
  QRadioButton* quanpin = nullptr;
  QRadioButton* shuangpin = nullptr;
  for (QRadioButton* b : pane->findChildren<QRadioButton*>()) {
    if (b->text() == QStringLiteral("全拼 + 码表")) quanpin = b;
    if (b->text() == QStringLiteral("双拼 + 码表")) shuangpin = b;
  }
  ASSERT_TRUE(quanpin && shuangpin);
  // The role is asked of Qt's accessibility interface, which is what a screen reader gets, and not
  // inferred from the widget class.
  for (QRadioButton* b : {quanpin, shuangpin}) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::RadioButton) << b->text().toStdString();
  }
  ASSERT_TRUE(quanpin->isChecked());
  ASSERT_FALSE(shuangpin->isChecked());

  // Changes the pair without a click. The clicks further down cover the other route, and both have
  // to end in the same stored setting.
  shuangpin->toggle();
  EXPECT_TRUE(shuangpin->isChecked());
  EXPECT_FALSE(quanpin->isChecked());
  EXPECT_FALSE(config.quanPin());
  shuangpin->click();  // the checked one stays the choice
  EXPECT_TRUE(shuangpin->isChecked());
  EXPECT_FALSE(config.quanPin());
  quanpin->click();
  EXPECT_FALSE(shuangpin->isChecked());
  EXPECT_TRUE(config.quanPin());
  EXPECT_EQ(saved().at("QuanPin"), PlistValue(true));
}

// The shipped Wubi table, chosen in the pane's code-table menu, imports
// under the progress sheet on a thread of its own; the input method then
// finds its words.
TEST_F(InputModeViewTest, WubiImportsUnderTheSheet) {
  tables::QtMainThread mainThread;
  LittleCommonOperations threaded(config, config.sender(), mainThread, queue);
  // The same parts as the fixture's context, except for the operations object, which here works
  // with a real main thread. It is declared before the window, so the pane is destroyed while the
  // context it refers to still exists.
  SettingContext live{config, dialogs, workspace, queue, editors, threaded, userDefaults, appearance};
  config.setSuperSP(false);
  userDefaults.setValue("CloseSuperSPMark", true);

  QWidget window;
  window.resize(800, 600);
  auto* pane = new InputModeView(live);
  pane->setParent(&window);
  window.show();
  pane->model().inputModeIndex.set(InputModeModel::mabiao);
  queue.advance(milliseconds(600));

  // findChild returns the first combo box it meets. This relies on the table menu being built
  // before the commit and wildcard menus of the same box.
  auto* tables = pane->mabiaoBox()->findChild<QComboBox*>();
  ASSERT_NE(tables, nullptr);
  const int index = tables->findText("经典版 86 五笔");
  ASSERT_GE(index, 0) << "the built-in table was copied into the document folder";
  bus.clearPosted();
  // setCurrentIndex does not emit activated, which QComboBox reserves for a choice by the user.
  // The signal is therefore sent by hand to make this count as one.
  tables->setCurrentIndex(index);
  emit tables->activated(index);

  PbarController* sheet = pane->pbar();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->parentWidget(), &window) << "the sheet belongs to the window";
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  bool sawProgress = false;
  // The condition is evaluated repeatedly while events are processed, and the wait ends when the
  // configuration reports version 1. If it never does, the failure message carries the text the
  // sheet showed last.
  ASSERT_TRUE(testing::runLoopUntil([&] {
    sawProgress = sawProgress || (sheet->shown().value > 0 && sheet->shown().value < sheet->shown().maximum);
    return config.codeTableVersion() == 1;
  })) << sheet->shown().text;
  EXPECT_EQ(config.codeTableName(), "经典版 86 五笔");
  EXPECT_FALSE(sheet->isVisible()) << "a success closes the sheet";
  EXPECT_EQ(sheet->shown().text, "完成！");
  EXPECT_DOUBLE_EQ(sheet->shown().value, sheet->shown().maximum);
  EXPECT_GT(sheet->shown().maximum, 80000);
  // The list is exact in content and order, so a missing, extra or misplaced command fails.
  // clearPosted ran just before the selection, which leaves only the commands of this import.
  EXPECT_THAT(commands(), ElementsAre("okToUse", "closeDatabase", "configNeedsReload", "configNeedsReload",
                                      "needsReloadDBLink", "okToUse"));
  EXPECT_TRUE(pane->model().canReloadCodeTable.get());
  EXPECT_EQ(tables->currentText(), "经典版 86 五笔");

  // The input method reopens its databases and types Wubi.
  EXPECT_EQ(tables::testing::firstCodeTableCandidates(paths.dataHome, {"khlg", "trwu"}),
            (std::vector<std::string>{"中国", "我们"}));
}

TEST_F(InputModeViewTest, ABrokenTableLeavesTheSheetWithItsLine) {
  testing::TemplatesOnly resources;
  writeDocument("坏.txt", "中国\tkhlg\n我们\ttrwu\n半行\n");
  QWidget window;
  auto* pane = new InputModeView(context);
  pane->setParent(&window);
  window.show();
  pane->model().codetableSelected.set("坏");
  PbarController* sheet = pane->pbar();
  ASSERT_NE(sheet, nullptr);
  QCoreApplication::processEvents();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(sheet->doneButton()->isEnabled());
  EXPECT_EQ(sheet->text()->text(), "第3行格式错误，请修正: \"半行\"");
  // The failed import leaves no table version behind, in contrast to the 1 seen after a success.
  EXPECT_EQ(config.codeTableVersion(), -1);
  // The pane goes; the sheet stays for its Done, then goes too.
  QPointer<PbarController> guard(sheet);
  delete pane;
  // Deletions requested with deleteLater wait as events. Flushing them here proves that deleting
  // the pane did not also schedule the sheet for deletion, which a check without the flush could
  // miss.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(guard);
  sheet->doneButton()->click();
  // Flushed again after Done: now the sheet has to be gone, which the QPointer shows by turning
  // null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(guard);
}

// Escape on the progress sheet stops a running import; the table in use
// stays, and the sheet says so.
TEST_F(InputModeViewTest, EscapeStopsTheImportAndKeepsTheTable) {
  tables::QtMainThread mainThread;
  LittleCommonOperations threaded(config, config.sender(), mainThread, queue);
  SettingContext live{config, dialogs, workspace, queue, editors, threaded, userDefaults, appearance};
  std::string big;
  // Produces 300000 distinct lines, such as 字0 with code c0 and 字1 with code c1, so the import is
  // still running when Escape arrives.
  for (int i = 0; i < 300000; ++i) big += "字" + std::to_string(i) + "\tc" + std::to_string(i) + "\n";
  writeDocument("大表.txt", big);
  writeDocument("小表.txt", "中国\tkhlg\n我们\ttrwu\n");
  QWidget window;
  window.resize(800, 600);
  auto* pane = new InputModeView(live);
  pane->setParent(&window);
  window.show();
  // A small table is imported first, because the test needs a table in use that the stopped import
  // could damage.
  pane->model().codetableSelected.set("小表");
  ASSERT_TRUE(testing::runLoopUntil([&] { return config.codeTableVersion() == 1; }));
  const std::string before = zanvo::testing::readFile(dataFile("mainCodeTable.database"));

  pane->model().codetableSelected.set("大表");
  PbarController* sheet = pane->pbar();
  ASSERT_NE(sheet, nullptr);
  // Waits until the import is clearly under way, so that Escape interrupts real work and not
  // merely its start.
  ASSERT_TRUE(testing::runLoopUntil([&] { return sheet->shown().value > 1000; }));
  EXPECT_TRUE(sheet->cancelButton()->isVisible());
  const auto pressed = std::chrono::steady_clock::now();
  QTest::keyClick(sheet, Qt::Key_Escape);
  // Done becoming enabled marks the end of the import. The time measured up to this point is only
  // printed, so a slow machine cannot fail the test.
  ASSERT_TRUE(testing::runLoopUntil([&] { return sheet->doneButton()->isEnabled(); }));
  const auto stopped = std::chrono::steady_clock::now() - pressed;
  std::printf("the import stopped %lld ms after Escape\n",
              static_cast<long long>(std::chrono::duration_cast<milliseconds>(stopped).count()));
  QCoreApplication::processEvents();
  EXPECT_LT(sheet->shown().value, sheet->shown().maximum);
  EXPECT_EQ(sheet->text()->text().toStdString(), tables::CodeTableImporter::kCancelled);
  EXPECT_FALSE(sheet->cancelButton()->isVisible());
  EXPECT_EQ(config.codeTableName(), "小表");
  EXPECT_EQ(config.codeTableVersion(), 1);
  // Comparing the whole file with the copy taken before shows that nothing of the large table
  // reached the database in use.
  EXPECT_EQ(zanvo::testing::readFile(dataFile("mainCodeTable.database")), before);
  // The same key now has another effect: with no import left to stop, it closes the sheet.
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet->isVisible());
}

// A table put into the document folder while the pane is open shows in its
// menu without leaving the pane.
TEST_F(InputModeViewTest, NewTablesShowWhileThePaneIsOpen) {
  testing::TemplatesOnly resources;
  QWidget window;
  auto* pane = new InputModeView(context);
  pane->setParent(&window);
  window.show();
  auto* tables = pane->mabiaoBox()->findChild<QComboBox*>();
  ASSERT_NE(tables, nullptr);
  EXPECT_EQ(tables->findText("新表"), -1);
  // The upper-case extension also covers the renaming checked below. The menu lists the table by
  // its name without the extension.
  writeDocument("新表.TXT", "中国\tkhlg\n我们\ttrwu\n");
  // The change is reported by the file system through the event loop, so the test has to wait for
  // it. It also needs the shown window, since the pane ignores folder changes while it is not
  // visible.
  ASSERT_TRUE(testing::runLoopUntil([&] { return tables->findText("新表") >= 0; }));
  EXPECT_TRUE(fs::exists(documentFolder() / "新表.txt")) << "the extension lowered on the way";
  // Removal is tested through the same watcher: the entry has to leave the menu again without the
  // pane being reopened.
  fs::remove(documentFolder() / "新表.txt");
  ASSERT_TRUE(testing::runLoopUntil([&] { return tables->findText("新表") < 0; }));
}

}  // namespace
}  // namespace zanvo::setting
