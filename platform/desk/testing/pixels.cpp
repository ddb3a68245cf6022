#include "platform/desk/testing/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/desk/contrast.h"

namespace zanvo::pixels {
namespace {

QRect clipped(const QImage& image, const QRect& area) { return area.intersected(image.rect()); }

}  // namespace

bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

double luminance(const QColor& colour) { return desk::relativeLuminance(colour); }

double contrast(const QColor& a, const QColor& b) { return desk::contrastRatio(a, b); }

QColor dominant(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  const QRect r = clipped(image, area);
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
  }
  if (counts.empty()) return {};
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  return QColor::fromRgb(most->first);
}

double meanLightness(const QImage& image, const QRect& area) {
  const QRect r = clipped(image, area);
  if (r.isEmpty()) return 0;
  double sum = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) sum += image.pixelColor(x, y).lightness();
  }
  return sum / (static_cast<double>(r.width()) * r.height());
}

int inkCount(const QImage& image, const QRect& area, const QColor& background, int tolerance) {
  const QRect r = clipped(image, area);
  int count = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      if (!near(image.pixelColor(x, y), background, tolerance)) ++count;
    }
  }
  return count;
}

QRect inkBounds(const QImage& image, const QRect& area, const QColor& background, int tolerance) {
  const QRect r = clipped(image, area);
  QRect bounds;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      if (!near(image.pixelColor(x, y), background, tolerance)) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

double textContrast(const QImage& image, const QRect& area, int minPixels) {
  const QRect r = clipped(image, area);
  const QColor background = dominant(image, r);
  if (!background.isValid()) return 1;
  std::vector<double> ratios;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) ratios.push_back(contrast(image.pixelColor(x, y), background));
  }
  if (static_cast<int>(ratios.size()) < minPixels || minPixels < 1) return 1;
  // The minPixels-th strongest.
  std::nth_element(ratios.begin(), ratios.begin() + (minPixels - 1), ratios.end(), std::greater<>());
  return ratios[minPixels - 1];
}

QString describe(const QColor& colour) { return colour.isValid() ? colour.name() : QStringLiteral("(none)"); }

}  // namespace zanvo::pixels
