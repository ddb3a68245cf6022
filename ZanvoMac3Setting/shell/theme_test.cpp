#include "ZanvoMac3Setting/shell/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <gtest/gtest.h>

#include "platform/desk/contrast.h"

namespace zanvo::setting {
namespace {

using desk::contrastRatio;
using desk::over;

// A palette of black text on white with the given selection and placeholder.
QPalette plain(QColor highlight, QColor highlightedText, QColor placeholder) {
  QPalette p(QColor(0xef, 0xef, 0xef));
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::WindowText, Qt::black);
  p.setColor(QPalette::ButtonText, Qt::black);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, highlightedText);
  p.setColor(QPalette::PlaceholderText, placeholder);
  return p;
}

QColor withAlpha(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour;
}

// Every text of the active and inactive groups stands out from what it lies
// on by 4.5 (the palette aims at 5, for the antialiasing); the highlight
// keeps its hue; disabled texts stay as they were; a palette that was
// readable already comes back as it was, so the desktop's stays the
// desktop's.
TEST(ThemeReadable, EveryTextStandsOutAndTheAccentKeepsItsHue) {
  const struct {
    const char* name;
    QPalette palette;
    bool alreadyReadable;
  } cases[] = {
      {"Qt's light palette (accent #308cc6 under white)", QApplication::style()->standardPalette(), false},
      {"our dark palette", Theme::darkPalette(), false},
      {"a pale accent under white", plain(QColor(0x9e, 0xcb, 0xff), Qt::white, QColor(0x60, 0x60, 0x60)), false},
      {"a dark accent under black", plain(QColor(0x1a, 0x30, 0x50), Qt::black, QColor(0x60, 0x60, 0x60)), false},
      {"a placeholder of half-opaque black", plain(QColor(0x1d, 0x4f, 0x91), Qt::white, withAlpha(Qt::black, 128)),
       false},
      {"readable already", plain(QColor(0x1d, 0x4f, 0x91), Qt::white, QColor(0x60, 0x60, 0x60)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QPalette mended = Theme::readable(c.palette);
    EXPECT_EQ(mended == c.palette, c.alreadyReadable);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      const auto colour = [&](QPalette::ColorRole role) { return mended.color(group, role); };
      const auto contrast = [&](QPalette::ColorRole text, QPalette::ColorRole behind) {
        return contrastRatio(over(colour(text), colour(behind)), colour(behind));
      };
      EXPECT_GE(contrast(QPalette::WindowText, QPalette::Window), 4.5);
      EXPECT_GE(contrast(QPalette::Text, QPalette::Base), 4.5);
      EXPECT_GE(contrast(QPalette::PlaceholderText, QPalette::Base), 4.5);
      EXPECT_GE(contrast(QPalette::PlaceholderText, QPalette::Window), 4.5);
      EXPECT_GE(contrast(QPalette::HighlightedText, QPalette::Highlight), 4.5);
      // The desktop's accent, in a shade: hue within a few degrees.
      const int before = c.palette.color(group, QPalette::Highlight).hslHue();
      const int after = colour(QPalette::Highlight).hslHue();
      EXPECT_LE(std::min(std::abs(before - after), 360 - std::abs(before - after)), 4) << before << " " << after;
      EXPECT_EQ(colour(QPalette::HighlightedText), c.palette.color(group, QPalette::HighlightedText));
    }
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::Highlight}) {
      EXPECT_EQ(mended.color(QPalette::Disabled, role), c.palette.color(QPalette::Disabled, role));
    }
  }
}

// The colour pushed away from its background until it stands out, in its
// own hue; black or white where no shade of it is enough.
TEST(ThemeReadable, StandingOutMovesAwayFromTheBackground) {
  const QColor mid(0x30, 0x8c, 0xc6);
  const QColor onWhite = desk::standingOut(mid, Qt::white);
  EXPECT_GE(contrastRatio(onWhite, Qt::white), 4.5);
  EXPECT_LT(onWhite.lightness(), mid.lightness());
  const QColor onBlack = desk::standingOut(QColor(0x20, 0x40, 0x80), Qt::black);
  EXPECT_GE(contrastRatio(onBlack, Qt::black), 4.5);
  EXPECT_GT(onBlack.lightness(), QColor(0x20, 0x40, 0x80).lightness());
  EXPECT_EQ(desk::standingOut(Qt::black, Qt::white), QColor(Qt::black)) << "readable already";
  // On middle grey 4.5 is out of reach: the stronger of black and white.
  EXPECT_EQ(desk::standingOut(QColor(0x77, 0x77, 0x77), QColor(0x76, 0x76, 0x76), 10), QColor(Qt::black));
}

}  // namespace
}  // namespace zanvo::setting
