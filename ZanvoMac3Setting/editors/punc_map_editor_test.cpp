/*
 * Drives the punctuation editor through its table and its public actions, then checks the map in
 * memory, the file and the commands sent. The fixture sets the default pairs before each test; a
 * test that needs another state sets it before open(), because the editor reads the configuration
 * while it is built. reloads holds the file's content at each reload command, so a test can check
 * the writes in between and not just the last one. Alerts wait in dialogs until a test answers
 * them by button index.
 */
#include "ZanvoMac3Setting/editors/punc_map_editor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/editors/list_table_model.h"
#include "ZanvoMac3Setting/testing/list_editor_support.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"

namespace zanvo::setting {
namespace {

using testing::cellText;
using testing::editCell;
using testing::FileAtEachReload;
using testing::selectRows;

// Turns a plist dictionary into a StringMap for comparison; a value that is not text becomes a
// marker, so it shows up as a mismatch.
StringMap strings(const PlistDict& dict) {
  StringMap out;
  for (const auto& [k, v] : dict) out.emplace(k, v.string() ? *v.string() : "<not text>");
  return out;
}

class PuncMapEditorTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  // Setting the map neither writes the file nor sends a command, which the first test relies on.
  PuncMapEditorTest() { config.setPuncMapDict(BaseConfigManager::defaultPunctuationMapping()); }

  // Gives -1 when no row has the symbol. Tests look rows up again after deletes, which shift them.
  int rowOf(const std::string& symbol) const {
    const auto& list = editor->puncList();
    auto it = std::find(list.begin(), list.end(), symbol);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
  }
  // Reads the file anew at each call, so it shows what was written and not what the configuration
  // holds.
  StringMap stored() const { return strings(getPlistTool()->readPlistDict(dataFile("PunctuationMapping.plist").string())); }
  void open() { editor = std::make_unique<PuncMapEditor>(context, nullptr); }

