/*
 * Exercises the input-mode pane's model without widgets, checking what a change leaves in the
 * settings, the saved file, the bus messages and the alerts. A test usually prepares settings and
 * document files first, because the first call of model() constructs the model, which installs and
 * lists files. It then sets a property or calls an action and inspects the fixture's config, bus,
 * dialogs and queue. These outlive the model, so remake() acts like reopening the pane on the same
 * settings. Posted messages and alerts pile up until cleared, so most steps clear them first.
 */
#include "ZanvoMac3Setting/panes/input_mode_model.h"

#include <filesystem>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/testing/setting_test_support.h"
#include "engine/testing/scoped_env.h"
#include "tables/tables_test_support.h"
#include "tables/testing/scheme_files.h"

namespace zanvo::setting {
namespace {

// The same text is written as the scheme file and later expected in "spScheme.plist", so these
// comparisons demand an exact copy, byte for byte.
const std::string kScheme = tables::testing::schemeFileText();

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::Words;

class InputModeModelTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  // A model made now, on what the scratch home holds.
  InputModeModel& model() {
    // Construction waits for the first use, so whatever a test writes before it is what the
    // constructor sees. Later calls return the same model until remake().
    if (!model_) {
      model_ = std::make_unique<InputModeModel>(context);
      model_->setProgressSheet(&sheet);
    }
    return *model_;
  }
  // Only destroys the model; the next model() builds the new one. A reference taken from model()
  // earlier dangles after this.
  void remake() { model_.reset(); }

