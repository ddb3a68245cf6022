#include "platform/desk/appearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace zanvo::desk {
namespace {

// A program's own dark palette never makes the desktop count as dark: the
// desktop's answer stays the desktop's, and comes back whole.
TEST(Appearance, TheProgramsOwnPaletteIsNotTheDesktops) {
  const QPalette desktop = QGuiApplication::palette();
  ASSERT_FALSE(paletteIsDark()) << "the offscreen desktop is light";
  setProgramPalette(QPalette(QColor(0x30, 0x30, 0x30)));
  EXPECT_LT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);
  EXPECT_FALSE(paletteIsDark());
  EXPECT_EQ(desktopPalette().color(QPalette::Window), desktop.color(QPalette::Window));
  // A second palette of the program's keeps the desktop's as it was.
  setProgramPalette(QPalette(QColor(0x20, 0x20, 0x20)));
  EXPECT_EQ(desktopPalette().color(QPalette::Window), desktop.color(QPalette::Window));
  restoreDesktopPalette();
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), desktop.color(QPalette::Window));
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::WindowText), desktop.color(QPalette::WindowText));
}

}  // namespace
}  // namespace zanvo::desk
