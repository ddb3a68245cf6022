// Colours as the configuration stores them: one integer 0xRRGGBB.
#ifndef ZANVO_CONFIG_COLOR_VALUE_H_
#define ZANVO_CONFIG_COLOR_VALUE_H_

#include <cstdint>
#include <vector>

namespace zanvo {

// A colour given by its components, each 0..1: red, green, blue and alpha, or
// grey and alpha.
struct Color {
  std::vector<double> components;

  static Color black() { return Color{{0.0, 1.0}}; }
  static Color white() { return Color{{1.0, 1.0}}; }
};

// The colour as 0xRRGGBB. With more than three components the first three are
// red, green and blue; otherwise the first (grey) stands for all three. Each
// channel is its component times 255, truncated; components outside 0..1 are
// clamped. No components give 0.
int64_t colorToRGBValue(const Color& color);

}  // namespace zanvo

#endif  // ZANVO_CONFIG_COLOR_VALUE_H_