  // The model keeps a plain pointer to the sheet, so the sheet must live longer than the model.
  tables::testing::FakeSheet sheet;
  // Answers scheme reloads on the bus while the command is being posted, so tests can check the
  // alert without advancing the queue. With plan and error left empty, its answer counts as the
  // requested scheme being in force.
  testing::AnsweringInputMethod inputMethod{bus, config};
  // A second input method on the same bus, silent until a test needs it.
  testing::AnsweringInputMethod secondInputMethod{bus, config, true};
  // Declared last so that it is destroyed first, while the sheet and both input methods still
  // exist.
  std::unique_ptr<InputModeModel> model_;
};

// The rows pin the precedence. A disabled database without full pinyin is the code table (2).
// Otherwise an enabled database with a table version of 0 or more is expert (3). What is left is
// full pinyin (0) or double pinyin (1) by quanPin. So {true, true, 1} gives 0: the version does
// not count while the database is disabled.
TEST_F(InputModeModelTest, ModeIndexFromTheSettings) {
  struct Case {
    bool quanPin, disableDatabase;
    int32_t codeTableVersion;
    int index;
  };
  for (const Case& c :
       {Case{false, true, -1, 2}, Case{false, true, 1, 2}, Case{true, false, 0, 3}, Case{false, false, 1, 3},
        Case{true, true, 1, 0}, Case{true, false, -1, 0}, Case{false, false, -1, 1}}) {
    config.setQuanPin(c.quanPin);
    config.setDisableDatabase(c.disableDatabase);
    config.setCodeTableVersion(c.codeTableVersion);
    // A new model has no mode chosen in the pane, so the index comes from the settings alone.
    remake();
    EXPECT_EQ(model().inputModeIndex.get(), c.index)
        << c.quanPin << " " << c.disableDatabase << " " << c.codeTableVersion;
  }
}

// Every row starts from versions -1 and an enabled database, so the expected values show what the
// switch itself writes. In the expert rows each version raised to 0 costs one more save: "x", "y"
// without full pinyin raises both and saves 3 times, with full pinyin only the table's and saves
// twice, and with neither table chosen once.
TEST_F(InputModeModelTest, ModeSwitchWritesItsSettingsAndReloadsOnce) {
  struct Case {
    int index;
    std::string assistName, tableName;
    bool quanPinBefore;
    // Expected afterwards:
    bool quanPin, disableDatabase;
    int32_t codeTableVersion, assistVersion;
    // How many "configNeedsReload" messages come before the one "needsReloadDBLink".
    int saves;
  };
  const std::string noAssist(InputModeModel::kNoAssistPlan), noTable(InputModeModel::kNoCodeTable);
  for (const Case& c : {
           Case{0, "x", "y", false, true, false, -1, -1, 4},
           Case{1, noAssist, noTable, true, false, false, -1, -1, 3},
           Case{1, "86版五笔辅码", noTable, true, false, false, -1, 0, 4},
           Case{2, "x", noTable, true, false, true, -1, -1, 3},
           Case{2, "x", "经典版 86 五笔", true, false, true, 0, -1, 4},
           Case{3, "x", "y", false, false, false, 0, 0, 3},
           Case{3, "x", "y", true, true, false, 0, -1, 2},
           Case{3, noAssist, noTable, false, false, false, -1, -1, 1},
       }) {
    SCOPED_TRACE(c.index);
    config.setAssistPlanName(c.assistName);
    config.setCodeTableName(c.tableName);
    config.setQuanPin(c.quanPinBefore);
    config.setCodeTableVersion(-1);
    config.setAssistCodePlanVersion(-1);
    config.setDisableDatabase(false);
    // Super short pinyin is offered on entering full pinyin with it off, and its removal on
    // entering modes 1 or 2 with it on. Matching it to the target mode leaves nothing to offer.
    config.setSuperSP(c.index == 0);  // no offer in this test
    remake();
    // The model is built by the next line's model(), after this clearing, so a command posted
    // during construction would also break the comparison below.
    bus.clearPosted();
    model().inputModeIndex.set(c.index);
    // The last row needs the remembered choice: it ends with quanPin false, the database enabled
    // and version -1, which the settings alone would show as double pinyin (1), yet the control
    // must stay on 3.
    EXPECT_EQ(model().inputModeIndex.get(), c.index);
    EXPECT_EQ(config.quanPin(), c.quanPin);
    EXPECT_EQ(config.disableDatabase(), c.disableDatabase);
    EXPECT_EQ(config.codeTableVersion(), c.codeTableVersion);
    EXPECT_EQ(config.assistCodePlanVersion(), c.assistVersion);
    // Parentheses select the constructor that repeats one value c.saves times. The database reload
    // is expected last, once the final setting has been saved.
    Words expected(c.saves, "configNeedsReload");
    expected.push_back("needsReloadDBLink");
    EXPECT_EQ(commands(), expected);
    // The file is compared as well as config, because a setter that changed only the memory would
    // pass the checks above.
    const PlistDict file = saved();
    EXPECT_EQ(file.at("QuanPin"), PlistValue(c.quanPin));
    EXPECT_EQ(file.at("DisableDatabase"), PlistValue(c.disableDatabase));
    EXPECT_EQ(file.at("CodeTableVersion").integer(), c.codeTableVersion);
    EXPECT_EQ(file.at("AssistCodePlanVersion").integer(), c.assistVersion);
    EXPECT_EQ(dialogs.openSheets(), 0);
  }
}

// Choosing the current mode again is not skipped: two identical switches ask for two database
// reloads. An index outside 0 to 3 is ignored and the shown mode stays.
TEST_F(InputModeModelTest, SwitchingToTheModeShownStillReloadsOnce) {
  config.setQuanPin(true);
  config.setSuperSP(true);
  model().inputModeIndex.set(0);
  model().inputModeIndex.set(0);
  EXPECT_EQ(count("needsReloadDBLink"), 2u);
  bus.clearPosted();
  model().inputModeIndex.set(7);
  EXPECT_TRUE(commands().empty()) << "an index no control offers changes nothing";
  EXPECT_EQ(model().inputModeIndex.get(), 0);
}

TEST_F(InputModeModelTest, TheDelayedRefreshOnlyRefreshes) {
  config.setSuperSP(true);
  int refreshed = 0;
  // The count must still be 0 after the switch and 299 ms, so this observer also proves that the
  // switch itself does not announce the property.
  model().expertQuanpinMode.observe([&] { ++refreshed; });
  model().inputModeIndex.set(1);
  // Drops the switch's own commands, so whatever is seen from here on comes from the delayed job.
  bus.clearPosted();
  queue.advance(std::chrono::milliseconds(299));
  EXPECT_EQ(refreshed, 0);
  queue.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(refreshed, 1);
  // Refreshing must announce without going through the setter, or it would write quanPin and post
  // a save.
  EXPECT_FALSE(config.quanPin());
  EXPECT_TRUE(commands().empty()) << "outside expert mode the refresh stores nothing";

  // In expert mode the same property swaps full and double pinyin.
  model().inputModeIndex.set(3);
  // Within expert mode, changing between full and double pinyin is an ordinary save: one
  // "configNeedsReload" and no database reload, unlike a mode switch.
  bus.clearPosted();
  model().expertQuanpinMode.set(true);
  EXPECT_TRUE(config.quanPin());
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload"));
}

// In both dialogs button 0 ends with super short pinyin off and button 1 with it on. For the
// opening offer 0 therefore means no change, while for the closing offer 1 does.
TEST_F(InputModeModelTest, EachOfferShowsOnce) {
  struct Case {
    int to;
    bool superSPBefore;
    int answer;
    bool superSPAfter;
    const char* message;
    const char* mark;
  };
  for (const Case& c : {Case{0, false, 0, false, "启用超级简拼?", "OpenSuperSPMark"},
                        Case{0, false, 1, true, "启用超级简拼?", "OpenSuperSPMark"},
                        Case{1, true, 0, false, "关闭超级简拼?", "CloseSuperSPMark"},
                        Case{2, true, 1, true, "关闭超级简拼?", "CloseSuperSPMark"}}) {
    SCOPED_TRACE(std::to_string(c.to) + " answer " + std::to_string(c.answer));
    // The marks that an offer was made live in the user defaults and survive remake(), so without
    // this clearing a later row with the same mark would get no offer.
    userDefaults.clear();
    dialogs.clear();
    bus.clearPosted();
    config.setSuperSP(c.superSPBefore);
    remake();
    model().inputModeIndex.set(c.to);
    ASSERT_EQ(dialogs.openSheets(), 1);
    EXPECT_EQ(dialogs.shown().back().alert.message, c.message);
    EXPECT_EQ(dialogs.shown().back().alert.buttons.size(), 2);
    EXPECT_EQ(count("needsReloadDBLink"), 1u) << "the switch does not wait for the answer";
    bus.clearPosted();
    dialogs.answer(c.answer);
    EXPECT_EQ(config.superSP(), c.superSPAfter);
    // An answer that keeps the present value saves nothing and posts nothing.
    EXPECT_EQ(commands(), c.superSPAfter != c.superSPBefore ? Words{"configNeedsReload"} : Words{});
    // The mark is set by either answer; declining counts as having been asked.
    EXPECT_TRUE(userDefaults.value(c.mark).toBool());

    // Never again, whatever the answer was.
    config.setSuperSP(c.superSPBefore);
    // The setting is back at the value that led to the offer, so only the mark can hold it back,
    // first in the same model and then in a new one.
    model().inputModeIndex.set(c.to);
    remake();
    model().inputModeIndex.set(c.to);
    // shown() keeps answered alerts too, so 1 means that no second offer ever appeared, not merely
    // that none is open.
    EXPECT_EQ(dialogs.shown().size(), 1u);
  }
  // No offer when it would change nothing.
  userDefaults.clear();
  // With the marks gone, the absence of an offer here follows from the setting alone: already on
  // for full pinyin, already off for modes 2 and 3.
  dialogs.clear();
  config.setSuperSP(true);
  model().inputModeIndex.set(0);
  config.setSuperSP(false);
  model().inputModeIndex.set(2);
  model().inputModeIndex.set(3);
  EXPECT_TRUE(dialogs.shown().empty());
}

// The second entry names the code length and the third the length plus one: 4 gives 四码 and 第五码, 5
// gives 五码 and 第六码.
TEST_F(InputModeModelTest, CommitMethodsFollowTheCodeLength) {
  EXPECT_THAT(InputModeModel::commitMethods(4),
              ElementsAre("空格上屏", "四码唯一上屏", "统一第五码顶", "空码顶字上屏", "空码直接上屏"));
  EXPECT_THAT(InputModeModel::commitMethods(5),
              ElementsAre("空格上屏", "五码唯一上屏", "统一第六码顶", "空码顶字上屏", "空码直接上屏"));
  struct Case {
    const char* text;
    int32_t stored;
    const char* method1;
    const char* method2;
  };
  // Each numeral falls back to 四 on its own when it has no word. 10 gives 十码, but 11 has none and
  // becomes 第四码; 12 and -2 fall back in both places. For 3, 第四码 is the true 3 + 1. Text that is
  // not wholly a number, like "5x", or does not fit 32 bits is stored as 4, so its third entry is
  // 第五码.
  for (const Case& c :
       {Case{"12", 12, "四码唯一上屏", "统一第四码顶"}, Case{"", 4, "四码唯一上屏", "统一第五码顶"},
        Case{"abc", 4, "四码唯一上屏", "统一第五码顶"}, Case{"10", 10, "十码唯一上屏", "统一第四码顶"},
        Case{"3", 3, "三码唯一上屏", "统一第四码顶"}, Case{"-2", -2, "四码唯一上屏", "统一第四码顶"},
        Case{"99999999999", 4, "四码唯一上屏", "统一第五码顶"}, Case{"5x", 4, "四码唯一上屏", "统一第五码顶"}}) {
    SCOPED_TRACE(c.text);
    bus.clearPosted();
    // One model serves all rows, so the count is taken relative to the start. "abc" follows a
    // stored 4 and stores 4 again, and must still announce and save once.
    const int before = model().upMethodsList.announcements();
    model().codeLength.set(c.text);
    EXPECT_EQ(config.codeLength(), c.stored);
    EXPECT_EQ(saved().at("CodeLength").integer(), c.stored);
    // The control shows the number that was stored, not the text typed: "5x" comes back as "4".
    EXPECT_EQ(model().codeLength.get(), std::to_string(c.stored));
    EXPECT_EQ(model().upMethodsList.get()[1], c.method1);
    EXPECT_EQ(model().upMethodsList.get()[2], c.method2);
    EXPECT_EQ(model().upMethodsList.announcements(), before + 1);
    EXPECT_THAT(commands(), ElementsAre("configNeedsReload"));
  }
}

// Setting one member of a pair clears the other in the same step. switchEmptyClean stands above
// the first pair: switching it off clears both members, and switching it on sets emptyClean and
// leaves the space variant off.
TEST_F(InputModeModelTest, ExclusivePairs) {
  InputModeModel& m = model();
  m.emptyClean.set(true);
  m.emptyCleanSpace.set(true);
  EXPECT_FALSE(config.emptyClean());
  EXPECT_TRUE(config.spaceClean());
  m.emptyClean.set(true);
  EXPECT_TRUE(config.emptyClean());
  EXPECT_FALSE(config.spaceClean());
  EXPECT_TRUE(m.switchEmptyClean.get());
  m.switchEmptyClean.set(false);
  EXPECT_FALSE(config.emptyClean());
  EXPECT_FALSE(config.spaceClean());
  EXPECT_FALSE(m.switchEmptyClean.get());
  m.switchEmptyClean.set(true);
  EXPECT_TRUE(config.emptyClean());
  EXPECT_FALSE(saved().at("SpaceClean").boolean().value());

  // Turning the second one on must also make the first read false, so the two can never both be
  // shown as set after a choice in the pane.
  m.revealAssistFirst.set(true);
  EXPECT_FALSE(config.revealAssistLast());
  EXPECT_TRUE(m.revealAssistFirst.get());
  m.revealAssistLast.set(true);
  EXPECT_TRUE(config.revealAssistLast());
  EXPECT_FALSE(m.revealAssistFirst.get());
  EXPECT_EQ(saved().at("RevealAssistLast"), PlistValue(true));
}

TEST_F(InputModeModelTest, PlainPropertiesWriteTheirKeyAndPostOneReload) {
  InputModeModel& m = model();
  struct BoolCase {
    // Points into the model, so the model must not be remade while the table is in use.
    Bindable<bool>* property;
    const char* key;
  };
  // The keys are the names in the saved settings and do not always follow the property: dupToBack
  // is "MoveBack" and assistUserDict is "AssistInUserDict". Changing a key would leave the value
  // already stored under the old one unread.
  for (const BoolCase& c :
       {BoolCase{&m.maskOnlyCharacter, "MaskOnlyCharacter"}, BoolCase{&m.maskAutoReplace, "MaskAutoReplace"},
        BoolCase{&m.revealCode, "RevealCode"}, BoolCase{&m.emptySlide, "EmptySlide"},
        BoolCase{&m.codetableInUserDict, "CodetableInUserDict"}, BoolCase{&m.revealAssist, "RevealAssist"},
        BoolCase{&m.revealedAssistIndicator, "RevealedAssistIndicate"}, BoolCase{&m.assistUserDict, "AssistInUserDict"},
        BoolCase{&m.dupToBack, "MoveBack"}, BoolCase{&m.wordFirst, "WordFirst"}, BoolCase{&m.fullPhrase, "FullPhrase"},
        BoolCase{&m.uen2un, "Uen2un"}, BoolCase{&m.iou2iu, "Iou2iu"}, BoolCase{&m.mg2ng, "Mg2ng"},
        BoolCase{&m.gn2ng, "Gn2ng"}, BoolCase{&m.uei2ui, "Uei2ui"}}) {
    // Writing both values keeps the result independent of the default, and one save is expected
    // even where the value was already the same.
    for (bool value : {true, false}) {
      SCOPED_TRACE(std::string(c.key) + (value ? " on" : " off"));
      bus.clearPosted();
      c.property->set(value);
      EXPECT_EQ(saved().at(c.key), PlistValue(value));
      EXPECT_EQ(c.property->get(), value);
      EXPECT_THAT(commands(), ElementsAre("configNeedsReload"));
    }
  }
  struct IntCase {
    Bindable<int>* property;
    const char* key;
    int value;
  };
  for (const IntCase& c :
       {IntCase{&m.assistMode, "AssistMode", 2}, IntCase{&m.pinyinCorrectionLevel, "PinyinCorrectionLevel", 3},
        IntCase{&m.onScreenMode, "FourCode", 2}}) {
    SCOPED_TRACE(c.key);
    bus.clearPosted();
    c.property->set(c.value);
    EXPECT_EQ(saved().at(c.key).integer(), c.value);
    EXPECT_THAT(commands(), ElementsAre("configNeedsReload"));
  }
  // The loop left the commit method at 2, which allows clearing on an empty code; method 3 does
  // not.
  EXPECT_TRUE(m.canEmptyClean.get());
  m.onScreenMode.set(3);
  EXPECT_FALSE(m.canEmptyClean.get());

  // The mask key's three choices; another stored value shows the first.
  for (int i : {1, 2, 0}) {
    // Ending with 0 makes the check after the loop see the empty key that stands for no wildcard.
    // The option that depends on a wildcard is enabled for 1 and 2 only.
    m.maskKeySelectedIndex.set(i);
    EXPECT_EQ(m.maskKeySelectedIndex.get(), i);
    EXPECT_EQ(m.maskOnlyCharacterEnable.get(), i != 0);
  }
  EXPECT_EQ(saved().at("MaskKey"), PlistValue(""));
  // Written past the control, as a settings file from elsewhere might hold it. A key outside the
  // three choices reads as index 0.
  config.setMaskKey("q");
  EXPECT_EQ(m.maskKeySelectedIndex.get(), 0);
  EXPECT_EQ(m.maskKeyList.get()[1], "使用 ` 键通配");

  // The semicolon of quickExtraComma.
  config.setExtraCode(",;.;");
  // Switching off removes every semicolon, so ",;.;" becomes ",."; switching on appends a single
  // one, giving ",.;".
  EXPECT_TRUE(m.quickExtraComma.get());
  m.quickExtraComma.set(false);
  EXPECT_EQ(saved().at("ExtraCode"), PlistValue(",."));
  m.quickExtraComma.set(true);
  EXPECT_EQ(config.extraCode(), ",.;");
}

TEST_F(InputModeModelTest, ListsOfTheDocumentFolder) {
  // An empty resource folder: no built-in file to install.
  zanvo::testing::ScratchDir resources;
  // Must be in place before model() is first called, since the constructor copies the built-in
  // files and their names would otherwise join the lists.
  zanvo::testing::ScopedEnv env("ZANVO_RESOURCES", resources.path().string());
  // The files up to "y.plist" cover the folder rules: "_rev" companions and other extensions are
  // left out, and a file in a subfolder keeps the folder in its name.
  writeDocument("KeyMaps/小鹤.plist", "x");
  writeDocument("KeyMaps/小鹤_rev.plist", "x");
  writeDocument("KeyMaps/sub/x.plist", "x");
  writeDocument("KeyMaps/notes.txt", "x");
  writeDocument("AssistCodes/形码.txt", "x");
  writeDocument("AssistCodes/sub/x.txt", "x");
  writeDocument("AssistCodes/y.plist", "x");
  writeDocument("五笔.txt", "x");
  // The upper-case cases need a file system that tells case apart; on one that does not, 两个.TXT
  // and 两个.txt would be the same file.
  writeDocument("大写.TXT", "upper");
  writeDocument("两个.TXT", "upper");
  writeDocument("两个.txt", "lower");
  writeDocument("链接.TXT", "upper");
  // The link's target does not exist. A check that follows links would call the name free, and
  // renaming 链接.TXT would then replace the link.
  fs::create_symlink(documentFolder() / "elsewhere.txt", documentFolder() / "链接.txt");
  // The main tables come from the top level only, so this file is not listed, and neither is the
  // folder named "KeyMaps.txt" below, in spite of its ending.
  writeDocument("sub/深.txt", "x");
  writeDocument("KeyMaps.txt/nothing", "x");

  InputModeModel& m = model();
  // Names sort by their bytes, which puts ASCII "sub/x" before Chinese names. The entry for using
  // no table is not sorted in: it stays first, although 不 would come after "sub/x".
  EXPECT_THAT(m.spList.get(), ElementsAre("sub/x", "小鹤"));
  EXPECT_THAT(m.assistList.get(), ElementsAre("不使用辅码", "sub/x", "形码"));
  EXPECT_THAT(m.mainCodeTableList.get(), ElementsAre("不使用主码表", "两个", "五笔", "大写"));
  // Only the extension is lowered, and never over the lower-case file.
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "大写.txt"), "upper");
  EXPECT_FALSE(fs::exists(documentFolder() / "大写.TXT"));
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "两个.txt"), "lower");
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "两个.TXT"), "upper");
  // A name taken by a link that leads nowhere is taken all the same.
  EXPECT_TRUE(fs::is_symlink(documentFolder() / "链接.txt"));
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "链接.TXT"), "upper");
}

