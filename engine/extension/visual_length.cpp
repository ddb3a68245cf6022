#include "engine/extension/visual_length.h"

#include "engine/utils/utf16_units.h"

namespace zanvo {

int32_t visualLength(std::string_view s) {
  int32_t count = 0;
  bool afterHighSurrogate = false;
  forEachUtf16Unit(s, [&](uint16_t unit) {
    bool low = (unit & 0xFC00) == 0xDC00;
    if (!(low && afterHighSurrogate)) ++count;
    // A high surrogate that completes a pair cannot start another.
    afterHighSurrogate = !(low && afterHighSurrogate) && (unit & 0xFC00) == 0xD800;
  });
  return count;
}

}  // namespace zanvo
