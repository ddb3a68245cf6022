#include "ZanvoMac3/shell/indicators.h"

#include <cstdio>

namespace zanvo::shell {

void PlaceholderIndicators::openAccessWindow() {
  std::printf("the input method cannot watch the keyboard here (no X11 session): modifier taps are off\n");
  std::fflush(stdout);
}

void PlaceholderIndicators::showAbout() {
  std::printf("赞沃输入法 3\n");
  std::fflush(stdout);
}

}  // namespace zanvo::shell