// Only the size decides whether a copy is restored, so an edit that keeps the length survives the
// next start, and a built-in file absent from the resource folder is passed over without an error.
TEST_F(InputModeModelTest, BuiltInFilesFollowTheirSizeAndMissingOnesAreSkipped) {
  zanvo::testing::ScratchDir resources;
  zanvo::testing::ScopedEnv env("ZANVO_RESOURCES", resources.path().string());
  zanvo::testing::writeFile(resources.path() / "智能ABC.plist", "shipped");
  zanvo::testing::writeFile(resources.path() / "自然码辅码.txt", "assist");
  zanvo::testing::writeFile(resources.path() / "经典版 86 五笔.txt", "table");

  model();
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "KeyMaps/智能ABC.plist"), "shipped");
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "AssistCodes/自然码辅码.txt"), "assist");
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "经典版 86 五笔.txt"), "table");
  EXPECT_FALSE(fs::exists(documentFolder() / "KeyMaps/小浪双拼.plist")) << "not shipped, skipped";
  EXPECT_THAT(model().spList.get(), ElementsAre("智能ABC"));

  // A copy of another size is restored; one of the same size is kept.
  writeDocument("KeyMaps/智能ABC.plist", "edited by the user");
  // Five bytes, like the shipped "table", so it is taken as unchanged. The scheme edited above has
  // 18 bytes against 7 and is replaced.
  writeDocument("经典版 86 五笔.txt", "tabl!");
  // Installing happens in the constructor, so the changed copies are looked at only by a new
  // model.
  remake();
  model();
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "KeyMaps/智能ABC.plist"), "shipped");
  EXPECT_EQ(zanvo::testing::readFile(documentFolder() / "经典版 86 五笔.txt"), "tabl!");
}

