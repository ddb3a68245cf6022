// The appearance and formatting utilities, the arrow images and the spoken
// form of candidates.
#include <filesystem>
#include <system_error>

#include <QImage>
#include <gtest/gtest.h>

#include "ZanvoMac3/candidates/arrow_images.h"
#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3/candidates/font_size.h"
#include "ZanvoMac3/candidates/formatting.h"
#include "platform/imhost/im_client.h"
#include "platform/imhost/main_queue.h"
#include "ZanvoMac3/candidates/key_sounds.h"
#include "ZanvoMac3/candidates/testing/printers.h"
#include "ZanvoMac3/candidates/testing/test_config.h"
#include "ZanvoMac3/candidates/voice_over_reading.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"
#include "engine/utils/resource_locator.h"
#include "platform/imhost/manual_main_queue.h"

namespace zanvo::candidates {
namespace {

// The two conversions treat an unlisted size differently: fontSizeFromValue(20) gives no value,
// while fontSizeFromConfig(20) falls back to s16. The indexes run from 0 for s14 to 5 for s36.
TEST(FontSizeTest, OnlyTheSixValues) {
  EXPECT_EQ(fontSizeFromValue(36), FontSize::s36);
  EXPECT_EQ(fontSizeFromValue(24), FontSize::s24);
  for (int v : {20, 22, 15, 0, 25, 6, -16, 37}) EXPECT_FALSE(fontSizeFromValue(v)) << v;
  EXPECT_EQ(fontSizeFromConfig(20), FontSize::s16);
  EXPECT_EQ(fontSizeFromConfig(32), FontSize::s32);
  EXPECT_EQ(fontSizeIndex(FontSize::s14), 0);
  EXPECT_EQ(fontSizeIndex(FontSize::s36), 5);
}

// Skin 0 follows the system and skin 3 is its opposite. Skin 2 is dark although the system is
// light, and skins 1 and 7 are light although the system is dark.
TEST(DarkModeTest, SkinRule) {
  struct Case {
    int skin;
    bool system;
    bool dark;
  } cases[] = {{2, false, true}, {0, true, true},  {0, false, false}, {3, true, false},
               {3, false, true}, {1, true, false}, {7, true, false}};
  testing::TestConfig config;
  for (const Case& c : cases) {
    config.setSkinColor(c.skin);
    desk::FixedAppearance system(c.system);
    // isDark() takes no arguments and answers from what the last refresh stored, so the refresh
    // has to follow both the skin and the system setting.
    refreshIsDark(config, system);
    EXPECT_EQ(isDark(), c.dark) << c.skin << " " << c.system;
  }
}

TEST(DarkModeTest, AppearanceChangeRefreshesASecondLater) {
  desk::FixedAppearance system(false);
  ManualMainQueue queue;
  int refreshes = 0;
  {
    // Destroyed at the end of this block, before the queue is first advanced. A listener or a
    // queued call that outlived it would raise the count checked at the end to 2.
    AppearanceFollower gone(system, queue, [&] { ++refreshes; });
    system.setDark(false);
  }
  AppearanceFollower follower(system, queue, [&] { ++refreshes; });
  system.setDark(true);
  // The two steps bracket the delay: nothing has run after 999 ms, and the refresh comes at
  // exactly 1000 ms. The manual queue makes this exact without real waiting.
  queue.advance(std::chrono::milliseconds(999));
  EXPECT_EQ(refreshes, 0);
  queue.advance(std::chrono::milliseconds(1));
  // Once: the follower that is gone does nothing.
  EXPECT_EQ(refreshes, 1);
}

TEST(FormattingTest, Colours) {
  // Red is the highest of the three bytes: 255 * 65536 = 16711680.
  EXPECT_EQ(colorToRGBValue(QColor(255, 0, 0)), 16711680);
  EXPECT_EQ(colorToRGBValue(Qt::black), 0);
  EXPECT_EQ(colorToRGBValue(Qt::white), 16777215);
  EXPECT_EQ(colorToHexString(QColor(0x12, 0xab, 0xef)), "12ABEF");
  // Components are truncated: 0.5 * 255 = 127.5 gives 7F.
  EXPECT_EQ(colorToHexString(QColor::fromRgbF(0.5, 0.5, 0.5)), "7F7F7F");
  // An invalid colour gives an empty hex string but the number 0, which is also the number for
  // black; only the string tells the two apart.
  EXPECT_EQ(colorToHexString(QColor()), "");
  EXPECT_EQ(colorToRGBValue(QColor()), 0);
  EXPECT_EQ(colorFromRGBValue(0x12ABEF), QColor(0x12, 0xab, 0xef));
}

TEST(FormattingTest, NumeralLabels) {
  EXPECT_EQ(numeralLabel(3), "三");
  EXPECT_EQ(numeralLabel(7), "七");
  EXPECT_EQ(numeralLabel(10), "十");
  // 2 and 11 share one label, so a label alone does not identify its number.
  EXPECT_EQ(numeralLabel(2), "四");
  EXPECT_EQ(numeralLabel(11), "四");
}

TEST(FormattingTest, FilesHaveSameSize) {
  zanvo::testing::ScratchDir dir;
  zanvo::testing::writeFile(dir.file("a"), "12345");
  zanvo::testing::writeFile(dir.file("b"), "abcde");
  zanvo::testing::writeFile(dir.file("c"), "abc");
  // Equal lengths are enough: the contents "12345" and "abcde" differ.
  EXPECT_TRUE(filesHaveSameSize(dir.file("a"), dir.file("b")));
  EXPECT_FALSE(filesHaveSameSize(dir.file("a"), dir.file("c")));
  // A missing file on either side is an error, not a difference in size, so callers must be ready
  // for the exception.
  EXPECT_THROW(filesHaveSameSize(dir.file("a"), dir.file("missing")), std::system_error);
  EXPECT_THROW(filesHaveSameSize(dir.file("missing"), dir.file("a")), std::system_error);
}

TEST(FormattingTest, BuiltInKeySounds) {
  const auto& sounds = builtInKeySounds();
  EXPECT_EQ(sounds.size(), 20);
  EXPECT_EQ(sounds.value("青轴1"), "5706");
  EXPECT_EQ(sounds.value("我的世界"), "minecraft");
  EXPECT_EQ(sounds.value("按键音5"), "u");
}

// Faint antialiased edge pixels do not count: alpha must be above 128 of 255.
bool opaque(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) > 128; }

TEST(ArrowImagesTest, TintAndRotate) {
  QImage arrow = goRightTemplate();
  ASSERT_TRUE(isTemplateImage(arrow));
  ASSERT_EQ(arrow.size(), QSize(24, 24));
  // 24 pixels over 8 device-independent units means a device pixel ratio of 3.
  EXPECT_EQ(arrow.deviceIndependentSize(), QSizeF(8, 8));
  // The tip is right of the centre, where its mirror is empty.
  EXPECT_TRUE(opaque(arrow, 16, 12));
  EXPECT_FALSE(opaque(arrow, 8, 12));

  QImage white = tintedImage(Qt::white, arrow);
  EXPECT_FALSE(isTemplateImage(white));
  QRgb tip = white.pixel(16, 12);
  // White premultiplied by its alpha has every channel equal to that alpha, so the check holds at
  // any coverage: at alpha 200 the channels are 200 too.
  EXPECT_EQ(qRed(tip), qAlpha(tip));
  EXPECT_EQ(qBlue(tip), qAlpha(tip));
  // Not a template: unchanged.
  EXPECT_EQ(tintedImage(Qt::red, white), white);

  // Counter-clockwise by 90: the tip is on top.
  QImage up = rotatedImage(90, white);
  EXPECT_EQ(up.size(), white.size());
  // Pixel rows count downwards, so row 8 is above the centre row 12. The tip at (16, 12) lies 4
  // right of the centre and turns to 4 above it, (12, 8).
  EXPECT_TRUE(opaque(up, 12, 8));
  EXPECT_FALSE(opaque(up, 12, 16));
  QImage down = rotatedImage(-90, white);
  EXPECT_TRUE(opaque(down, 12, 16));
  EXPECT_FALSE(opaque(down, 12, 8));

  PageButtonImages images = makePageButtonImages();
  EXPECT_TRUE(opaque(images.upLight, 12, 8));
  EXPECT_TRUE(opaque(images.downDark, 12, 16));
  // Light and dark name the look, not the arrow: the light look's arrow has no red at its tip, the
  // dark look's more than 128.
  EXPECT_EQ(qRed(images.upLight.pixel(12, 8)), 0);
  EXPECT_GT(qRed(images.upDark.pixel(12, 8)), 128);
}

// Writes a small table for each of the two versions into a scratch folder and points the resource
// lookup there, so the expected readings depend only on the entries below.
class VoiceOverReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key "ab" has two characters, so loading skips it.
    PlistDict table{{"你", PlistValue("你们")}, {"好", PlistValue("好的")}, {"ab", PlistValue("two")}};
    ASSERT_TRUE(getPlistTool()->writePlist(dir_.file("VoiceOverLib 2.plist"), PlistValue(table)));
    PlistDict old{{"你", PlistValue("你们的你")}};
    ASSERT_TRUE(getPlistTool()->writePlist(dir_.file("VoiceOverLib.plist"), PlistValue(old)));
    ResourceLocator::setResourceDir(dir_.path().string());
    // A table left by an earlier test would otherwise be used again, since a lookup for the
    // version already held does not read the file.
    resetVoiceOverTable();
  }
  // The table outlives the test, so it is dropped here to keep these readings out of later tests.
  void TearDown() override {
    ResourceLocator::setResourceDir("");
    resetVoiceOverTable();
  }

  zanvo::testing::ScratchDir dir_;
};

