// Strength of typing-error correction.
#ifndef ZANVO_ENGINE_CORRECTION_CORRECTION_LEVEL_H_
#define ZANVO_ENGINE_CORRECTION_CORRECTION_LEVEL_H_

#include <cstdint>
#include <string_view>

namespace zanvo {

// The numbers are the ones correctionLevelFromInt matches as literals, so a renumbered or added
// level needs a change there too.
enum class CorrectionLevel : int32_t { OFF = 0, QUIET = 1, STANDARD = 2, AGGRESSIVE = 3 };

inline int32_t value(CorrectionLevel level) { return static_cast<int32_t>(level); }

// The level whose value is `v`; OFF for any other integer.
inline CorrectionLevel correctionLevelFromInt(int32_t v) {
  switch (v) {
    case 1: return CorrectionLevel::QUIET;
    case 2: return CorrectionLevel::STANDARD;
    case 3: return CorrectionLevel::AGGRESSIVE;
    // Takes 0 as well as integers outside the range, so -1 and 4 both give OFF.
    default: return CorrectionLevel::OFF;
  }
}

inline std::string_view correctionLevelName(CorrectionLevel level) {
  switch (level) {
    case CorrectionLevel::OFF: return "OFF";
    case CorrectionLevel::QUIET: return "QUIET";
    case CorrectionLevel::STANDARD: return "STANDARD";
    case CorrectionLevel::AGGRESSIVE: return "AGGRESSIVE";
  }
  // Reached only when the level holds none of the four enumerators, which a cast from an integer
  // can produce.
  return "OFF";
}

}  // namespace zanvo

#endif  // ZANVO_ENGINE_CORRECTION_CORRECTION_LEVEL_H_