// A table name is kept only if its import succeeds. Broken input restores the earlier name, an
// empty name changes nothing, and the first list entry switches the table off without an import.
TEST_F(InputModeModelTest, ChoosingTablesImportsOrSwitchesOff) {
  writeDocument("mine.txt", "甲\ta\n乙\tb\n");
  // The second row has no code, which is what makes the import fail.
  writeDocument("broken.txt", "甲\ta\n乙\n");
  writeDocument("AssistCodes/形.txt", "中\tz\n国\tg\n");
  InputModeModel& m = model();
  const int canReload = m.canReloadCodeTable.announcements();

  bus.clearPosted();
  m.codetableSelected.set("mine");
  EXPECT_EQ(config.codeTableName(), "mine");
  EXPECT_EQ(config.codeTableVersion(), 1);
  EXPECT_TRUE(m.canReloadCodeTable.get());
  // The order matters: the database is closed before the results are saved, and its reload is
  // asked for only after both saves, when the new settings are complete.
  EXPECT_THAT(commands(), ElementsAre("okToUse", "closeDatabase", "configNeedsReload", "configNeedsReload",
                                      "needsReloadDBLink", "okToUse"));
  EXPECT_GT(m.canReloadCodeTable.announcements(), canReload);

  // A failed import puts the stored name back into the control.
  int nameShown = 0;
  m.codetableSelected.observe([&] { ++nameShown; });
  m.codetableSelected.set("broken");
  EXPECT_EQ(m.codetableSelected.get(), "mine");
  // A control that already shows the rejected name needs the second announcement to go back to
  // "mine".
  EXPECT_EQ(nameShown, 2) << "the choice, then the stored name again";
  // After a failure the sheet must still let the user close it.
  EXPECT_TRUE(sheet.doneEnabled);

  // Empty: only a refresh.
  bus.clearPosted();
  m.codetableSelected.set("");
  EXPECT_TRUE(commands().empty());

  // The list's first entry stops using a main table, as the assist list's
  // does: no import, the version says no table.
  ASSERT_EQ(m.mainCodeTableList.get().front(), "不使用主码表");
  m.codetableSelected.set("不使用主码表");
  EXPECT_EQ(config.codeTableName(), "不使用主码表");
  EXPECT_EQ(config.codeTableVersion(), -1);
  // Two saves, one for the name and one for version -1. Nothing was imported, so the database is
  // neither closed nor reloaded.
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "configNeedsReload"));
  EXPECT_FALSE(m.canReloadCodeTable.get());
  EXPECT_EQ(m.codetableSelected.get(), "不使用主码表");

  m.selectedAssistPlan.set("形");
  EXPECT_EQ(config.assistPlanName(), "形");
  EXPECT_EQ(config.assistCodePlanVersion(), 1);
  bus.clearPosted();
  m.selectedAssistPlan.set("不使用辅码");
  EXPECT_EQ(config.assistPlanName(), "不使用辅码");
  EXPECT_EQ(config.assistCodePlanVersion(), -1);
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "configNeedsReload"));
  EXPECT_FALSE(m.canReloadAssist.get());
  bus.clearPosted();
  m.selectedAssistPlan.set("");
  EXPECT_TRUE(commands().empty());
}