TEST_F(VoiceOverReadingTest, Styles) {
  EXPECT_EQ(voiceOverReading("你好", 0, 0), "你好，你们，好的，");
  EXPECT_EQ(voiceOverReading("你好", 1, 0), "你们，好的，");
  EXPECT_EQ(voiceOverReading("你好", 2, 0), "你好，");
  EXPECT_EQ(voiceOverReading("你好", 5, 0), "你好");
  // One character: no prefix, so style 2 reads the character itself.
  EXPECT_EQ(voiceOverReading("好", 2, 0), "好");
  EXPECT_EQ(voiceOverReading("好", 0, 0), "好的，");
  // Characters without an entry add nothing.
  EXPECT_EQ(voiceOverReading("你x", 0, 0), "你x，你们，");
  // No entry for x leaves the readings empty, so even the readings-only style falls back to the
  // text.
  EXPECT_EQ(voiceOverReading("x", 1, 0), "x");
  // The other version's table, loaded when the version changes.
  EXPECT_EQ(voiceOverReading("你好", 0, 1), "你好，你们的你，");
  EXPECT_EQ(voiceOverReading("你好", 0, 0), "你好，你们，好的，");
}

// Covers two ways to have no table: version 2 has no resource name, and version 0 has a name but
// its file is removed.
TEST_F(VoiceOverReadingTest, WithoutATableACellReadsItsText) {
  EXPECT_EQ(voiceOverReading("你好", 0, 2), "你好");
  std::filesystem::remove(dir_.file("VoiceOverLib 2.plist"));
  resetVoiceOverTable();
  EXPECT_EQ(voiceOverReading("你好", 0, 0), "你好");
}

}  // namespace
}  // namespace zanvo::candidates
