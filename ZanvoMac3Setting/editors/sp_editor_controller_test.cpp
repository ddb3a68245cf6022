/*
 * Runs the editor on scheme files in the fixture's document folder and checks the widgets, the
 * alerts and the files written back. Cell edits are made with setText() on the table items, which
 * raises itemChanged as typing does, so they travel the full way through the model to the file.
 * Field and name box changes made from code do not raise the signals of a user's action, so the
 * tests call bootButtonChanged(), reload() and save() themselves. The scheme in use is "小鹤" unless
 * a test sets another.
 */
#include "ZanvoMac3Setting/editors/sp_editor_controller.h"

#include <filesystem>
#include <fstream>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "tables/double_pinyin_scheme.h"

namespace zanvo::setting {
namespace {

using tables::SchemeTable;
using ::testing::ElementsAre;

PlistDict dictOf(const SchemeTable& t) {
  PlistDict d;
  for (const auto& [k, v] : t) d.emplace(k, v);
  return d;
}

class SPEditorControllerTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  SPEditorControllerTest() {
    // "Author" is a key the editor has no field for; it is here to show that a save keeps it.
    writeScheme("小鹤", {{"Version", "2.0"},
                         {"Sheng", dictOf({{"v", "zh"}, {"o", "sh"}})},
                         {"Yun", dictOf({{"q", "iu"}})},
                         {"Special", dictOf({{"aa", "a"}})},
                         {"Author", "someone"}});
    writeScheme("小鹤_rev", {{"Version", "2.0"}});
    // The older flat layout: codes at the top level, with neither a version nor separate tables.
    writeScheme("旧", {{"ea", "a"}, {"oo", "o"}});
    config.setInputPlanName("小鹤");
  }
  std::string file(const std::string& name) const {
    return (documentFolder() / "KeyMaps" / (name + ".plist")).string();
  }
  void writeScheme(const std::string& name, const PlistDict& root) const {
    std::filesystem::create_directories(documentFolder() / "KeyMaps");
    // ASSERT_TRUE is allowed only in functions returning void. A failure leaves this helper but
    // not its caller, so the test runs on and is reported as failed.
    ASSERT_TRUE(getPlistTool()->writePlist(file(name), PlistValue(root)));
  }
  SchemeTable table(const std::string& name, const char* key) const {
    // The "?" entry stands for a table that could not be had, so a missing table cannot pass for
    // an empty one when a test expects SchemeTable{}.
    return tables::schemeTable(getPlistTool()->readPlistDict(file(name)), key).value_or(SchemeTable{{"?", "?"}});
  }
  // Follows the row order of the key table: 'q' is 0, 'v' is 22 and ';' is 26. A key outside the
  // string would give -1, for which the table has no item.
  static int row(char key) { return static_cast<int>(std::string_view("qwertyuiopasdfghjklzxcvbnm;").find(key)); }
  // The editor reacts before setText() returns. In the special table it replaces the items, so
  // each edit and check fetches its item anew.
  static void edit(QTableWidget* t, int r, int c, const QString& text) { t->item(r, c)->setText(text); }

