// Contrast of text against what it lies on, as WCAG measures it: the ratio
// of the two colours' relative luminances (each plus 0.05), 1 for the same
// colour, 21 for black on white. 4.5 is the least for body text.
//
// Thread-safety: pure functions on their arguments.
#ifndef ZANVO_PLATFORM_DESK_CONTRAST_H_
#define ZANVO_PLATFORM_DESK_CONTRAST_H_

#include <QColor>

namespace zanvo::desk {

// The least contrast of body text.
inline constexpr double kReadableContrast = 4.5;
// What colours chosen for text aim at: antialiased strokes never quite reach
// their colour, so the drawn text needs a margin above kReadableContrast.
inline constexpr double kAimedContrast = 5.0;

// Relative luminance, 0 (black) to 1 (white); alpha is ignored.
double relativeLuminance(const QColor& colour);
// The contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);
// `colour` drawn over the opaque `background` (its alpha blended away).
QColor over(const QColor& colour, const QColor& background);
// `colour` (blended over `background`), made lighter or darker, away from
// `background`, in its own hue and saturation, until it stands out from
// `background` by `minimum`; as it was when it already does. Black or white
// when no shade of its hue does.
QColor standingOut(const QColor& colour, const QColor& background, double minimum = kReadableContrast);
// A fill for `text` to be drawn on (a selection's highlight): `fill`, made
// opaque, as it is when `text` stands out from it by kAimedContrast; else
// moved away from `text` (a pale accent under white text darkened) in its
// own hue until it does.
QColor fillBehind(const QColor& fill, const QColor& text);

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_CONTRAST_H_
