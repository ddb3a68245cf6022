#include "ZanvoMac3Setting/panes/function_setting_model.h"

#include <filesystem>

#include <QDialog>
#include <QWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/testing/setting_test_support.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::Words;

class FunctionSettingModelTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  FunctionSettingModel model{context};
};

TEST_F(FunctionSettingModelTest, PlainSwitchesWriteTheirKeyAndPostOneReload) {
  FunctionSettingModel& m = model;
  struct Case {
    Bindable<bool>* property;
    const char* key;
  };
  for (const Case& c : {Case{&m.extendedDict, "ExtendedDict"},
                        Case{&m.s2t, "S2T"},
                        Case{&m.s2tShowS, "S2tShowS"},
                        Case{&m.smartEmoji, "EmojiCandidates"},
                        Case{&m.smartEmojiUserDict, "EmojiInUserDict"},
                        Case{&m.smartEnglish, "MixEnglishInput"},
                        Case{&m.smartEnglishUserDict, "EnglishInUserDict"},
                        Case{&m.sjrq, "SJRQXQ"},
                        Case{&m.superJP, "SuperSP"},
                        Case{&m.autoSpace, "AutoBlank"},
                        Case{&m.zRepeat, "ZRepeat"},
                        Case{&m.zPinyin, "ZFullSpell"},
                        Case{&m.zPinyinWithZ, "ZGoScreen"},
                        Case{&m.bigWordsSet, "BigCharacterSet"},
                        Case{&m.forceQwerty, "ForceQwerty"},
                        Case{&m.an2ang, "An2ang"},
                        Case{&m.en2eng, "En2eng"},
                        Case{&m.in2ing, "In2ing"},
                        Case{&m.z2zh, "Z2zh"},
                        Case{&m.c2ch, "C2ch"},
                        Case{&m.s2sh, "S2sh"},
                        Case{&m.r2l, "R2l"},
                        Case{&m.l2n, "L2n"},
                        Case{&m.f2h, "F2h"},
                        Case{&m.autoNestedPunc, "AutoNestedPunc"},
                        Case{&m.autoHalfPuncAfterNumber, "AutoHalfPuncAfterNumber"}}) {
    for (bool value : {true, false}) {
      SCOPED_TRACE(std::string(c.key) + (value ? " on" : " off"));
      bus.clearPosted();
      c.property->set(value);
      EXPECT_EQ(saved().at(c.key), PlistValue(value));
      EXPECT_EQ(c.property->get(), value);
      EXPECT_THAT(commands(), ElementsAre("configNeedsReload"));
    }
  }
  bus.clearPosted();
  m.shiftLetterBufferStyle.set(3);
  EXPECT_EQ(saved().at("ShiftLetterBufferStyle").integer(), 3);
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload"));
}

TEST_F(FunctionSettingModelTest, SwitchesStoredOtherwise) {
  model.customCodetable.set(true);
  EXPECT_EQ(saved().at("CustomCodeTableVersion").integer(), 1);
  EXPECT_TRUE(model.customCodetable.get());
  model.customCodetable.set(false);
  EXPECT_EQ(saved().at("CustomCodeTableVersion").integer(), -1);
  config.setCustomCodeTableVersion(0);
  EXPECT_TRUE(model.customCodetable.get()) << "0 or more is on";

  model.bootTable.set(false);
  EXPECT_EQ(saved().at("DisableBootButton"), PlistValue(true));
  EXPECT_FALSE(model.bootTable.get());
  model.bootTable.set(true);
  EXPECT_EQ(saved().at("DisableBootButton"), PlistValue(false));

  struct Case {
    const char* text;
    int stored;
  };
  for (const Case& c : {Case{"台湾正体", 0}, Case{"香港繁体", 1}, Case{"繁体出简", 2}, Case{"普通繁体", 3},
                        Case{"火星文", 4}, Case{"台正+词", 5}, Case{"简体", 0}, Case{"", 0}}) {
    SCOPED_TRACE(c.text);
    model.s2tType.set(c.text);
    EXPECT_EQ(saved().at("S2tType").integer(), c.stored);
    EXPECT_EQ(model.s2tType.get(), FunctionSettingModel::s2tTypes()[c.stored]);
  }

  struct Mode {
    int mode;
    bool silenceList, globalHint;
  };
  for (const Mode& c : {Mode{1, true, false}, Mode{2, false, true}, Mode{0, false, false}, Mode{4, false, false}}) {
    const int silenceShown = model.silenceList.announcements();
    model.startingMode.set(c.mode);
    EXPECT_EQ(saved().at("StartingMode").integer(), c.mode);
    EXPECT_EQ(model.silenceList.get(), c.silenceList);
    EXPECT_EQ(model.showGlobalSameHintButton.get(), c.globalHint);
    EXPECT_EQ(model.silenceList.announcements(), silenceShown + 1);
  }
}