  // Parent of the editors, which are locals of the tests and so are destroyed before it.
  QWidget window;
};

TEST_F(SPEditorControllerTest, OpensOnTheSchemeInUse) {
  SPEditorController editor(context, &window);
  QStringList names;
  for (int i = 0; i < editor.fileList()->count(); ++i) names << editor.fileList()->itemText(i);
  // Sorted because the test is about which names are listed, not about their order in the box.
  names.sort();
  EXPECT_THAT(names, ElementsAre("小鹤", "旧")) << "\"_rev\" files are not schemes";
  EXPECT_EQ(editor.fileList()->currentText(), "小鹤");
  ASSERT_EQ(editor.planTableView()->rowCount(), 27);
  QString keys;
  for (int r = 0; r < 27; ++r) keys += editor.planTableView()->item(r, 0)->text();
  EXPECT_EQ(keys, "qwertyuiopasdfghjklzxcvbnm;");
  EXPECT_EQ(editor.planTableView()->item(row('v'), 1)->text(), "zh");
  EXPECT_FALSE(editor.planTableView()->item(0, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_EQ(editor.specialTableView()->rowCount(), 1);
}

TEST_F(SPEditorControllerTest, EditsAndSave) {
  SPEditorController editor(context, &window);
  // Values separated by a space are stored with a bar: "zh ch" is saved as "zh|ch".
  edit(editor.planTableView(), row('i'), 1, "zh ch");
  // Emptying the cell takes the key out of the saved table; "v" is absent from the expected
  // initials below.
  edit(editor.planTableView(), row('v'), 1, "");
  edit(editor.planTableView(), row('q'), 2, "iu ue");
  // The boot key o replaces the initial o carried.
  editor.bootButtonField()->setText("o");
  editor.bootButtonChanged();
  editor.save();
  EXPECT_EQ(editor.result(), QDialog::Accepted);
  // The boot key is stored among the initials with an empty value, so "o" loses the "sh" it had in
  // the file.
  EXPECT_EQ(table("小鹤", "Sheng"), (SchemeTable{{"i", "zh|ch"}, {"o", ""}}));
  EXPECT_EQ(table("小鹤", "Yun"), (SchemeTable{{"q", "iu|ue"}}));
  EXPECT_EQ(getPlistTool()->readPlistDict(file("小鹤")).at("Author"), PlistValue("someone"));
  EXPECT_TRUE(commands().empty()) << "the editor tells the input method nothing";
}

TEST_F(SPEditorControllerTest, BootKeyEntries) {
  SPEditorController editor(context, &window);
  struct Case {
    const char* typed;
    const char* shown;
  };
  // The cases share one editor and build on each other. "o" is accepted first, so the refused
  // entries "ab", ";" and "中" fall back to it; "V" keeps its case, and an empty entry clears the
  // key.
  for (const Case& c :
       {Case{"o", "o"}, Case{"ab", "o"}, Case{";", "o"}, Case{"中", "o"}, Case{"V", "V"}, Case{"", ""}}) {
    editor.bootButtonField()->setText(QString::fromUtf8(c.typed));
    editor.bootButtonChanged();
    EXPECT_EQ(editor.bootButtonField()->text(), QString::fromUtf8(c.shown)) << c.typed;
  }
}

TEST_F(SPEditorControllerTest, SpecialCodesAndTheDuplicateAlert) {
  SPEditorController editor(context, &window);
  editor.spAdd();
  ASSERT_EQ(editor.specialTableView()->rowCount(), 2);
  // Rows sorted by code: "aa", "code".
  EXPECT_EQ(editor.specialTableView()->item(1, 0)->text(), "code");
  // The code "aa" already belongs to row 0, so this edit must be refused.
  edit(editor.specialTableView(), 1, 0, "aa");
  ASSERT_EQ(dialogs.openSheets(), 1);
  const AlertSpec& alert = dialogs.shown().back().alert;
  EXPECT_EQ(alert.style, AlertStyle::critical);
  EXPECT_EQ(alert.message, "同编码映射请写在同一条中用竖线“|”分隔。");
  EXPECT_EQ(alert.informative, "错误！");
  EXPECT_THAT(alert.buttons, ElementsAre("好"));
  EXPECT_EQ(editor.specialTableView()->item(1, 0)->text(), "code") << "the edit is refused";
  // "ee" sorts after "aa", so the row keeps index 1 and the next line can still address it.
  edit(editor.specialTableView(), 1, 0, "ee");
  edit(editor.specialTableView(), 1, 1, "e ei");
  editor.spAdd();  // an untouched placeholder is not saved
  editor.save();
  EXPECT_EQ(table("小鹤", "Special"), (SchemeTable{{"aa", "a"}, {"ee", "e|ei"}}));
}

TEST_F(SPEditorControllerTest, LegacyReloadNewAndNames) {
  SPEditorController editor(context, &window);
  editor.fileList()->setCurrentText("旧");
  // Setting the box alone changes only the name; the content of "旧" comes in here.
  editor.reload();
  // Both flat entries, "ea" and "oo", turn up as special codes.
  EXPECT_EQ(editor.specialTableView()->rowCount(), 2);
  editor.save();
  const PlistDict saved = getPlistTool()->readPlistDict(file("旧"));
  // Saving converts the file to the current layout, with a version and separate tables.
  EXPECT_EQ(saved.at("Version"), PlistValue("2.0"));
  EXPECT_EQ(table("旧", "Special"), (SchemeTable{{"ea", "a"}, {"oo", "o"}}));
  // The initials are written as an empty table; a missing one would read as "?".
  EXPECT_EQ(table("旧", "Sheng"), SchemeTable{});

  // A second editor, since the successful save closed the first.
  SPEditorController other(context, &window);
  other.clearAll();
  EXPECT_EQ(other.fileList()->currentText(), "new");
  EXPECT_EQ(other.planTableView()->item(row('v'), 1)->text(), "");
  // A refused name is said, and nothing is written.
  other.fileList()->setCurrentText("../x");
  other.save();
  EXPECT_NE(other.result(), QDialog::Accepted);
  EXPECT_EQ(dialogs.shown().back().alert.message, "方案没有保存");
  // This is where "../x" would lead, starting from the KeyMaps folder.
  EXPECT_FALSE(std::filesystem::exists(documentFolder() / "x.plist"));
  // An empty name: nothing happens, the sheet stays.
  other.fileList()->setCurrentText("");
  // The earlier alert stays in the record, so silence is shown by an unchanged count.
  const size_t alerts = dialogs.shown().size();
  other.save();
  EXPECT_EQ(dialogs.shown().size(), alerts);
  // A scheme that types nothing is not saved, whatever its name.
  other.fileList()->setCurrentText("sub/x");
  // The same name is accepted further down once the scheme has content, so this refusal is due to
  // the blank scheme and not to the slash.
  other.save();
  EXPECT_NE(other.result(), QDialog::Accepted);
  EXPECT_EQ(dialogs.shown().back().alert.message, "方案没有保存");
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(), ::testing::HasSubstr("没有映射任何音节"));
  EXPECT_FALSE(std::filesystem::exists(documentFolder() / "KeyMaps/sub/x.plist"));
  // A subfolder name is fine.
  edit(other.planTableView(), row('b'), 1, "b");
  edit(other.planTableView(), row('a'), 2, "a");
  other.save();
  EXPECT_EQ(other.result(), QDialog::Accepted);
  EXPECT_TRUE(std::filesystem::exists(documentFolder() / "KeyMaps/sub/x.plist"));
}

// A bad value is named and nothing is written; a built-in scheme's edit is
// saved under a new name the user confirms, and the pane hears of it.
TEST_F(SPEditorControllerTest, BadValuesAndBuiltInNames) {
  // Kept to compare with the file later: it has to be unchanged after the refused save and after
  // the save under another name.
  const PlistDict shipped = {{"Version", "2.0"}, {"Sheng", dictOf({{"v", "zh"}})}, {"Yun", dictOf({{"o", "uo|o"}})}};
  writeScheme("自然码", shipped);
  config.setInputPlanName("自然码");
  SPEditorController editor(context, &window);
  QStringList saved;
  QObject::connect(&editor, &SPEditorController::schemeSaved, [&](const QString& name) { saved << name; });

  edit(editor.planTableView(), row('o'), 2, "io");
  editor.save();
  EXPECT_NE(editor.result(), QDialog::Accepted);
  // The name is a built-in one as well, yet the bad value is reported first; the question about
  // the name comes only once the values are good.
  ASSERT_EQ(dialogs.messages(), QStringList{"方案没有保存"});
  EXPECT_EQ(dialogs.shown()[0].alert.informative, "按键 o 的韵母“io”中，“io”不是拼音的韵母。");
  // Closes the alert, so that the count of open sheets below is that of the name question alone.
  ASSERT_TRUE(dialogs.answer(0));

  edit(editor.planTableView(), row('o'), 2, "uo");
  editor.save();
  ASSERT_EQ(dialogs.openSheets(), 1);
  const AlertSpec& ask = dialogs.shown().back().alert;
  EXPECT_EQ(ask.message, "“自然码”是内置方案");
  EXPECT_TRUE(ask.hasTextField);
  EXPECT_EQ(ask.fieldText, "自然码（我的）");
  EXPECT_EQ(ask.buttons, (QStringList{"另存", "取消"}));
  EXPECT_EQ(getPlistTool()->readPlistDict(file("自然码")), shipped) << "the built-in file stays";
  EXPECT_TRUE(saved.isEmpty());

  // The blanks around the name are trimmed: the box, the file and the signal all carry the name
  // without them.
  ASSERT_TRUE(dialogs.answer(0, " 自然码（我的） "));
  EXPECT_EQ(editor.result(), QDialog::Accepted);
  EXPECT_EQ(editor.fileList()->currentText(), "自然码（我的）");
  EXPECT_EQ(table("自然码（我的）", "Yun"), (SchemeTable{{"o", "uo"}}));
  EXPECT_EQ(getPlistTool()->readPlistDict(file("自然码")), shipped);
  // One entry: the signal is sent for the save that wrote a file, not for the two attempts before
  // it.
  EXPECT_EQ(saved, QStringList{"自然码（我的）"});
}

TEST_F(SPEditorControllerTest, AnUnreadableSchemeIsSaidOnOpeningAndReload) {
  std::filesystem::create_directories(documentFolder() / "KeyMaps");
  // The explicit length of 13 is needed because the text begins with a zero byte and would
  // otherwise end there. The temporary stream closes at the end of the statement, before the
  // editor reads the file.
  std::ofstream(file("坏"), std::ios::binary) << std::string("\x00\xffnot a plist", 13);
  config.setInputPlanName("坏");
  SPEditorController editor(context, &window);
  // The opening warning waits in the event loop and appears only when events are processed; the
  // warnings after reload() come at once.
  QCoreApplication::processEvents();
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown().back().alert.message, "方案“坏”读不出来，编辑器里是空白方案");
  EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(),
              ::testing::AllOf(::testing::HasSubstr("方案文件不是属性列表（plist）字典: " + file("坏")),
                               ::testing::HasSubstr("不会被覆盖")));
  EXPECT_EQ(editor.planTableView()->item(row('v'), 1)->text(), "");

  editor.fileList()->setCurrentText("小鹤");
  editor.reload();
  // Loading a good scheme clears the earlier problem, so no second alert follows.
  EXPECT_EQ(dialogs.shown().size(), 1u) << "a sound scheme opens without a word";
  editor.fileList()->setCurrentText("坏");
  editor.reload();
  // The same file warns again on each load; having been reported once does not silence it.
  EXPECT_EQ(dialogs.shown().size(), 2u);
}

}  // namespace
}  // namespace zanvo::setting
