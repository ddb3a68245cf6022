/*
 * Tests the boot-button sheet and its prefix sheet against real map files in the fixture's
 * document folder. A test writes the files and sets the name in use first, then calls open(),
 * because the sheet lists the folder and loads its map while it is being built. Edits go in
 * through the table or the sheets' own actions, and the result is checked in four places: the map
 * read back from disk, the table's text, the commands sent and the alerts recorded. PrefixTest
 * adds helpers that open the prefix sheet of one row and read back what it stored.
 */
#include "ZanvoMac3Setting/editors/boot_buttons_controller.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/editors/boot_button_prefix_controller.h"
#include "ZanvoMac3Setting/editors/list_table_model.h"
#include "ZanvoMac3Setting/testing/list_editor_support.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"

namespace zanvo::setting {
namespace {

using tables::BootButtonMap;
using testing::cellText;
using testing::editCell;
using testing::selectRows;
using testing::typeIntoCell;
using testing::Words;
namespace fs = std::filesystem;

// Two rows per letter: "a" is row 0, "a⇣" row 1, "h" row 14. An unknown key gives 52, one past the
// last row.
int rowOf(const std::string& key) {
  const auto& keys = BootButtonMap::rowKeys();
  return static_cast<int>(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

class BootButtonsTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  fs::path folder() const { return documentFolder() / "BootButtons"; }
  fs::path mapFile(const std::string& name) const { return folder() / name; }
  // Makes the parent folders too, so that "sub/mine.plist" can be written directly. A failed
  // assertion here leaves only this helper; the test itself runs on.
  void writeMap(const std::string& name, const PlistDict& map) {
    fs::create_directories(mapFile(name).parent_path());
    ASSERT_TRUE(getPlistTool()->writePlist(mapFile(name).string(), map));
  }
  // A missing or unreadable file gives an empty dictionary, so a test that must tell the two apart
  // checks the file itself.
  PlistDict readMap(const std::string& name) const {
    std::optional<BootButtonMap> map = BootButtonMap::read(mapFile(name).string());
    return map ? map->entries() : PlistDict{};
  }
  // Called again, it builds the new sheet before the old one is destroyed, so for a moment both
  // exist.
  void open() { pane = std::make_unique<BootButtonsController>(context, nullptr); }
  QString content(const std::string& key) const {
    return cellText(pane->tableView(), rowOf(key), BootButtonsController::contentColumn);
  }

  // A member of the derived class goes before the base classes do, so the sheet is destroyed while
  // the fixture's context, which it refers to, is still there.
  std::unique_ptr<BootButtonsController> pane;
};

TEST_F(BootButtonsTest, WithoutAFileTheDefaultsShowAndTheFirstEditWritesAll) {
  open();
  EXPECT_TRUE(fs::is_directory(folder())) << "the folder is made";
  EXPECT_EQ(pane->tableView()->model()->rowCount(), 52);
  // "h" is the eighth letter, so seven letters with two rows each come before it: 7 * 2 = 14.
  EXPECT_EQ(cellText(pane->tableView(), 14, BootButtonsController::keyColumn), "h");
  EXPECT_EQ(cellText(pane->tableView(), 15, BootButtonsController::keyColumn), "h⇣");
  EXPECT_EQ(content("h"), "《》#光标左移");
  EXPECT_EQ(content("h⇣"), "");
  EXPECT_FALSE(fs::exists(mapFile("BootButtons.plist")));
  // Opening loads the defaults without writing a file or sending a command.
  EXPECT_TRUE(commands().empty());

  editCell(pane->tableView(), rowOf("a⇣"), BootButtonsController::contentColumn, "x");
  PlistDict expected = BootButtonMap::defaults().entries();
  expected["a⇣"] = "x";
  EXPECT_EQ(readMap("BootButtons.plist"), expected);
  // More entries than the 52 rows: the file also gets the keys that the table does not show.
  EXPECT_EQ(readMap("BootButtons.plist").size(), 106u);
  EXPECT_EQ(commands(), Words({"configNeedsReload"}));
  EXPECT_EQ(content("a⇣"), "x");
}

TEST_F(BootButtonsTest, AMapThatCannotBeWrittenIsReported) {
  // With a folder under the map's name, the read fails as well, so the sheet starts from the
  // defaults and the edit is what runs into the failing write.
  fs::create_directories(mapFile("BootButtons.plist") / "in-the-way");  // a folder where the file goes
  open();
  editCell(pane->tableView(), rowOf("a"), BootButtonsController::contentColumn, "x");
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].alert.message, "引导键配置未能保存");
  EXPECT_TRUE(dialogs.shown()[0].alert.informative.contains("BootButtons.plist"));
  EXPECT_TRUE(commands().empty()) << "nothing changed for the input method";
  // storeLine changes the map in memory before it saves, and a failed save does not take that
  // back.
  EXPECT_EQ(content("a"), "x") << "the edit stays on screen";
}

TEST_F(BootButtonsTest, OnlyTheContentColumnIsEditable) {
  open();
  QAbstractItemModel* model = pane->tableView()->model();
  EXPECT_FALSE(model->flags(model->index(0, BootButtonsController::keyColumn)) & Qt::ItemIsEditable);
  EXPECT_TRUE(model->flags(model->index(0, BootButtonsController::contentColumn)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model->flags(model->index(0, BootButtonsController::prefixConfigColumn)) & Qt::ItemIsEditable);
  EXPECT_EQ(model->headerData(BootButtonsController::prefixConfigColumn, Qt::Horizontal).toString(), "前缀设置");
  EXPECT_EQ(pane->tableView()->horizontalHeader()->sectionSize(BootButtonsController::prefixConfigColumn), 70);
  // Row 51 is the last of the 52, so a button there shows that the loop making them reached the
  // end.
  auto* button = qobject_cast<QPushButton*>(
      pane->tableView()->indexWidget(model->index(51, BootButtonsController::prefixConfigColumn)));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "...");
  EXPECT_EQ(button->accessibleName(), "前缀设置");
}

// The file has 10 keys and gets an eleventh. Rows without a key show empty, and storing an empty
// line for "k" still creates its entry.
TEST_F(BootButtonsTest, APartialMapKeepsOnlyItsKeys) {
  PlistDict ten;
  for (const char* key : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) ten[key] = std::string("line ") + key;
  writeMap("BootButtons.plist", ten);
  open();
  EXPECT_EQ(content("a"), "line a");
  EXPECT_EQ(content("k"), "");
  EXPECT_EQ(content("a⇣"), "");
  editCell(pane->tableView(), rowOf("k"), BootButtonsController::contentColumn, "");
  PlistDict expected = ten;
  expected["k"] = "";
  EXPECT_EQ(readMap("BootButtons.plist"), expected) << "no default entries added";
}

// The map holds values the table cannot show as lines: a bool, an array, a number among the
// prefixes and keys without a row. Editing "c" rewrites the whole file, so each of them must come
// through the read and the write unchanged.
TEST_F(BootButtonsTest, LinesPrefixesAndUnknownKeysSurvive) {
  const PlistDict original = {{"a", "甲"},
                              {";", "；；"},
                              {"'⇣", "「"},
                              {"prefix-a", PlistDict{{"你", "好"}}},
                              {"prefix-b⇣", PlistDict{{"x", PlistValue(int64_t{3})}}},
                              {"b", PlistValue(true)},
                              {"Author", "someone"},
                              {"Counts", PlistArray{PlistValue(int64_t{1}), "two"}}};
  writeMap("BootButtons.plist", original);
  open();
  EXPECT_EQ(content("b"), "") << "a line that is no text shows empty";
  editCell(pane->tableView(), rowOf("c"), BootButtonsController::contentColumn, "丙");
  PlistDict expected = original;
  expected["c"] = "丙";
  EXPECT_EQ(readMap("BootButtons.plist"), expected);
}

TEST_F(BootButtonsTest, TheMapListAndChoosingAMapInASubfolder) {
  writeMap("BootButtons.plist", {{"a", "default file"}});
  writeMap("sub/mine.plist", {{"a", "mine"}});
  writeMap("alpha.plist", {{"a", "alpha"}});
  // A subfolder holding only a text file must add nothing to the list.
  fs::create_directories(folder() / "notes");
  zanvo::testing::writeFile(folder() / "notes/readme.txt", "");
  open();
  EXPECT_EQ(pane->configList(), QStringList({"BootButtons.plist", "alpha.plist", "sub/mine.plist"}));
  EXPECT_EQ(pane->configListBox()->currentText(), "BootButtons.plist");
  EXPECT_EQ(content("a"), "default file");

  // Position 2 is the third title, "sub/mine.plist".
  pane->changeList(2);
  EXPECT_EQ(config.bootButtonName(), "sub/mine.plist");
  EXPECT_EQ(saved().at("BootButtonName"), PlistValue("sub/mine.plist"));
  EXPECT_EQ(pane->configName(), "sub/mine.plist");
  EXPECT_EQ(content("a"), "mine");
  // One command comes from storing the setting, the other from the end of changeList.
  EXPECT_EQ(commands(), Words({"configNeedsReload", "configNeedsReload"}));
  // The edit must go to the newly chosen file and leave the earlier one as it was.
  editCell(pane->tableView(), rowOf("a"), BootButtonsController::contentColumn, "mine 2");
  EXPECT_EQ(readMap("sub/mine.plist"), (PlistDict{{"a", "mine 2"}}));
  EXPECT_EQ(readMap("BootButtons.plist"), (PlistDict{{"a", "default file"}}));
}

TEST_F(BootButtonsTest, BootButtonsPlistIsOfferedWithoutItsFile) {
  config.setBootButtonName("gone.plist");
  open();
  EXPECT_EQ(pane->configList(), QStringList({"BootButtons.plist"}));
  // The name in use is not among the titles, so findText gives -1; the missing file then brings up
  // the defaults.
  EXPECT_EQ(pane->configListBox()->currentIndex(), -1) << "the map in use is not there";
  EXPECT_EQ(content("h"), "《》#光标左移");
}

TEST_F(BootButtonsTest, RestoreDeletesTheMapInUse) {
  writeMap("BootButtons.plist", {{"a", "kept"}});
  writeMap("mine.plist", {{"a", "mine"}});
  config.setBootButtonName("mine.plist");
  open();
  EXPECT_EQ(content("a"), "mine");
  pane->restoreDefault();
  EXPECT_FALSE(fs::exists(mapFile("mine.plist")));
  EXPECT_EQ(config.bootButtonName(), "BootButtons.plist");
  EXPECT_EQ(saved().at("BootButtonName"), PlistValue("BootButtons.plist"));
  // The sheet loads this file after the switch and writes the same content back, so no default
  // entries are added to it.
  EXPECT_EQ(readMap("BootButtons.plist"), (PlistDict{{"a", "kept"}}));
  EXPECT_EQ(content("a"), "kept");
  EXPECT_TRUE(pane->configList().contains("mine.plist")) << "the list is built once";
  // Storing the setting, saving the map and the end of restoreDefault send one each.
  EXPECT_EQ(count("configNeedsReload"), 3u);

  // Choosing the deleted map shows the defaults.
  pane->changeList(static_cast<int>(pane->configList().indexOf("mine.plist")));
  EXPECT_EQ(content("h"), "《》#光标左移");
}

// The file in use is itself the default map. It is deleted before the load, so nothing of its old
// content, the prefixes included, can come back.
TEST_F(BootButtonsTest, RestoreWithTheDefaultMapInUseWritesTheDefaults) {
  writeMap("BootButtons.plist", {{"a", "mine"}, {"prefix-a", PlistDict{{"x", "y"}}}});
  open();
  pane->restoreDefault();
  EXPECT_EQ(readMap("BootButtons.plist"), BootButtonMap::defaults().entries());
}

TEST_F(BootButtonsTest, ANameLeadingOutOfTheFolderIsNeverReadWrittenOrDeleted) {
  // Makes the parents of the folder as well, so that the file outside has a place to be written
  // to.
  fs::create_directories(folder());
  const fs::path outside = fs::path(paths.documentsDir) / "x";  // BootButtons/../../x
  const std::string absolute = dir.file("absolute.plist");
  for (const std::string& name : {std::string("../../x"), absolute}) {
    SCOPED_TRACE(name);
    // Both files are written and later checked in each round, so the test also sees a name that
    // touches the other file.
    for (const fs::path& file : {outside, fs::path(absolute)}) {
      ASSERT_TRUE(getPlistTool()->writePlist(file.string(), PlistDict{{"a", "outside"}}));
    }
    config.setBootButtonName(name);
    open();
    EXPECT_EQ(content("a"), "！") << "not read: the defaults show";
    // The save finds no path and only raises an alert; the edit stays in memory.
    editCell(pane->tableView(), rowOf("a"), BootButtonsController::contentColumn, "changed");
    // With the name refused there is nothing to delete, but the setting returns to the default
    // name, and the defaults, loaded for want of a file, are written there.
    pane->restoreDefault();
    for (const fs::path& file : {outside, fs::path(absolute)}) {
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(BootButtonMap::read(file.string())->entries(), (PlistDict{{"a", "outside"}})) << file;
    }
    EXPECT_EQ(config.bootButtonName(), "BootButtons.plist");
    EXPECT_EQ(readMap("BootButtons.plist"), BootButtonMap::defaults().entries());
    // Removed so that the next round's check proves a write of its own and not what this round
    // left behind.
    fs::remove(mapFile("BootButtons.plist"));
  }
  config.setBootButtonName("/x");
  open();
  pane->restoreDefault();  // names the root's x: refused before anything is touched
  EXPECT_EQ(config.bootButtonName(), "BootButtons.plist");
}

TEST_F(BootButtonsTest, TheButtonOfRowCSwipeOpensItsPrefixes) {
  // One value is text and one a number; only the text pair can become a row of the sheet.
  writeMap("BootButtons.plist", {{"prefix-c⇣", PlistDict{{"在", "再"}, {"n", PlistValue(int32_t{1})}}}});
  open();
  const QModelIndex cell = pane->tableView()->model()->index(rowOf("c⇣"), BootButtonsController::prefixConfigColumn);
  auto* button = qobject_cast<QPushButton*>(pane->tableView()->indexWidget(cell));
  ASSERT_NE(button, nullptr);
  button->click();
  // The sheet is found among the pane's children because the pane is passed to it as its parent.
  auto* sheet = pane->findChild<BootButtonPrefixController*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->prefixKey(), "prefix-c⇣");
  EXPECT_EQ(sheet->configKeys(), std::vector<std::string>({"在"})) << "values that are no text are left out";
  EXPECT_EQ(sheet->configValues(), std::vector<std::string>({"再"}));
  EXPECT_EQ(sheet->size(), QSize(400, 300));
  EXPECT_EQ(pane->prefixConfigButtonClicked(-1), nullptr);
  // Rows run from 0 to 51, so 52 is the first one past the end.
  EXPECT_EQ(pane->prefixConfigButtonClicked(52), nullptr);
}

