// TextHintSurface: the mode hint where no window of ours may show (a
// Wayland session, where a window of its own would be a desktop window that
// takes the keyboard): its text goes to `show` while the hint's alpha is
// above 0 and to `hide` once it is 0 again, once each way. It has no
// picture and no place: the front end shows the text where the session
// shows input methods (IBus: the panel's auxiliary text at the caret).
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_TEXT_HINT_SURFACE_H_
#define ZANVO_ZANVOMAC3_INDICATORS_TEXT_HINT_SURFACE_H_

#include <functional>
#include <string>

#include "ZanvoMac3/indicators/mode_hint.h"

namespace zanvo::indicators {

class TextHintSurface final : public HintSurface {
 public:
  using Action = std::function<void(const std::string& text)>;

  TextHintSurface(Action show, Action hide) : show_(std::move(show)), hide_(std::move(hide)) {}

  void setPicture(const HintPicture& picture, bool /*dark*/) override { text_ = picture.text; }
  void place(const desk::UpRect& /*frame*/) override {}
  double alpha() const override { return alpha_; }
  void setAlpha(double alpha) override;
  void orderFront() override {}

 private:
  Action show_;
  Action hide_;
  std::string text_;
  // The text shown; empty while none is.
  std::string shown_;
  double alpha_ = 0;
};

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_TEXT_HINT_SURFACE_H_