  FileAtEachReload reloads{bus, dataFile("PunctuationMapping.plist").string()};
  std::unique_ptr<PuncMapEditor> editor;
};

TEST_F(PuncMapEditorTest, OpensOnTheSortedSymbolsAndWritesNothing) {
  open();
  ASSERT_EQ(editor->puncList().size(), 33u);
  EXPECT_TRUE(std::is_sorted(editor->puncList().begin(), editor->puncList().end()));
  EXPECT_EQ(editor->puncList().front(), " ");
  EXPECT_EQ(cellText(editor->tableView(), 0, PuncMapEditor::replacementColumn), "␣") << "a space shows";
  // The mark is for display only: the edit role still gives the space itself.
  EXPECT_EQ(editor->tableView()->model()->index(0, PuncMapEditor::symbolColumn).data(Qt::EditRole), " ");
  const int comma = rowOf(",");
  EXPECT_EQ(cellText(editor->tableView(), comma, PuncMapEditor::symbolColumn), ",");
  EXPECT_EQ(cellText(editor->tableView(), comma, PuncMapEditor::replacementColumn), "，");
  EXPECT_TRUE(commands().empty());
  EXPECT_FALSE(std::filesystem::exists(dataFile("PunctuationMapping.plist")));
}

TEST_F(PuncMapEditorTest, AnEmptyMapMeansTheDefaultPairs) {
  // Replaces the pairs the fixture set, so the editor has to supply the defaults itself.
  config.setPuncMapDict({});
  open();
  EXPECT_EQ(editor->puncList().size(), 33u);
  EXPECT_EQ(config.puncMapDict(), BaseConfigManager::defaultPunctuationMapping());
  EXPECT_TRUE(commands().empty());
}

TEST_F(PuncMapEditorTest, ARenameLeavesNoOldKey) {
  open();
  const int comma = rowOf(",");
  editCell(editor->tableView(), comma, PuncMapEditor::symbolColumn, "a");
  // The row keeps its place after the rename, although "a" sorts after symbols further down.
  EXPECT_EQ(editor->puncList()[comma], "a");
  EXPECT_FALSE(config.puncMapDict().contains(","));
  EXPECT_EQ(config.puncMapDict().at("a"), "，");
  // Removing the old key and adding the new one share one write, so no reload sees the replacement
  // missing.
  ASSERT_EQ(reloads.snapshots.size(), 1u);
  EXPECT_FALSE(reloads.snapshots[0].contains(","));
  EXPECT_EQ(strings(reloads.snapshots[0]).at("a"), "，");
  EXPECT_EQ(cellText(editor->tableView(), comma, PuncMapEditor::replacementColumn), "，");
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(PuncMapEditorTest, ANewRowsValueFirstMakesTheEmptySymbolWhichThenMoves) {
  open();
  editor->addRow();
  const int last = static_cast<int>(editor->puncList().size()) - 1;
  // The default pairs fill rows 0 to 32, so the added row is 33.
  EXPECT_EQ(last, 33);
  EXPECT_EQ(editor->puncList()[last], "");
  EXPECT_EQ(selectedRows(editor->tableView()), QList<int>({last}));
  EXPECT_TRUE(reloads.snapshots.empty()) << "a new row writes nothing";

  editCell(editor->tableView(), last, PuncMapEditor::replacementColumn, "¿");
  ASSERT_EQ(reloads.snapshots.size(), 1u);
  // The replacement typed first is stored under the empty symbol, and the rename below has to
  // carry it along.
  EXPECT_EQ(strings(reloads.snapshots[0]).at(""), "¿");
  editCell(editor->tableView(), last, PuncMapEditor::symbolColumn, "a");
  ASSERT_EQ(reloads.snapshots.size(), 2u);
  EXPECT_FALSE(reloads.snapshots[1].contains(""));
  EXPECT_EQ(strings(reloads.snapshots[1]).at("a"), "¿");
  // 33 default pairs and the new one; a leftover empty symbol would make 35.
  EXPECT_EQ(stored().size(), 34u);
}

TEST_F(PuncMapEditorTest, ADuplicateSymbolIsRefused) {
  open();
  const int comma = rowOf(",");
  editCell(editor->tableView(), comma, PuncMapEditor::symbolColumn, ".");
  ASSERT_EQ(dialogs.shown().size(), 1u);
  const auto& alert = dialogs.shown()[0];
  EXPECT_EQ(alert.alert.message, "映射英文符号不可以重复。");
  EXPECT_EQ(alert.alert.informative, "错误！");
  EXPECT_EQ(alert.alert.buttons, QStringList({"好"}));
  EXPECT_EQ(alert.alert.style, AlertStyle::critical);
  EXPECT_TRUE(alert.sheet);
  // The refusal leaves the list as it was, and the cell shows the old symbol again.
  EXPECT_EQ(editor->puncList()[comma], ",");
  EXPECT_EQ(cellText(editor->tableView(), comma, PuncMapEditor::symbolColumn), ",");
  EXPECT_TRUE(reloads.snapshots.empty());

  // Its own symbol again is no duplicate: stored without alert.
  editCell(editor->tableView(), comma, PuncMapEditor::symbolColumn, ",");
  // Still the one alert from before; the unchanged symbol adds a write but no second alert.
  EXPECT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(reloads.snapshots.size(), 1u);
  EXPECT_EQ(config.puncMapDict(), BaseConfigManager::defaultPunctuationMapping());
}

TEST_F(PuncMapEditorTest, ThreeDeletesWriteThreeTimes) {
  open();
  const std::vector<std::string> before = editor->puncList();
  // The rows lie apart on purpose: deleting row 2 first would shift the symbols of rows 5 and 9
  // and remove the wrong ones.
  selectRows(editor->tableView(), {2, 5, 9});
  editor->deleteRow();
  EXPECT_EQ(count("configNeedsReload"), 3u);
  ASSERT_EQ(reloads.snapshots.size(), 3u);
  // From the highest row down: each write lacks one more of the symbols.
  EXPECT_FALSE(reloads.snapshots[0].contains(before[9]));
  EXPECT_TRUE(reloads.snapshots[0].contains(before[5]));
  EXPECT_FALSE(reloads.snapshots[1].contains(before[5]));
  EXPECT_TRUE(reloads.snapshots[1].contains(before[2]));
  // 33 pairs less the three deleted.
  EXPECT_EQ(reloads.snapshots[2].size(), 30u);
  for (int row : {2, 5, 9}) {
    EXPECT_FALSE(config.puncMapDict().contains(before[row]));
    EXPECT_EQ(std::count(editor->puncList().begin(), editor->puncList().end(), before[row]), 0);
  }
  EXPECT_EQ(editor->tableView()->model()->rowCount(), 30);
}

TEST_F(PuncMapEditorTest, TheCornerBracketQuotesWriteFourTimes) {
  open();
  editor->setQuote();
  ASSERT_EQ(dialogs.openSheets(), 1);
  EXPECT_EQ(dialogs.shown()[0].alert.message, "一键映射直角引号");
  EXPECT_EQ(dialogs.shown()[0].alert.buttons, QStringList({"继续", "取消"}));
  // Button 1 is "取消", which must leave the map and the file alone.
  dialogs.answer(1);
  EXPECT_TRUE(reloads.snapshots.empty()) << "cancelled";

  editor->setQuote();
  dialogs.answer(0);
  ASSERT_EQ(reloads.snapshots.size(), 4u);
  EXPECT_EQ(strings(reloads.snapshots[0]).at("["), "「");
  // After the first write only "[" has changed; "]" still has its default replacement.
  EXPECT_EQ(strings(reloads.snapshots[0]).at("]"), "】");
  EXPECT_EQ(strings(reloads.snapshots[3]).at("}"), "』");
  StringMap expected = BaseConfigManager::defaultPunctuationMapping();
  expected["["] = "「";
  expected["]"] = "」";
  expected["{"] = "『";
  expected["}"] = "』";
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(config.puncMapDict(), expected);
  EXPECT_EQ(cellText(editor->tableView(), rowOf("{"), PuncMapEditor::replacementColumn), "『");
}

TEST_F(PuncMapEditorTest, ResetRestoresTheThirtyThreePairs) {
  open();
  selectRows(editor->tableView(), {0, 1});
  editor->deleteRow();
  // The two deletes moved "," up by two rows, so its row is looked up at this point.
  editCell(editor->tableView(), rowOf(","), PuncMapEditor::replacementColumn, "x");
  editor->resetButtonDidTap();
  EXPECT_EQ(dialogs.shown().back().alert.message, "重置映射符号到默认配置，此行为不可恢复。");
  EXPECT_EQ(dialogs.shown().back().alert.style, AlertStyle::warning);
  dialogs.answer(0);
  EXPECT_EQ(config.puncMapDict(), BaseConfigManager::defaultPunctuationMapping());
  EXPECT_EQ(stored(), BaseConfigManager::defaultPunctuationMapping());
  EXPECT_EQ(editor->puncList().size(), 33u);
  EXPECT_EQ(editor->tableView()->model()->rowCount(), 33);
  // Two deletes, one edit and the reset make one command each.
  EXPECT_EQ(count("configNeedsReload"), 4u);
}

TEST_F(PuncMapEditorTest, TheStyleDisablesTheTableAndHidesTheQuoteButton) {
  config.setPuncStyle(2);
  open();
  EXPECT_EQ(editor->styleSelector()->currentIndex(), 2);
  EXPECT_FALSE(editor->tableView()->isEnabled());
  EXPECT_TRUE(editor->setQuoteButton()->isHidden());
  editor->applyStyle(0);
  EXPECT_TRUE(editor->tableView()->isEnabled());
  EXPECT_FALSE(editor->setQuoteButton()->isHidden());
  EXPECT_EQ(saved().at("PuncStyle").integer(), 0);
  editor->applyStyle(1);
  EXPECT_FALSE(editor->tableView()->isEnabled());
  EXPECT_TRUE(editor->setQuoteButton()->isHidden());
  EXPECT_EQ(config.puncStyle(), 1);
  // One command for each applyStyle() call; setting the style before opening and the opening
  // itself send none.
  EXPECT_EQ(count("configNeedsReload"), 2u);
}

TEST_F(PuncMapEditorTest, TheTablesEditorStoresItsTextEvenUnchanged) {
  open();
  QTableView* table = editor->tableView();
  const QModelIndex cell = table->model()->index(rowOf("$"), PuncMapEditor::replacementColumn);
  table->setCurrentIndex(cell);
  table->edit(cell);
  auto* field = qobject_cast<QLineEdit*>(table->indexWidget(cell));
  // The cell's editor has to be a line edit, since the test reads and sets its text directly.
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "¥");
  commitOpenEdit(table);
  EXPECT_EQ(reloads.snapshots.size(), 1u) << "confirmed without a change, still written";

  table->edit(cell);
  field = qobject_cast<QLineEdit*>(table->indexWidget(cell));
  ASSERT_NE(field, nullptr);
  // Text in the field is not stored yet; addRow() has to commit it before it appends a row.
  field->setText("￥");
  editor->addRow();  // ends the edit first
  EXPECT_EQ(config.puncMapDict().at("$"), "￥");
  // The second write is the pending text; the new row adds none.
  EXPECT_EQ(reloads.snapshots.size(), 2u);
}

}  // namespace
}  // namespace zanvo::setting
