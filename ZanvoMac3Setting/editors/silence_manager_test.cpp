/*
 * Drives a SilenceManager through its table, its add menu and the file chooser, and checks the
 * results side by side: the configuration's silenceDict, the content of silence.plist at each
 * reload, and the IDs the sheet shows. Tests that need entries or running programs set them before
 * open(), which builds the sheet. The number of reload snapshots matters as much as their content,
 * because it counts the writes one action makes. The last test stands outside the fixture and
 * checks that the editor registry hands out the right class for each sheet name.
 */
#include "ZanvoMac3Setting/editors/silence_manager.h"

#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/editors/boot_buttons_controller.h"
#include "ZanvoMac3Setting/editors/list_editors.h"
#include "ZanvoMac3Setting/editors/list_table_model.h"
#include "ZanvoMac3Setting/editors/punc_map_editor.h"
#include "ZanvoMac3Setting/testing/list_editor_support.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"

namespace zanvo::setting {
namespace {

using testing::cellText;
using testing::editCell;
using testing::FileAtEachReload;
using testing::ScratchApplications;
using testing::selectRows;

using Strings = std::vector<std::string>;

class SilenceManagerTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  SilenceManagerTest() {
    // With both names present the tests expect the zh_CN one, so a lookup that ignored the locale
    // would show here.
    apps.add("firefox-esr.desktop", "Type=Application\nName=Firefox ESR\nName[zh_CN]=火狐浏览器\nIcon=firefox-esr\n");
    // StartupWMClass overrides the file name as program ID: this entry is known as "Gedit", not
    // "org.gnome.gedit".
    apps.add("org.gnome.gedit.desktop", "Type=Application\nName=Text Editor\nStartupWMClass=Gedit\n");
    // An entry in a subfolder takes the folder into its ID, joined by a dash: "tools-zanvo-tool".
    apps.add("tools/zanvo-tool.desktop", "Type=Application\nName=Zanvo Tool\n");
    apps.add("hidden.desktop", "Type=Application\nName=Hidden\nHidden=true\n");
  }
  // Separate from the constructor so that a test can prepare config and running before the sheet
  // reads them.
  void open() { pane = std::make_unique<SilenceManager>(context, running, nullptr); }
  // Reads the submenu of the second action, the running programs. The titles are copied out before
  // the menu is deleted, and each call builds a new menu, so the result reflects the configuration
  // and window list of that moment.
  QStringList runningTitles() {
    QMenu* menu = pane->buildAddMenu();
    QStringList titles;
    for (QAction* action : menu->actions()[1]->menu()->actions()) titles << action->text();
    delete menu;
    return titles;
  }
  // The action returned belongs to the given menu and dies with it; null when no title matches.
  QAction* runningItem(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()[1]->menu()->actions()) {
      if (action->text() == title) return action;
    }
    return nullptr;
  }

  ScratchApplications apps;
  desk::FixedRunningApplications running;
  FileAtEachReload reloads{bus, dataFile("silence.plist").string()};
  // Declared last and so destroyed first, while running, to which the sheet holds a reference,
  // still exists.
  std::unique_ptr<SilenceManager> pane;
};

TEST_F(SilenceManagerTest, TheDefaultsComeSortedByIdentifier) {
  config.setSilenceDict(BaseConfigManager::defaultSilenceApps());
  open();
  // "dock" precedes "dt" because 'o' sorts before 't', which puts Launchpad in row 0. Opening the
  // sheet must write nothing and send no command.
  EXPECT_EQ(pane->data(),
            Strings({"com.apple.dock.ecti", "com.apple.dt.Xcode", "com.apple.siri.launcher", "com.apple.spotlight"}));
  EXPECT_EQ(cellText(pane->tableView(), 0, SilenceManager::nameColumn), "Launchpad");
  EXPECT_EQ(cellText(pane->tableView(), 3, SilenceManager::idColumn), "com.apple.spotlight");
  EXPECT_TRUE(commands().empty());
}

TEST_F(SilenceManagerTest, TheAddMenu) {
  config.setSilenceDict({{"zanvo-silent", "Silent"}});
  // "zanvo-silent" is running but already listed, so it gets no item; "xterm" has no desktop entry
  // here, so its class serves as the title.
  running.list = {{11, "firefox-esr", 101}, {12, "zanvo-silent", 102}, {13, "Gedit", 103}, {14, "xterm", 0}};
  open();
  QMenu* menu = pane->buildAddMenu();
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "从文件系统中选择一个 App");
  EXPECT_EQ(menu->actions()[1]->text(), "从当前运行的 App 中选择");
  ASSERT_NE(menu->actions()[1]->menu(), nullptr);
  delete menu;
  // Listed programs are left out; names come from the desktop entries.
  EXPECT_EQ(runningTitles(), QStringList({"火狐浏览器", "Text Editor", "xterm"}));

  // The configuration changes behind the open sheet, and the next menu has to follow it.
  config.setSilenceDict({{"firefox-esr", "a"}, {"zanvo-silent", "b"}, {"Gedit", "c"}, {"xterm", "d"}});
  EXPECT_TRUE(runningTitles().isEmpty()) << "everything running is listed";
}