// The router's entry obeys the canReload conditions and the button does not. The button's import
// sets the table version to 1, after which the router's request for the same table goes through.
TEST_F(InputModeModelTest, ReloadTagsAndTheRouterEntry) {
  writeDocument("mine.txt", "甲\ta\n乙\tb\n");
  writeDocument("KeyMaps/小鹤.plist", kScheme);
  config.setInputPlanName("小鹤");
  config.setCodeTableName("mine");
  InputModeModel& m = model();

  bus.clearPosted();
  m.reloadIfPossible(InputModeModel::reloadCodeTable);
  EXPECT_TRUE(commands().empty()) << "code-table mode is off";
  m.reloadButtonDidClick(InputModeModel::reloadCodeTable);
  EXPECT_EQ(config.codeTableVersion(), 1);
  bus.clearPosted();
  m.reloadIfPossible(InputModeModel::reloadCodeTable);
  EXPECT_EQ(count("closeDatabase"), 1u);

  bus.clearPosted();
  m.reloadIfPossible(InputModeModel::reloadScheme);
  // The settings are announced before the scheme reload, so the input method can read the new name
  // before it is told to load the plan.
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "needReloadPlan"));
  EXPECT_EQ(zanvo::testing::readFile(dataFile("spScheme.plist")), kScheme);

  bus.clearPosted();
  dialogs.clear();
  // 9 is no known tag, and the assist reload below is held back because no assist table is in use.
  m.reloadButtonDidClick(9);
  m.reloadIfPossible(InputModeModel::reloadAssist);
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(dialogs.shown().empty()) << "nothing done, nothing said";
}

