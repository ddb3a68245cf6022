#include "ZanvoMac3Setting/panes/extra_codes_controller.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/testing/setting_test_support.h"

namespace zanvo::setting {
namespace {

using ::testing::ElementsAre;

class ExtraCodesTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  // Types into the field and leaves it.
  void type(ExtraCodesController& box, const QString& text) {
    box.field()->setText(text);
    box.field()->setModified(true);
    box.fieldEditEnded();
  }
  QString shown(ExtraCodesController& box) { return box.field()->text(); }
};

TEST_F(ExtraCodesTest, TagsAndTheFilter) {
  EXPECT_EQ(ExtraCodesController::characterOfTag(1), QChar(';'));
  EXPECT_EQ(ExtraCodesController::characterOfTag(2), QChar('\''));
  EXPECT_EQ(ExtraCodesController::characterOfTag(3), QChar(','));
  EXPECT_EQ(ExtraCodesController::characterOfTag(4), QChar('.'));
  EXPECT_EQ(ExtraCodesController::characterOfTag(5), QChar('/'));
  EXPECT_TRUE(ExtraCodesController::characterOfTag(0).isNull());
  EXPECT_TRUE(ExtraCodesController::characterOfTag(6).isNull());
  struct Case {
    const char* typed;
    const char* stored;
  };
  for (const Case& c : {Case{"a;;b,,.", ";,."}, Case{"；", "；"}, Case{"", ""}, Case{"ZZz", ""}, Case{"1a2b1", "12"},
                        Case{"😀;😀", "😀;"}, Case{"é,É", "é,É"}}) {
    EXPECT_EQ(ExtraCodesController::filtered(QString::fromUtf8(c.typed)), QString::fromUtf8(c.stored)) << c.typed;
  }
}

TEST_F(ExtraCodesTest, TheBoxesShowTheSettingOnce) {
  config.setExtraCode(";./");
  ExtraCodesController box(config);
  EXPECT_TRUE(box.checkBox(1)->isChecked());
  EXPECT_FALSE(box.checkBox(2)->isChecked());
  EXPECT_FALSE(box.checkBox(3)->isChecked());
  EXPECT_TRUE(box.checkBox(4)->isChecked());
  EXPECT_TRUE(box.checkBox(5)->isChecked());
  EXPECT_EQ(shown(box), ";./");
  EXPECT_EQ(box.checkBox(3)->property("tag").toInt(), 3);
}

TEST_F(ExtraCodesTest, TypingStoresTheFilteredText) {
  ExtraCodesController box(config);
  bus.clearPosted();
  type(box, "a;;b,,.");
  EXPECT_EQ(saved().at("ExtraCode"), PlistValue(";,."));
  EXPECT_EQ(shown(box), ";,.");
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload"));
  EXPECT_FALSE(box.checkBox(1)->isChecked()) << "the boxes are not refreshed";

  type(box, "");
  EXPECT_EQ(saved().at("ExtraCode"), PlistValue(""));
}

TEST_F(ExtraCodesTest, CheckBoxesAppendAndRemove) {
  config.setExtraCode(",");
  ExtraCodesController box(config);
  box.checkBox(1)->click();
  EXPECT_EQ(saved().at("ExtraCode"), PlistValue(",;"));
  EXPECT_EQ(shown(box), ",;");
  config.setExtraCode(";,;");
  box.checkBox(1)->click();
  EXPECT_EQ(saved().at("ExtraCode"), PlistValue(","));

  // ";" typed while its box shows off: on doubles it, off removes both.
  type(box, ";");
  box.checkBox(1)->click();
  EXPECT_EQ(saved().at("ExtraCode"), PlistValue(";;"));
  box.checkBox(1)->click();
  EXPECT_EQ(saved().at("ExtraCode"), PlistValue(""));
}

// A screen reader's Toggle checks a box without a click: stored all the same.
TEST_F(ExtraCodesTest, AToggledBoxStoresAsAClickDoes) {
  config.setExtraCode(",");
  ExtraCodesController box(config);
  bus.clearPosted();
  box.checkBox(5)->toggle();
  EXPECT_EQ(saved().at("ExtraCode"), PlistValue(",/"));
  EXPECT_EQ(shown(box), ",/");
  box.checkBox(3)->toggle();
  EXPECT_EQ(saved().at("ExtraCode"), PlistValue("/"));
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "configNeedsReload"));
}

TEST_F(ExtraCodesTest, AnEditInProgressIsStoredFirst) {
  ExtraCodesController box(config);
  box.field()->setText("a,b,");
  box.field()->setModified(true);
  bus.clearPosted();
  box.checkBox(4)->click();
  EXPECT_EQ(saved().at("ExtraCode"), PlistValue(",."));
  EXPECT_EQ(shown(box), ",.");
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "configNeedsReload"));
}

TEST_F(ExtraCodesTest, Help) {
  ExtraCodesController box(config);
  box.show();
  box.help()->click();
  EXPECT_EQ(QString::fromUtf8(ExtraCodesController::kHelp).split('\n').size(), 5);
  EXPECT_TRUE(QString::fromUtf8(ExtraCodesController::kHelp).startsWith("在此输入需要进 Buffer 的额外字符"));
}

}  // namespace
}  // namespace zanvo::setting