TEST_F(BootButtonsTest, MoreOpensTheDocumentation) {
  open();
  pane->more();
  ASSERT_EQ(workspace.opened.size(), 1u);
  EXPECT_TRUE(workspace.opened[0].isLocalFile());
  // The page has to exist on disk, so this test also fails when the documentation is not where
  // documentDir() points.
  EXPECT_TRUE(fs::exists(workspace.opened[0].toLocalFile().toStdString())) << workspace.opened[0].toString().toStdString();
}

// ---- The prefix sheet ----

class PrefixTest : public BootButtonsTest {
 protected:
  // Takes the row's key ("a"), not the prefix key. The pane is opened on the first call, so map
  // files have to be written before it.
  BootButtonPrefixController* openPrefixes(const std::string& key) {
    if (!pane) open();
    return pane->prefixConfigButtonClicked(rowOf(key));
  }
  // A key that is not in the map gives a default PlistValue, which the tests keep apart from a
  // stored empty dictionary.
  PlistValue storedPrefixes(const std::string& key) {
    PlistDict map = readMap("BootButtons.plist");
    auto it = map.find("prefix-" + key);
    return it == map.end() ? PlistValue() : it->second;
  }
};

TEST_F(PrefixTest, NoEntryGivesAnEmptyTableAndStoresAnEmptyDictionary) {
  writeMap("BootButtons.plist", {{"a", "甲"}});
  BootButtonPrefixController* sheet = openPrefixes("a");
  EXPECT_EQ(sheet->tableView()->model()->rowCount(), 0);
  // The dictionary is stored even though no row was added, and the save rewrites the whole map, so
  // the line of "a" has to survive it.
  sheet->donePressed();
  EXPECT_EQ(storedPrefixes("a"), PlistValue(PlistDict{}));
  EXPECT_EQ(readMap("BootButtons.plist").at("a"), PlistValue("甲"));
  EXPECT_EQ(commands(), Words({"configNeedsReload"}));
}

