#include "ZanvoMac3/indicators/text_hint_surface.h"

namespace zanvo::indicators {

void TextHintSurface::setAlpha(double alpha) {
  alpha_ = alpha;
  if (alpha > 0) {
    if (text_ == shown_ || text_.empty()) return;
    shown_ = text_;
    if (show_) show_(shown_);
  } else if (!shown_.empty()) {
    const std::string gone = std::move(shown_);
    shown_.clear();
    if (hide_) hide_(gone);
  }
}

}  // namespace zanvo::indicators
