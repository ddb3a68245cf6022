/*
 * Drives the appearance model with a recorder in place of the pane, then checks the value
 * transformers on their own. A change goes in through a property's set() or a colour setter; its
 * effects are read from the configuration, the commands posted on the bus and the calls the
 * recorder kept. Both logs grow during a test, so they are cleared just before a step whose output
 * is compared whole. Transformers are looked up by name and must be registered before the first
 * lookup.
 */
#include "ZanvoMac3Setting/panes/ui_setting_model.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZanvoMac3Setting/panes/value_transformers.h"
#include "ZanvoMac3Setting/testing/setting_test_support.h"

namespace zanvo::setting {
namespace {

using ::testing::ElementsAre;

// Stands in for the pane: a callback appends its own name, so tests can compare the order and
// number of calls, and the two colour callbacks also keep the last colours they were given.
class RecordingPreview : public UISettingModel::Preview {
 public:
  void animatePreviewReload() override { calls.push_back("animatePreviewReload"); }
  void reloadPreview() override { calls.push_back("reloadPreview"); }
  void refreshCellsAnimated() override { calls.push_back("refreshCellsAnimated"); }
  void refreshCellsFaded() override { calls.push_back("refreshCellsFaded"); }
  void reselectAnimated() override { calls.push_back("reselectAnimated"); }
  void fontChanged() override { calls.push_back("fontChanged"); }
  void setCandidatesAgain() override { calls.push_back("setCandidatesAgain"); }
  void showHighlightColor(const QColor& color) override {
    calls.push_back("showHighlightColor");
    highlight = color;
  }
  void showTextColors(const QColor& light, const QColor& dark) override {
    calls.push_back("showTextColors");
    // The parameters hide the members of the same name; without this-> the assignment would aim at
    // a const parameter and not compile.
    this->light = light;
    this->dark = dark;
  }
  std::vector<std::string> calls;
  // A default QColor is invalid, so an invalid highlight proves something only together with a
  // logged showHighlightColor call.
  QColor highlight, light, dark;
};

// The model keeps references to the configuration and the recorder. Members are built in order of
// declaration and destroyed in reverse, so preview has to stay declared before model.
class UISettingModelTest : public ::testing::Test, public testing::SettingFixture {
 protected:
  // Drops whatever was posted during construction, so a test starts with an empty command log.
  void SetUp() override { bus.clearPosted(); }
  RecordingPreview preview;
  UISettingModel model{config, preview};
};

// Compares the whole command list of a change, so a missing, extra or reordered post fails its
// row. The rows share one model and are not undone, which is why the checks after the loop can
// read what they left.
TEST_F(UISettingModelTest, WhichChangesPostReloadCandidatesPanel) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> commands;
  };
  const std::vector<Case> cases = {
      {"candidateLayout", [&] { model.candidateLayout.set(true); }, {"configNeedsReload", "reloadCandidatesPanel"}},
      {"pageButton", [&] { model.pageButton.set(false); }, {"configNeedsReload", "reloadCandidatesPanel"}},
      {"candidateFontSize", [&] { model.candidateFontSize.set(3); }, {"configNeedsReload", "reloadCandidatesPanel"}},
      {"candidateFontName", [&] { model.candidateFontName.set("Noto Sans CJK SC"); },
       {"configNeedsReload", "reloadCandidatesPanel"}},
      {"bufferDisplayPosition", [&] { model.bufferDisplayPosition.set(1); },
       {"configNeedsReload", "reloadCandidatesPanel"}},
      {"skinColorAuto", [&] { model.skinColorAuto.set(2); }, {"configNeedsReload"}},
      {"highlightMode", [&] { model.highlightMode.set(true); }, {"configNeedsReload"}},
      {"candidateNumber", [&] { model.candidateNumber.set(5); }, {"configNeedsReload"}},
      {"candidateFontOffset", [&] { model.candidateFontOffset.set(2); }, {"configNeedsReload"}},
      {"hideCandidateNumber", [&] { model.hideCandidateNumber.set(true); }, {"configNeedsReload"}},
      {"statusBarHint", [&] { model.statusBarHint.set(false); }, {"configNeedsReload", "updateStatusBar"}},
      {"touchBarSupport", [&] { model.touchBarSupport.set(false); }, {"configNeedsReload", "updateTouchBar"}},
      {"switchHint", [&] { model.switchHint.set(false); }, {"configNeedsReload"}},
      {"hintOnStart", [&] { model.hintOnStart.set(true); }, {"configNeedsReload"}},
      {"bufferUpperCase", [&] { model.bufferUpperCase.set(true); }, {"configNeedsReload"}},
      {"returnAction", [&] { model.returnAction.set(1); }, {"configNeedsReload"}},
      {"minBufferLengthForCandidateBar", [&] { model.minBufferLengthForCandidateBar.set(2); }, {"configNeedsReload"}},
      // None: nothing stored, nothing sent.
      {"candidateFontName none", [&] { model.candidateFontName.set(std::nullopt); }, {}},
      {"candidateFontSize 6", [&] { model.candidateFontSize.set(6); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus.clearPosted();
    c.change();
    EXPECT_EQ(commands(), c.commands);
  }
  EXPECT_TRUE(config.verticalCandidates());
  EXPECT_FALSE(config.statusBarHint());
  EXPECT_EQ(saved()["StatusBarHint"].boolean(), false);
  // Index 3 stored 24, the fourth size; the later row with index 6 must not have touched it.
  EXPECT_EQ(config.fontSize(), 24);
  // The last font name row passes none, so the name from the earlier row has to survive.
  EXPECT_EQ(config.candidateFontName(), "Noto Sans CJK SC");
}

// Writes some values straight into the configuration and reads them through the model, which works
// only if the properties keep no copy of their own.
TEST_F(UISettingModelTest, PropertiesAsTheControlsReadThem) {
  // bufferStyle: 0 stays 0, every other value reads one more; 1 never comes.
  const std::pair<int, int> readStyles[] = {{0, 0}, {1, 2}, {2, 3}};
  for (const auto& [stored, shown] : readStyles) {
    config.setBufferDisplayMode(stored);
    EXPECT_EQ(model.bufferStyle.get(), shown) << stored;
  }
  const std::pair<int, int> chosenStyles[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}};
  // Row 1 of the pane's combo box is a separator, so 1 is folded into 0 and the rows after it
  // shift down: 3 stores 2.
  for (const auto& [chosen, stored] : chosenStyles) {
    model.bufferStyle.set(chosen);
    EXPECT_EQ(config.bufferDisplayMode(), stored) << chosen;
  }

  // Zero carries a plus sign too.
  const std::pair<int, const char*> offsets[] = {{0, "+0"}, {3, "+3"}, {-2, "-2"}};
  for (const auto& [offset, text] : offsets) {
    model.candidateFontOffset.set(offset);
    EXPECT_EQ(model.candidateFontOffsetStr.get(), text);
  }
  // The text is derived from the offset, so the three offset changes above each announce it once.
  EXPECT_EQ(model.candidateFontOffsetStr.announcements(), 3);

  // A stored size that is none of the six shows the first; choosing it stores 14.
  config.setFontSize(20);
  EXPECT_EQ(model.candidateFontSize.get(), 0);
  // The index already reads 0 because 20 is unknown, yet setting 0 must still write 14: the shown
  // index alone does not tell what is stored.
  model.candidateFontSize.set(0);
  EXPECT_EQ(config.fontSize(), 14);
  config.setFontSize(36);
  EXPECT_EQ(model.candidateFontSize.get(), 5);
  model.candidateFontSize.set(-1);
  EXPECT_EQ(config.fontSize(), 36);

  EXPECT_EQ(model.candidateFontName.get(), std::nullopt);
  // The empty text is the way back to the system font; none would leave the stored name alone.
  model.candidateFontName.set("");
  EXPECT_EQ(model.candidateFontName.get(), std::nullopt) << "the empty text is the system font";
}

TEST_F(UISettingModelTest, Colours) {
  // The defaults need no reset; a light colour other than black does.
  EXPECT_TRUE(model.colorNeedsReset.get());
  model.setLightColor(QColor(255, 0, 0));
  EXPECT_EQ(config.candidateFontColorLight(), 0xFF0000);
  // True means the default colours are in place, so the first picked colour turns it to false.
  EXPECT_FALSE(model.colorNeedsReset.get());
  EXPECT_EQ(preview.light, QColor(255, 0, 0));
  model.setDarkColor(QColor(0, 0, 255));
  EXPECT_EQ(config.candidateFontColorDark(), 0x0000FF);
  // false only announces; true restores black and white and both swatches.
  model.colorNeedsReset.set(false);
  EXPECT_EQ(config.candidateFontColorLight(), 0xFF0000);
  model.colorNeedsReset.set(true);
  EXPECT_EQ(config.candidateFontColorLight(), 0);
  EXPECT_EQ(config.candidateFontColorDark(), 0xFFFFFF);
  EXPECT_TRUE(model.colorNeedsReset.get());
  EXPECT_EQ(preview.light, QColor(Qt::black));
  EXPECT_EQ(preview.dark, QColor(Qt::white));

  // A highlight colour: stored; white is refused and nothing is shown or saved.
  EXPECT_TRUE(model.selectedColorAuto.get());
  model.setSelectedColor(QColor(0, 128, 0));
  EXPECT_EQ(config.selectedColor(), 0x008000);
  EXPECT_FALSE(model.selectedColorAuto.get());
  bus.clearPosted();
  // Both logs are emptied after the green step, so that anything found in them below would come
  // from the white one.
  preview.calls.clear();
  model.setSelectedColor(QColor(255, 255, 255));
  EXPECT_EQ(config.selectedColor(), 0x008000);
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(preview.calls.empty());
  // Automatic again: -1, a new preview, the swatch from it.
  model.selectedColorAuto.set(false);
  EXPECT_EQ(config.selectedColor(), 0x008000);
  model.selectedColorAuto.set(true);
  EXPECT_EQ(config.selectedColor(), -1);
  // The refused white and the set to false added no calls, so this is exactly what setting true
  // produced. The rebuild comes before the swatch, which takes its colour from the new preview.
  EXPECT_THAT(preview.calls, ElementsAre("reloadPreview", "animatePreviewReload", "showHighlightColor"));
  EXPECT_FALSE(preview.highlight.isValid());
}

// Skin transformer n turns a number into "is it n" for one radio button; the nature number
// transformer turns text into a whole number that is not negative.
TEST(ValueTransformersTest, Cases) {
  registerAppearanceValueTransformers();
  const auto skin = [](int n) { return ValueTransformer::named(skinValueTransformerName(n)); };
  EXPECT_TRUE(skin(0)->transformedValue(QVariant(0)).toBool());
  EXPECT_FALSE(skin(0)->transformedValue(QVariant(1)).toBool());
  // A null variant and the text "0" would both convert to 0, so the transformer has to look at the
  // type and not just the converted value.
  EXPECT_FALSE(skin(0)->transformedValue(QVariant()).toBool());
  EXPECT_FALSE(skin(0)->transformedValue(QVariant(QStringLiteral("0"))).toBool());
  EXPECT_TRUE(skin(3)->transformedValue(QVariant(qlonglong{3})).toBool());
  EXPECT_FALSE(skin(0)->allowsReverseTransformation());
  EXPECT_FALSE(skin(1)->allowsReverseTransformation());
  // Skins 0 and 1 have no way back and return nothing; 2 and 3 return their own number when
  // checked.
  EXPECT_EQ(skin(1)->reverseTransformedValue(QVariant(true)), std::nullopt);
  EXPECT_EQ(skin(2)->reverseTransformedValue(QVariant(true)), QVariant(2));
  EXPECT_EQ(skin(2)->reverseTransformedValue(QVariant(false)), QVariant(0));
  EXPECT_EQ(skin(3)->reverseTransformedValue(QVariant(true)), QVariant(3));
  // An int 1 is not a bool, so the answer is false and not 3.
  EXPECT_EQ(skin(3)->reverseTransformedValue(QVariant(1)), QVariant(false));

  const auto number = ValueTransformer::named(kNatureNumberOnlyValueTransformer);
  EXPECT_EQ(number->transformedValue(QVariant(7)).toLongLong(), 7);
  EXPECT_EQ(number->transformedValue(QVariant(-3)).toLongLong(), 0);
  EXPECT_EQ(number->transformedValue(QVariant()).toLongLong(), 0);
  EXPECT_EQ(number->transformedValue(QVariant(QStringLiteral("5"))).toLongLong(), 0);
  // One leading plus and leading zeros are accepted; a minus, a space, a trailing letter or a lone
  // sign gives 0. The largest 64-bit value passes, while the 20-digit text overflows and gives 0.
  const std::pair<const char*, qlonglong> texts[] = {
      {"12", 12}, {"+4", 4}, {"-4", 0}, {"", 0}, {"1a", 0}, {" 3", 0}, {"+", 0},
      {"99999999999999999999", 0}, {"9223372036854775807", 9223372036854775807LL}, {"007", 7},
  };
  for (const auto& [text, value] : texts) {
    EXPECT_EQ(number->reverseTransformedValue(QVariant(QString::fromUtf8(text)))->toLongLong(), value) << text;
  }
  EXPECT_EQ(number->reverseTransformedValue(QVariant(12))->toLongLong(), 0) << "not a text";

  // A later registration replaces the earlier one.
  auto before = ValueTransformer::named(kNatureNumberOnlyValueTransformer);
  registerAppearanceValueTransformers();
  EXPECT_NE(ValueTransformer::named(kNatureNumberOnlyValueTransformer), before);
}

}  // namespace
}  // namespace zanvo::setting
