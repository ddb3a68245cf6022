#include "platform/desk/geometry.h"

#include <cstdlib>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include "platform/desk/screens.h"

namespace zanvo::desk {
namespace {

TEST(GeometryTest, FlipsBetweenQtAndYUp) {
  // A 100 x 20 rectangle 30 below the top of a 600-high primary screen.
  QRectF qt(10, 30, 100, 20);
  UpRect up = flipFromQt(qt, 600);
  EXPECT_EQ(up, (UpRect{10, 550, 100, 20}));
  EXPECT_EQ(flipToQt(up, 600), qt);
  EXPECT_EQ(flipFromQt(QPointF(5, 0), 600), (UpPoint{5, 600}));
  // Inside a 40-high window, a cell at y-up 2 with height 30 starts 8 from the top.
  EXPECT_EQ(flipInside({3, 2, 50, 30}, 40), QRectF(3, 8, 50, 30));
}

TEST(GeometryTest, ContainsIsHalfOpen) {
  UpRect left{0, 0, 100, 100};
  UpRect right{100, 0, 100, 100};
  EXPECT_TRUE(left.contains({0, 0}));
  EXPECT_FALSE(left.contains({100, 50}));
  EXPECT_TRUE(right.contains({100, 50}));
  EXPECT_FALSE(left.contains({50, 100}));
}

TEST(ScreensTest, QtScreensAreYUpFromThePrimaryScreensBottom) {
  QtScreens screens;
  std::vector<UpRect> frames = screens.frames();
  ASSERT_FALSE(frames.empty());
  QRect primary = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(frames.front(), (UpRect{0, 0, double(primary.width()), double(primary.height())}));
  EXPECT_EQ(screens.mainFrame(), frames.front());
  EXPECT_EQ(screens.primaryHeight(), primary.height());

  QCursor::setPos(100, 50);
  EXPECT_EQ(screens.mouseLocation(), (UpPoint{100, primary.height() - 50.0}));
}

}  // namespace
}  // namespace zanvo::desk

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