// 重新载入 says when it is done; a failure says why and claims nothing.
TEST_F(InputModeModelTest, ReloadingSaysItIsDone) {
  writeDocument("mine.txt", "甲\ta\n乙\tb\n");
  writeDocument("AssistCodes/形.txt", "中\tz\n国\tg\n");
  writeDocument("KeyMaps/小鹤.plist", kScheme);
  config.setInputPlanName("小鹤");
  config.setCodeTableName("mine");
  config.setAssistPlanName("形");
  InputModeModel& m = model();

  // The answers and imports finish inside these calls, so three alerts are expected at once, in
  // the order of the calls.
  m.reloadButtonDidClick(InputModeModel::reloadScheme);
  m.reloadButtonDidClick(InputModeModel::reloadCodeTable);
  m.reloadButtonDidClick(InputModeModel::reloadAssist);
  ASSERT_EQ(dialogs.messages(), (QStringList{"双拼方案已重新载入", "码表已重新载入", "辅码已重新载入"}));
  EXPECT_EQ(dialogs.shown()[0].alert.informative, "输入法已按方案文件重新载入双拼方案“小鹤”。");
  EXPECT_EQ(dialogs.shown()[1].alert.informative, "主码表“mine”已从文件重新导入，输入法现在使用它。");
  EXPECT_EQ(dialogs.shown()[2].alert.informative, "辅码“形”已从文件重新导入，输入法现在使用它。");

  // Choosing is not reloading: the control shows the outcome.
  dialogs.clear();
  // This imports the table again just as the button does, but the closing alert belongs to
  // reloading only.
  m.codetableSelected.set("mine");
  EXPECT_TRUE(dialogs.shown().empty());

  // Files that went bad since: no success.
  writeDocument("mine.txt", "甲\ta\n乙\n");
  std::filesystem::remove(documentFolder() / "KeyMaps/小鹤.plist");
  m.reloadButtonDidClick(InputModeModel::reloadCodeTable);
  m.reloadButtonDidClick(InputModeModel::reloadScheme);
  // Just one alert for two failures: the table's failure is told on the progress sheet, the
  // missing scheme file in an alert.
  EXPECT_EQ(dialogs.messages(), QStringList{"无法使用这个双拼方案"});
  EXPECT_TRUE(sheet.doneEnabled);
}

// Success is told only when the input method says the scheme is in force;
// anything else is a warning with the cause and what to do.
TEST_F(InputModeModelTest, ASchemeTheInputMethodDidNotTakeIsNeverToldAsDone) {
  writeDocument("KeyMaps/小鹤.plist", kScheme);
  config.setInputPlanName("小鹤");
  InputModeModel& m = model();
  struct Case {
    const char* what;
    bool silent;
    // What the input method reports: the scheme it has in force, and why it could not load the
    // requested one.
    std::string plan, error;
    QString message;
    std::string informative;  // a part of it
  };
  // The cause is told from the two reported values. An error is quoted as it is. A different name
  // without an error, here 智能ABC, means the input method read old settings, so the advice is about
  // saving them. No reply at all leads to the warning after the timeout.
  const Case cases[] = {
      {"in force", false, "", "", "双拼方案已重新载入", "输入法已按方案文件重新载入双拼方案“小鹤”"},
      {"file refused", false, "", "方案文件不是属性列表（plist）字典: /x", "输入法没能载入双拼方案“小鹤”",
       "方案文件不是属性列表（plist）字典: /x\n\n输入法仍按原来的方案输入。请在“编辑方案”中打开这个方案"},
      {"the old settings", false, "智能ABC", "", "输入法没有改用双拼方案“小鹤”",
       "读到的方案仍是“智能ABC”：新的设置没能存下（比如磁盘已满）。请腾出空间后点“重新载入”"},
      {"no input method", true, "", "", "输入法没有回应", "可能没有在运行"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.clear();
    // The input method belongs to the fixture and keeps its values between rows, so all three are
    // set every time.
    inputMethod.silent = c.silent;
    inputMethod.plan = c.plan;
    inputMethod.error = c.error;
    m.reloadButtonDidClick(InputModeModel::reloadScheme);
    if (c.silent) {
      EXPECT_TRUE(dialogs.shown().empty()) << "nothing is said while the answer may still come";
      queue.advance(PlanReloadWatch::kTimeout);
    }
    ASSERT_EQ(dialogs.messages(), QStringList{c.message});
    EXPECT_THAT(dialogs.shown()[0].alert.informative.toStdString(), ::testing::HasSubstr(c.informative));
    EXPECT_EQ(dialogs.shown()[0].alert.style, c.message == "双拼方案已重新载入" ? AlertStyle::informational
                                                                              : AlertStyle::warning);
    // A received answer must also end the wait; otherwise the timeout would add a second alert
    // here.
    queue.advance(PlanReloadWatch::kTimeout);
    EXPECT_EQ(dialogs.shown().size(), 1u) << "one answer, one alert";
  }

  // An answer that names no request of ours (an older program's, another
  // command's) is not the answer.
  inputMethod.silent = true;
  dialogs.clear();
  m.reloadButtonDidClick(InputModeModel::reloadScheme);
  // Names the right scheme and no error, yet carries nothing that ties it to the request, so the
  // wait goes on until the timeout.
  bus.post({std::string(kSettingsReplyChannel), "planReloaded",
            {{"plan", PlistValue(std::string("小鹤"))}, {"error", PlistValue(std::string())}}});
  EXPECT_TRUE(dialogs.shown().empty());
  queue.advance(PlanReloadWatch::kTimeout);
  EXPECT_EQ(dialogs.messages(), QStringList{"输入法没有回应"});

  // A plain choice says nothing when it worked, and warns when it did not.
  inputMethod.silent = false;
  inputMethod.plan = inputMethod.error = "";
  dialogs.clear();
  m.selectedSpPlan.set("小鹤");
  queue.advance(PlanReloadWatch::kTimeout);
  EXPECT_TRUE(dialogs.shown().empty());
  inputMethod.silent = true;
  // Choosing the scheme already in use still sends it to the input method, so the missing answer
  // is noticed.
  m.selectedSpPlan.set("小鹤");
  queue.advance(PlanReloadWatch::kTimeout);
  EXPECT_EQ(dialogs.messages(), QStringList{"输入法没有回应"});

  // A second input method on the bus: the first answer counts.
  inputMethod.silent = false;
  // Both now answer, and this one reports a failure. The expected success relies on the first
  // input method's answer arriving first; the later one must find the wait already over.
  secondInputMethod.silent = false;
  secondInputMethod.error = "方案文件读不出来";
  dialogs.clear();
  m.reloadButtonDidClick(InputModeModel::reloadScheme);
  EXPECT_EQ(dialogs.messages(), QStringList{"双拼方案已重新载入"});
}

// After the scheme editor saved: the scheme in use takes the edit at once;
// another one is offered.
TEST_F(InputModeModelTest, ASavedSchemeSaysWhetherItIsInUse) {
  // The scheme texts in this test differ from one another, so the content of "spScheme.plist"
  // shows which one is in force.
  writeDocument("KeyMaps/小鹤.plist", tables::testing::schemeFileText("b", "a"));
  config.setInputPlanName("小鹤");
  InputModeModel& m = model();
  m.selectedSpPlan.set("小鹤");
  int listed = 0;
  m.spList.observe([&] { ++listed; });

  writeDocument("KeyMaps/小鹤.plist", tables::testing::schemeFileText("p", "ai"));
  bus.clearPosted();
  m.schemeSaved("小鹤");
  EXPECT_EQ(zanvo::testing::readFile(dataFile("spScheme.plist")), tables::testing::schemeFileText("p", "ai"));
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "needReloadPlan"));
  ASSERT_EQ(dialogs.messages(), QStringList{"双拼方案“小鹤”已保存"});
  EXPECT_EQ(dialogs.shown()[0].alert.informative, "这是正在使用的方案，输入法已改用修改后的内容。");
  // Announced once although the names are the same as before: saving always reads the list again.
  EXPECT_EQ(listed, 1);
  ASSERT_TRUE(dialogs.answer(0));

  writeDocument("KeyMaps/小鹤（我的）.plist", tables::testing::schemeFileText("m", "ei"));
  dialogs.clear();
  bus.clearPosted();
  m.schemeSaved("小鹤（我的）");
  EXPECT_THAT(m.spList.get(), ::testing::Contains("小鹤（我的）")) << "the new name is listed";
  // Saving a scheme that is not in use must not touch what the input method types with; it changes
  // only through the offer's second button.
  EXPECT_TRUE(commands().empty()) << "the scheme in use stays";
  ASSERT_EQ(dialogs.messages(), QStringList{"双拼方案“小鹤（我的）”已保存"});
  const AlertSpec& offer = dialogs.shown()[0].alert;
  EXPECT_THAT(offer.informative.toStdString(), ::testing::HasSubstr("正在使用的双拼方案仍是“小鹤”"));
  EXPECT_EQ(offer.buttons, (QStringList{"好", "使用此方案"}));
  // Button 1 is "使用此方案". It has the effect of choosing the scheme in the list: the name is stored,
  // the file copied and the control follows.
  ASSERT_TRUE(dialogs.answer(1));
  EXPECT_EQ(config.inputPlanName(), "小鹤（我的）");
  EXPECT_EQ(zanvo::testing::readFile(dataFile("spScheme.plist")), tables::testing::schemeFileText("m", "ei"));
  EXPECT_EQ(m.selectedSpPlan.get(), "小鹤（我的）");
}