TEST_F(SilenceManagerTest, ARunningProgramIsAddedByItsClassAndStaysBoundToIt) {
  running.list = {{11, "firefox-esr", 101}, {13, "Gedit", 103}};
  open();
  QMenu* menu = pane->buildAddMenu();
  QAction* gedit = runningItem(menu, "Text Editor");
  QAction* firefox = runningItem(menu, "火狐浏览器");
  ASSERT_TRUE(gedit && firefox);
  // Firefox quits and another program starts in its place of the list.
  running.list = {{13, "Gedit", 103}, {15, "zanvo-other", 105}};
  // Window 11 is no longer in the list, so the item adds nothing. Looked up by position it would
  // have added Gedit, which has moved up to index 0.
  firefox->trigger();
  EXPECT_TRUE(config.silenceDict().empty());
  EXPECT_TRUE(commands().empty());
  // Gedit's own index changed from 1 to 0, yet its item still works because window 13 still has
  // the class it was made for.
  gedit->trigger();
  EXPECT_EQ(config.silenceDict(), (StringMap{{"Gedit", "Text Editor"}}));
  ASSERT_EQ(reloads.snapshots.size(), 1u);
  // The snapshot is taken when the reload is announced, so finding the entry in it shows that the
  // file was written before the announcement.
  EXPECT_EQ(reloads.snapshots[0], (PlistDict{{"Gedit", "Text Editor"}}));
  EXPECT_EQ(pane->data(), Strings({"Gedit"}));
  delete menu;
}

TEST_F(SilenceManagerTest, ApplicationsFromTheFileChooser) {
  config.setSilenceDict({{"firefox-esr", "old name"}});
  open();
  // The call returns with the chooser still open; the files arrive later through
  // answerFileChooser().
  pane->addAppFromFinder();
  ASSERT_EQ(dialogs.openFileChoosers(), 1);
  EXPECT_EQ(dialogs.fileChooserStarts()[0].first.toStdString(), apps.folder());
  EXPECT_EQ(dialogs.fileChooserStarts()[0].second, QStringList({"*.desktop"}));
  const std::string folder = apps.folder();
  // Four files but three writes: hidden.desktop is skipped and the others are stored one by one.
  // "firefox-esr" is already listed, so its old name is replaced.
  dialogs.answerFileChooser(QStringList{QString::fromStdString(folder + "/firefox-esr.desktop"),
                                        QString::fromStdString(folder + "/hidden.desktop"),
                                        QString::fromStdString(folder + "/org.gnome.gedit.desktop"),
                                        QString::fromStdString(folder + "/tools/zanvo-tool.desktop")});
  EXPECT_EQ(config.silenceDict(),
            (StringMap{{"firefox-esr", "火狐浏览器"}, {"Gedit", "Text Editor"}, {"tools-zanvo-tool", "Zanvo Tool"}}));
  EXPECT_EQ(reloads.snapshots.size(), 3u);
  // The order is by character code, so the capital G of "Gedit" comes before the small f of
  // "firefox-esr".
  EXPECT_EQ(pane->data(), Strings({"Gedit", "firefox-esr", "tools-zanvo-tool"}));

  pane->addAppFromFinder();
  dialogs.answerFileChooser(std::nullopt);
  EXPECT_EQ(reloads.snapshots.size(), 3u) << "cancelled";
}

