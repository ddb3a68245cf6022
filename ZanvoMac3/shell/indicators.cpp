#include "ZanvoMac3/shell/indicators.h"

#include <cstdio>

namespace zanvo::shell {

void PlaceholderIndicators::openAccessWindow() {
  std::fprintf(stderr, "the input method cannot watch the keyboard here (no X11 session): modifier taps are off\n");
}

void PlaceholderIndicators::showAbout() {
  std::fprintf(stderr, "赞沃输入法 3\n");
}

}  // namespace zanvo::shell