// A scheme that is missing, or whose file the input method could not type
// with, changes nothing: the name saved, "spScheme.plist", the control; the
// input method hears nothing, and the message names the file and why, the
// folder as the user knows it ("~/…", not the machine's whole path). The
// same for 重新载入 of the scheme in use after its file broke, and for the
// editor's save of the scheme in use.
TEST_F(InputModeModelTest, AMissingOrBrokenSchemeKeepsTheActiveOne) {
  // Makes the scratch folder the home folder, so the document folder lies below it and messages
  // can shorten its path to "~".
  zanvo::testing::ScopedEnv home("HOME", dir.path().string());
  writeDocument("KeyMaps/小鹤.plist", kScheme);
  InputModeModel& m = model();
  m.selectedSpPlan.set("小鹤");
  EXPECT_EQ(config.inputPlanName(), "小鹤");
  // The whole file is kept, so a write to any key would be noticed, not only one to the scheme
  // name.
  const std::string savedBefore = zanvo::testing::readFile(dataFile("config.plist"));
  int shown = 0;
  m.selectedSpPlan.observe([&] { ++shown; });
  // A failed ASSERT inside leaves just this lambda; the test itself continues with the next step.
  const auto expectUnchanged = [&](const std::string& why) {
    EXPECT_EQ(config.inputPlanName(), "小鹤");
    EXPECT_EQ(zanvo::testing::readFile(dataFile("config.plist")), savedBefore);
    EXPECT_EQ(zanvo::testing::readFile(dataFile("spScheme.plist")), kScheme);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(m.selectedSpPlan.get(), "小鹤") << "the control shows the scheme in use";
    EXPECT_GE(shown, 1) << "and is told to show it again";
    ASSERT_EQ(dialogs.openSheets(), 1);
    EXPECT_EQ(dialogs.shown().back().alert.message, "无法使用这个双拼方案");
    const std::string told = dialogs.shown().back().alert.informative.toStdString();
    EXPECT_THAT(told, ::testing::HasSubstr(why));
    EXPECT_THAT(told, ::testing::HasSubstr("~/Documents/赞沃输入法/KeyMaps"));
    EXPECT_THAT(told, ::testing::Not(::testing::HasSubstr(dir.path().string())));
    // Closes the sheet, because the next round expects exactly one to be open.
    ASSERT_TRUE(dialogs.answer(0));
  };

  // Cleared once for the whole test, so the checks for no commands cover every attempt from here
  // on.
  bus.clearPosted();
  m.selectedSpPlan.set("gone");
  expectUnchanged("找不到方案文件");
  for (const auto& [what, bytes] : tables::testing::brokenSchemeFiles()) {
    SCOPED_TRACE(what);
    writeDocument("KeyMaps/坏.plist", bytes);
    // Reset for each attempt, since one earlier announcement would otherwise satisfy the check for
    // at least one.
    shown = 0;
    m.selectedSpPlan.set("坏");
    expectUnchanged("坏.plist 不能用：");
    EXPECT_THAT(dialogs.shown().back().alert.informative.toStdString(),
                ::testing::HasSubstr("没有做任何改动：正在使用的双拼方案仍是“小鹤”"));
    // The file in use broken by hand: 重新载入 keeps the copy in force.
    writeDocument("KeyMaps/小鹤.plist", bytes);
    shown = 0;
    // The file is checked before it is copied, so the good copy in "spScheme.plist" stays in force
    // although its source is now broken.
    m.reloadButtonDidClick(InputModeModel::reloadScheme);
    expectUnchanged("小鹤.plist 不能用：");
    // A save of the scheme in use that wrote such a file (an editor of
    // another program) is not applied either.
    shown = 0;
    m.schemeSaved("小鹤");
    ASSERT_EQ(dialogs.openSheets(), 1);
    EXPECT_EQ(dialogs.shown().back().alert.message, "无法使用这个双拼方案");
    ASSERT_TRUE(dialogs.answer(0));
    EXPECT_EQ(zanvo::testing::readFile(dataFile("spScheme.plist")), kScheme);
    EXPECT_EQ(config.inputPlanName(), "小鹤");
    EXPECT_TRUE(commands().empty());
    // Puts back a good file, so that in the next round the scheme in use is again intact when
    // another one is chosen.
    writeDocument("KeyMaps/小鹤.plist", kScheme);
  }
}