TEST_F(FunctionSettingModelTest, DocumentFolder) {
  const std::string documents = paths.documentsDir;
  const std::string defaultFolder = documents + "/赞沃输入法/";
  EXPECT_EQ(model.defaultDocumentFolder(), defaultFolder);
  EXPECT_EQ(model.currentPath.get(), defaultFolder) << "nothing stored: the default";

  QWidget window;
  model.setPresenter(&window);
  auto choose = [&](const std::string& folder) {
    model.changePathDidTap();
    ASSERT_EQ(dialogs.openChoosers(), 1);
    dialogs.answerChooser(FolderChoice{QString::fromStdString(folder), QString::fromStdString(documents)});
  };

  // The default folder itself is stored as "".
  config.setDocumentPath(documents);
  bus.clearPosted();
  choose(documentFolder().string());
  EXPECT_EQ(saved().at("DocumentPath"), PlistValue(""));
  EXPECT_EQ(model.currentPath.get(), defaultFolder);
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "configNeedsReload", "documentPathChanged"));
  EXPECT_EQ(dialogs.chooserStarts().back().toStdString(), documents);

  // Its parent is stored as a path.
  choose(documents);
  EXPECT_EQ(saved().at("DocumentPath"), PlistValue(documents));
  EXPECT_EQ(config.documentFolder(), defaultFolder) << "the same place, reached through the stored path";

  // A folder that is not there, a file, or a cancelled chooser store nothing.
  const std::string file = dir.file("plain-file");
  zanvo::testing::writeFile(file, "x");
  bus.clearPosted();
  choose(dir.file("gone"));
  choose(file);
  model.changePathDidTap();
  dialogs.answerChooser(std::nullopt);
  model.currentPath.set(dir.file("gone"));
  EXPECT_EQ(saved().at("DocumentPath"), PlistValue(documents));
  EXPECT_TRUE(commands().empty());

  bus.clearPosted();
  model.backToDefaultDidTap();
  EXPECT_EQ(saved().at("DocumentPath"), PlistValue(""));
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "configNeedsReload", "documentPathChanged"));

  model.pathButtonDidTap();
  ASSERT_EQ(workspace.opened.size(), 1u);
  EXPECT_EQ(workspace.opened[0].toLocalFile().toStdString(), defaultFolder);
}

TEST_F(FunctionSettingModelTest, EditorsOpenThroughTheRegistry) {
  QWidget window;
  std::vector<std::string> made;
  for (std::string_view id : {kSheetCustomCodetable, kSheetExtended, kSheetSilence, kSheetBootButtons}) {
    editors.add(id, [&made, id](SettingContext&, QWidget* parent) -> QDialog* {
      made.emplace_back(id);
      return new QDialog(parent);
    });
  }
  EXPECT_FALSE(model.openCustomCodetable()) << "no window";
  model.setPresenter(&window);
  EXPECT_TRUE(model.openCustomCodetable());
  EXPECT_TRUE(model.openExtended());
  EXPECT_TRUE(model.openSilence());
  EXPECT_TRUE(model.openBootButton());
  EXPECT_FALSE(model.openPuncMapButton()) << "nobody registered the punctuation map";
  EXPECT_THAT(made, ElementsAre("customCodetable", "extendedController", "silenceController", "bootButtonController"));
  // Each sheet is window-modal over the window and goes once closed.
  const auto sheets = window.findChildren<QDialog*>();
  ASSERT_EQ(sheets.size(), 4);
  for (QDialog* sheet : sheets) {
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->testAttribute(Qt::WA_DeleteOnClose));
  }
}

}  // namespace
}  // namespace zanvo::setting
