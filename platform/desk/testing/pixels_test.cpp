#include "platform/desk/testing/pixels.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace zanvo::pixels {
namespace {

// A white picture with a black 10 x 6 block at (20, 30).
QImage blockOnWhite(const QColor& ink = Qt::black) {
  QImage image(100, 80, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.fillRect(QRect(20, 30, 10, 6), ink);
  return image;
}

TEST(Pixels, ContrastOfKnownPairs) {
  EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 0.01);
  EXPECT_NEAR(contrast(Qt::white, Qt::white), 1.0, 1e-9);
  // Grey #777 on white is just below the 4.5 of body text.
  EXPECT_LT(contrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.5);
  EXPECT_GT(contrast(QColor(0x76, 0x76, 0x76), Qt::white), 4.5);
}

TEST(Pixels, InkIsFoundWhereItIsAndNowhereElse) {
  const QImage image = blockOnWhite();
  EXPECT_EQ(dominant(image, image.rect()), QColor(Qt::white));
  EXPECT_EQ(inkBounds(image, image.rect(), Qt::white), QRect(20, 30, 10, 6));
  EXPECT_EQ(inkCount(image, image.rect(), Qt::white), 60);
  EXPECT_EQ(inkCount(image, QRect(0, 0, 20, 80), Qt::white), 0);
  EXPECT_TRUE(inkBounds(image, QRect(50, 0, 50, 80), Qt::white).isEmpty());
  // Outside the picture counts as nothing.
  EXPECT_EQ(inkCount(image, QRect(-50, -50, 60, 60), Qt::white), 0);
}

TEST(Pixels, TextContrastNeedsEnoughInkPixels) {
  EXPECT_NEAR(textContrast(blockOnWhite(), QRect(0, 0, 100, 80)), 21.0, 0.01);
  // Dark grey text on a dark background: unreadable.
  QImage dark(60, 20, QImage::Format_RGB32);
  dark.fill(QColor(0x26, 0x26, 0x28));
  QPainter(&dark).fillRect(QRect(5, 5, 20, 8), QColor(0x10, 0x10, 0x10));
  EXPECT_LT(textContrast(dark, dark.rect()), 2.0);
  // One stray pixel is not text.
  QImage stray(60, 20, QImage::Format_RGB32);
  stray.fill(Qt::white);
  stray.setPixelColor(3, 3, Qt::black);
  EXPECT_NEAR(textContrast(stray, stray.rect()), 1.0, 1e-9);
}

TEST(Pixels, DarkAreasAreDarker) {
  QImage light(10, 10, QImage::Format_RGB32);
  light.fill(QColor(0xe9, 0xeb, 0xee));
  QImage dark(10, 10, QImage::Format_RGB32);
  dark.fill(QColor(21, 24, 26));
  EXPECT_GT(meanLightness(light, light.rect()), 200);
  EXPECT_LT(meanLightness(dark, dark.rect()), 40);
  EXPECT_TRUE(near(QColor(10, 10, 10), QColor(14, 6, 10), 4));
  EXPECT_FALSE(near(QColor(10, 10, 10), QColor(15, 10, 10), 4));
}

}  // namespace
}  // namespace zanvo::pixels
