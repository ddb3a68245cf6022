// FontSize: the six candidate font sizes. The value is the candidate font's
// size in device-independent pixels; the label and the buffer line use the
// value / 1.4. The position (0 .. 5) selects the column of the size tables.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_FONT_SIZE_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_FONT_SIZE_H_

#include <array>
#include <optional>

namespace zanvo::candidates {

enum class FontSize : int { s14 = 14, s16 = 16, s18 = 18, s24 = 24, s32 = 32, s36 = 36 };

inline constexpr std::array<FontSize, 6> kAllFontSizes = {FontSize::s14, FontSize::s16, FontSize::s18,
                                                         FontSize::s24, FontSize::s32, FontSize::s36};

// Exactly 14, 16, 18, 24, 32 and 36 give a size; every other value none
// (FontSize.fromConfigValue).
std::optional<FontSize> fontSizeFromValue(int value);
// What the windows make of the stored `fontSize` setting: a value outside
// the six gives s16.
FontSize fontSizeFromConfig(int value);

constexpr int fontSizeValue(FontSize size) { return static_cast<int>(size); }
// 0 .. 5 in the order above.
int fontSizeIndex(FontSize size);

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_FONT_SIZE_H_
