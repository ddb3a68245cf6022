// Checks on screenshots that a wrong picture fails: where the ink (pixels
// that differ from the background) lies, which colour fills a spot, how dark
// an area is and whether text is readable against its background (the WCAG
// contrast ratio: 1 for the same colour, 21 for black on white; 4.5 is the
// least for body text).
//
// Every rectangle is in the image's pixels; parts outside the image are
// ignored. Colours compare per channel within a tolerance.
//
// Thread-safety: pure functions on their arguments.
#ifndef ZANVO_PLATFORM_DESK_TESTING_PIXELS_H_
#define ZANVO_PLATFORM_DESK_TESTING_PIXELS_H_

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

namespace zanvo::pixels {

// Whether the channels of a and b differ by at most `tolerance` each.
bool near(const QColor& a, const QColor& b, int tolerance = 8);
// WCAG relative luminance, 0 (black) to 1 (white).
double luminance(const QColor& colour);
// WCAG contrast ratio of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b);

// The colour most pixels of `area` have: a plain area's background.
QColor dominant(const QImage& image, const QRect& area);
// The mean HSL lightness (0-255) of `area`.
double meanLightness(const QImage& image, const QRect& area);
// How many pixels of `area` differ from `background` by more than the
// tolerance.
int inkCount(const QImage& image, const QRect& area, const QColor& background, int tolerance = 40);
// The smallest rectangle holding the ink of `area`; empty when there is none.
QRect inkBounds(const QImage& image, const QRect& area, const QColor& background, int tolerance = 40);
// The contrast between the background (the dominant colour) of `area` and
// its ink: the ink colour of the strongest contrast that at least `minPixels`
// pixels reach (stray pixels of antialiasing do not count). 1 without ink.
double textContrast(const QImage& image, const QRect& area, int minPixels = 4);

// A short description of a colour for failure messages ("#rrggbb").
QString describe(const QColor& colour);

}  // namespace zanvo::pixels

#endif  // ZANVO_PLATFORM_DESK_TESTING_PIXELS_H_