TEST_F(PrefixTest, ABlankRowIsDroppedAndEmptyLinesKept) {
  BootButtonPrefixController* sheet = openPrefixes("b");
  sheet->addPrefix();
  EXPECT_EQ(sheet->tableView()->model()->rowCount(), 1);
  EXPECT_NE(sheet->tableView()->indexWidget(sheet->tableView()->model()->index(0, 0)), nullptr)
      << "the new prefix is being edited";
  // Ends the first row's edit with nothing typed, which leaves a row without prefix; the second
  // row gets a prefix but no line.
  sheet->addPrefix();
  typeIntoCell(sheet->tableView(), 1, BootButtonPrefixController::keyColumn, "有");
  sheet->donePressed();
  EXPECT_EQ(storedPrefixes("b"), PlistValue(PlistDict{{"有", ""}}));
}

TEST_F(PrefixTest, ALaterRowWithTheSamePrefixWins) {
  BootButtonPrefixController* sheet = openPrefixes("k");
  for (const char* line : {"A", "B"}) {
    sheet->addPrefix();
    const int row = sheet->tableView()->model()->rowCount() - 1;
    typeIntoCell(sheet->tableView(), row, BootButtonPrefixController::keyColumn, "同");
    typeIntoCell(sheet->tableView(), row, BootButtonPrefixController::valueColumn, line);
  }
  // No file was written at the start and opening writes none, so an empty result means the rows
  // have not left the sheet.
  EXPECT_TRUE(readMap("BootButtons.plist").empty()) << "nothing before 完成";
  sheet->donePressed();
  EXPECT_EQ(storedPrefixes("k"), PlistValue(PlistDict{{"同", "B"}}));
}

