/*
 * Blends a colour onto its background, measures the contrast the two give, and where it falls
 * short moves the colour's HSL lightness towards black or white until it suffices. fillBehind uses
 * the same search with the roles turned round: the text is what the fill moves away from.
 */
#include "platform/desk/contrast.h"

#include <algorithm>
#include <cmath>

namespace zanvo::desk {
namespace {

double linear(int value) {
  const double c = value / 255.0;
  // Channel values 0 to 10 take the straight segment (10 / 255 is 0.0392), 11 and up the power
  // curve; 255 gives 1.
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(const QColor& colour) {
  return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& colour, const QColor& background) {
  const double a = colour.alphaF();
  const auto mix = [a](int top, int bottom) { return static_cast<int>(std::lround(top * a + bottom * (1 - a))); };
  return QColor(mix(colour.red(), background.red()), mix(colour.green(), background.green()),
                mix(colour.blue(), background.blue()));
}

QColor standingOut(const QColor& colour, const QColor& background, double minimum) {
  const QColor opaque = over(colour, background);
  if (contrastRatio(opaque, background) >= minimum) return opaque;
  // Away from the background: darker on a light one, lighter on a dark one
  // (where black or white could reach the least contrast at all).
  const bool darker = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background);
  float hue = 0;
  float saturation = 0;
  float lightness = 0;
  opaque.getHslF(&hue, &saturation, &lightness);
  for (int step = 1; step <= 100; ++step) {
    // From lightness 0.6, step 50 gives 0.3 when darkening and 0.8 when lightening; step 100 ends
    // at 0 or 1.
    const float l = darker ? lightness * (1 - step / 100.0f) : lightness + (1 - lightness) * step / 100.0f;
    const QColor shade = QColor::fromHslF(hue, saturation, l);
    if (contrastRatio(shade, background) >= minimum) return shade.toRgb();
  }
  // Reached when even step 100 stays below `minimum`; the caller gets the extreme, without the
  // contrast asked for.
  return darker ? QColor(Qt::black) : QColor(Qt::white);
}

QColor fillBehind(const QColor& fill, const QColor& text) {
  QColor opaque = fill.toRgb();
  opaque.setAlpha(255);
  if (contrastRatio(text, opaque) >= kAimedContrast) return opaque;
  return standingOut(opaque, text, kAimedContrast);
}

}  // namespace zanvo::desk
