// Small formatting helpers both programs carry: colours as the configuration
// stores them, the Chinese numeral labels of the candidate count, and a file
// size comparison.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_FORMATTING_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_FORMATTING_H_

#include <cstdint>
#include <string>

#include <QColor>
#include <QString>

namespace zanvo::candidates {

// "RRGGBB" in upper case: each channel is its component times 255, truncated
// toward zero. An invalid colour gives "".
QString colorToHexString(const QColor& color);
// colorToHexString read as a base-16 integer; 0 for an invalid colour. Black
// gives 0, white 16777215, pure red 16711680.
int64_t colorToRGBValue(const QColor& color);
// The stored 0xRRGGBB as an opaque colour.
QColor colorFromRGBValue(int64_t value);

// 3 to 10 in Chinese numerals ("三" .. "十"); any other number "四".
QString numeralLabel(int n);

// Whether the items at the two paths have the same size (symbolic links not
// followed). Throws std::system_error when either cannot be examined.
bool filesHaveSameSize(const std::string& pathA, const std::string& pathB);

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_FORMATTING_H_
