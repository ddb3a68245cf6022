/*
 * Checks that the integers 0 to 3 survive conversion to a level and back, and that -1 and 4 become
 * OFF.
 */
#include "engine/correction/correction_level.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

TEST(CorrectionLevelTest, FromInt) {
  for (int32_t v = 0; v <= 3; ++v) EXPECT_EQ(value(correctionLevelFromInt(v)), v);
  EXPECT_EQ(correctionLevelFromInt(-1), CorrectionLevel::OFF);
  EXPECT_EQ(correctionLevelFromInt(4), CorrectionLevel::OFF);
  EXPECT_EQ(correctionLevelName(CorrectionLevel::AGGRESSIVE), "AGGRESSIVE");
}

}  // namespace
}  // namespace zanvo
