/*
 * Packs colour components into one 0xRRGGBB integer, reading three or fewer as grey.
 */
#include "config/color_value.h"

#include <algorithm>
#include <cmath>

namespace zanvo {

namespace {

int64_t channel(double component) {
  // NaN would pass through std::clamp, and converting it to an integer is undefined.
  if (std::isnan(component)) return 0;
  return static_cast<int64_t>(std::clamp(component, 0.0, 1.0) * 255);
}

}  // namespace

int64_t colorToRGBValue(const Color& color) {
  const auto& c = color.components;
  if (c.empty()) return 0;
  if (c.size() > 3) return channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
  int64_t grey = channel(c[0]);
  return grey << 16 | grey << 8 | grey;
}

}  // namespace zanvo