TEST_F(PrefixTest, RemovingEveryRowStoresAnEmptyDictionary) {
  writeMap("BootButtons.plist", {{"prefix-m", PlistDict{{"一", "1"}, {"二", "2"}}}});
  BootButtonPrefixController* sheet = openPrefixes("m");
  sheet->removePrefix();
  EXPECT_EQ(sheet->configKeys().size(), 2u) << "nothing selected";
  for (int i = 0; i < 2; ++i) {
    // Row 0 both times, as the remaining row moves up after the first removal.
    selectRows(sheet->tableView(), {0});
    sheet->removePrefix();
  }
  EXPECT_TRUE(sheet->configKeys().empty());
  sheet->donePressed();
  EXPECT_EQ(storedPrefixes("m"), PlistValue(PlistDict{}));
}

TEST_F(PrefixTest, AnEditStillOpenIsStored) {
  BootButtonPrefixController* sheet = openPrefixes("c⇣");
  sheet->addPrefix();
  // addPrefix made the new prefix cell current and opened its editor, so this is the field being
  // typed in.
  auto* field = sheet->tableView()->indexWidget(sheet->tableView()->currentIndex());
  ASSERT_NE(field, nullptr);
  // Sets the text without ending the edit, so it can reach the row only through the commit in
  // donePressed.
  field->setProperty("text", "前");
  sheet->donePressed();
  EXPECT_EQ(storedPrefixes("c⇣"), PlistValue(PlistDict{{"前", ""}}));
}