// A slow input method: the answer comes after the wait. The warning said
// the program still waits; the late answer takes its place with what is
// true, and only the answer to the latest command counts.
TEST_F(InputModeModelTest, ALateAnswerReplacesTheNoAnswerWarning) {
  writeDocument("KeyMaps/小鹤.plist", kScheme);
  writeDocument("KeyMaps/自然码.plist", tables::testing::schemeFileText("p", "ai"));
  config.setInputPlanName("小鹤");
  InputModeModel& m = model();
  std::vector<BusMessage> held;
  inputMethod.silent = true;
  // Keeps the reload commands that the silent input method ignores, so that they can be answered
  // later with the request they belong to.
  bus.subscribe(std::string(kInputMethodChannel), [&](const BusMessage& message) {
    if (message.object == "needReloadPlan") held.push_back(message);
  });
  const auto answerLate = [&](const std::string& plan, const std::string& error) {
    inputMethod.silent = false;
    inputMethod.plan = plan;
    inputMethod.error = error;
    // The list is emptied before posting because the subscriber above adds each reposted command
    // to it again; looping over the list itself would change it underway. So after a call the list
    // holds those commands once more.
    for (const BusMessage& message : std::exchange(held, {})) bus.post(message);
    inputMethod.silent = true;
  };

  struct Case {
    const char* what;
    // Decides the wording of a late success: a reload gives its usual alert, while a plain choice,
    // otherwise silent, has to correct the warning and names the scheme.
    bool reload;  // 重新载入, else a plain choice
    std::string plan, error;
    QString message;
    std::string informative;
  };
  const Case cases[] = {
      {"a choice, in force", false, "", "", "双拼方案“自然码”已生效", "比平时晚"},
      {"重新载入, in force", true, "", "", "双拼方案已重新载入", "输入法已按方案文件重新载入双拼方案“自然码”"},
      {"not read", false, "", "方案文件读不出来", "输入法没能载入双拼方案“自然码”", "方案文件读不出来"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.clear();
    if (c.reload) {
      m.reloadButtonDidClick(InputModeModel::reloadScheme);
    } else {
      m.selectedSpPlan.set("自然码");
    }
    queue.advance(PlanReloadWatch::kTimeout);
    ASSERT_EQ(dialogs.messages(), QStringList{"输入法没有回应"});
    EXPECT_THAT(dialogs.shown()[0].alert.informative.toStdString(), ::testing::HasSubstr("仍在等待"));
    ASSERT_EQ(dialogs.openSheets(), 1);

    answerLate(c.plan, c.error);
    ASSERT_EQ(dialogs.messages(), (QStringList{"输入法没有回应", c.message}));
    EXPECT_THAT(dialogs.shown()[1].alert.informative.toStdString(), ::testing::HasSubstr(c.informative));
    // Two alerts were shown but one is open: the late answer closed the warning before telling the
    // result.
    EXPECT_EQ(dialogs.openSheets(), 1) << "the warning was taken back";
    ASSERT_TRUE(dialogs.answer(0));
    // Answers the same commands a second time. The wait ended with the first late answer, so this
    // one must go unheard.
    answerLate("", "");
    EXPECT_EQ(dialogs.shown().size(), 2u) << "one late answer, one word";
  }

  // A newer command's wait drops the older one: its late answer says nothing.
  dialogs.clear();
  // The loop's reposted commands are still in the list; without this, front() below would be one
  // of them instead of the choice of 小鹤.
  held.clear();
  m.selectedSpPlan.set("小鹤");
  queue.advance(PlanReloadWatch::kTimeout);
  const BusMessage older = held.front();
  held.clear();
  m.selectedSpPlan.set("自然码");
  bus.post(older);  // nobody listens for it any more
  inputMethod.silent = false;
  // Now the input method does answer, but to the older request. The newer choice is still waiting,
  // and must not take this answer for its own.
  bus.post(older);
  EXPECT_EQ(dialogs.messages(), QStringList{"输入法没有回应"});
}

}  // namespace
}  // namespace zanvo::setting
