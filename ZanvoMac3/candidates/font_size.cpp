#include "ZanvoMac3/candidates/font_size.h"

namespace zanvo::candidates {

std::optional<FontSize> fontSizeFromValue(int value) {
  for (FontSize size : kAllFontSizes) {
    if (fontSizeValue(size) == value) return size;
  }
  return std::nullopt;
}

FontSize fontSizeFromConfig(int value) { return fontSizeFromValue(value).value_or(FontSize::s16); }

int fontSizeIndex(FontSize size) {
  for (int i = 0; i < static_cast<int>(kAllFontSizes.size()); ++i) {
    if (kAllFontSizes[i] == size) return i;
  }
  return 1;
}

}  // namespace zanvo::candidates