TEST_F(PrefixTest, EscapeStoresAsDoneDoes) {
  BootButtonPrefixController* sheet = openPrefixes("z");
  sheet->addPrefix();
  typeIntoCell(sheet->tableView(), 0, BootButtonPrefixController::keyColumn, "了");
  sheet->reject();
  EXPECT_EQ(storedPrefixes("z"), PlistValue(PlistDict{{"了", ""}}));
  // The sheet deletes itself on closing, but that deletion waits for the event loop, so its result
  // can still be read here.
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(PrefixTest, WithTheParentGoneNothingIsStored) {
  open();
  // The pane is passed as the receiver but not as the parent widget; as a child, the sheet would
  // be deleted together with the pane.
  auto* sheet = new BootButtonPrefixController("prefix-a", {{"x", "y"}}, pane.get(), nullptr);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<BootButtonPrefixController> alive(sheet);
  sheet->open();
  // Clears the sheet's weak pointer to the pane, so donePressed skips the store and only closes.
  pane.reset();
  sheet->donePressed();
  EXPECT_FALSE(fs::exists(mapFile("BootButtons.plist")));
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(!alive || !alive->isVisible()) << "the sheet closes";
  // The sheet may still be waiting for its deferred deletion, so it is deleted here; if it is
  // already gone, the pointer is null and nothing happens.
  delete alive.data();
}

}  // namespace
}  // namespace zanvo::setting