TEST_F(SilenceManagerTest, RenamingAndMovingToAnotherIdentifier) {
  config.setSilenceDict({{"a", "Alpha"}, {"b", "Beta"}});
  open();
  editCell(pane->tableView(), 0, SilenceManager::nameColumn, "");
  EXPECT_EQ(config.silenceDict().at("a"), "") << "an empty name is accepted";
  EXPECT_EQ(reloads.snapshots.size(), 1u);
  // Puts the name back with a second write, so the move below starts at snapshot 2.
  editCell(pane->tableView(), 0, SilenceManager::nameColumn, "Alpha");

  // Moving "a" onto the listed "b" merges: one entry, with a's name.
  editCell(pane->tableView(), 0, SilenceManager::idColumn, "b");
  EXPECT_EQ(config.silenceDict(), (StringMap{{"b", "Alpha"}}));
  EXPECT_EQ(pane->data(), Strings({"b"}));
  EXPECT_EQ(pane->tableView()->model()->rowCount(), 1);
  ASSERT_EQ(reloads.snapshots.size(), 4u) << "removed, then set: two writes";
  // Only "b" with its old name is left at this point: "a" is removed first, and its name is
  // carried over to "b" in the write that follows.
  EXPECT_EQ(reloads.snapshots[2], (PlistDict{{"b", "Beta"}}));
  EXPECT_EQ(reloads.snapshots[3], (PlistDict{{"b", "Alpha"}}));

  // Once unescaped the text is org\.example\..*, a regular expression, and it is stored exactly as
  // typed.
  editCell(pane->tableView(), 0, SilenceManager::idColumn, "org\\.example\\..*");
  EXPECT_EQ(config.silenceDict(), (StringMap{{"org\\.example\\..*", "Alpha"}}));
}

TEST_F(SilenceManagerTest, AnEmptyIdentifierIsRefused) {
  config.setSilenceDict({{"zanvo-silent", "Silent"}});
  open();
  // Refusal means no write at all, and the cell returns to the old ID instead of staying blank.
  editCell(pane->tableView(), 0, SilenceManager::idColumn, "");
  EXPECT_EQ(config.silenceDict(), (StringMap{{"zanvo-silent", "Silent"}}));
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(cellText(pane->tableView(), 0, SilenceManager::idColumn), "zanvo-silent");
}

TEST_F(SilenceManagerTest, ThreeDeletesWriteThreeTimes) {
  config.setSilenceDict({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}});
  open();
  // Rows 0, 2 and 4 are "a", "c" and "e". Row numbers shift with each removal: once "a" is gone,
  // row 2 is "d". The final {"b", "d"} shows that the selected entries went and not their
  // neighbours.
  selectRows(pane->tableView(), {0, 2, 4});
  pane->deleteRow();
  EXPECT_EQ(count("configNeedsReload"), 3u);
  ASSERT_EQ(reloads.snapshots.size(), 3u);
  EXPECT_EQ(reloads.snapshots[0].size(), 4u);
  EXPECT_EQ(reloads.snapshots[1].size(), 3u);
  EXPECT_EQ(reloads.snapshots[2], (PlistDict{{"b", "2"}, {"d", "4"}}));
  EXPECT_EQ(pane->data(), Strings({"b", "d"}));
}

TEST_F(SilenceManagerTest, ConfirmingAnUnchangedCellStillWrites) {
  config.setSilenceDict({{"a", "Alpha"}});
  open();
  QTableView* table = pane->tableView();
  for (int column : {SilenceManager::nameColumn, SilenceManager::idColumn}) {
    const QModelIndex cell = table->model()->index(0, column);
    table->setCurrentIndex(cell);
    // Opens a real cell editor and commits it untouched; the assertion below makes sure that there
    // is an editor to commit.
    table->edit(cell);
    ASSERT_NE(qobject_cast<QLineEdit*>(table->indexWidget(cell)), nullptr);
    commitOpenEdit(table);
  }
  // An ID edit removes the entry and sets it again even when the ID is the same, so the name
  // "Alpha" has to survive that removal.
  EXPECT_EQ(count("configNeedsReload"), 3u) << "the name once, the identifier twice";
  EXPECT_EQ(config.silenceDict(), (StringMap{{"a", "Alpha"}}));
}

TEST(ListEditorsTest, TheRegistryMakesEachEditor) {
  testing::SettingFixture fixture;
  desk::FixedRunningApplications running;
  registerListEditors(fixture.editors, running);
  // Declared before the dialogs so that they are destroyed first. In the other order the window
  // would delete its children and the unique_ptrs would delete them again.
  QWidget window;
  std::unique_ptr<QDialog> punc(fixture.editors.make(kSheetPuncMap, fixture.context, &window));
  std::unique_ptr<QDialog> boot(fixture.editors.make(kSheetBootButtons, fixture.context, &window));
  std::unique_ptr<QDialog> silence(fixture.editors.make(kSheetSilence, fixture.context, &window));
  // The cast gives null for another class as well as for a null dialog, so swapped registrations
  // fail too.
  EXPECT_NE(qobject_cast<PuncMapEditor*>(punc.get()), nullptr);
  EXPECT_NE(qobject_cast<BootButtonsController*>(boot.get()), nullptr);
  EXPECT_NE(qobject_cast<SilenceManager*>(silence.get()), nullptr);
}

}  // namespace
}  // namespace zanvo::setting
