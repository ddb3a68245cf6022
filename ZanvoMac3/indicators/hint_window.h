// HintWindow: the mode hint's window on the Qt desktop: 22 x 22, frameless,
// above other windows, never activated, transparent to the mouse, with a
// white rounded background under the picture.
//
// On X11 it maps with its picture already set as the window's background
// (showPainted), not waiting for Qt's first paint behind the keys still
// queued, so that a Shift tap never flashes an unpainted square.
//
// Its rounded corners are the window's shape, so that a desktop without a
// compositor shows no black corners. Its alpha is the window's opacity. A desktop without a compositor draws
// no opacity, so a window whose alpha reaches 0 is also hidden (the Mac's
// window stays ordered in, merely transparent) and shown again when its
// alpha rises.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_HINT_WINDOW_H_
#define ZANVO_ZANVOMAC3_INDICATORS_HINT_WINDOW_H_

#include <functional>

#include <QImage>
#include <QWidget>

#include "ZanvoMac3/indicators/mode_hint.h"

namespace zanvo::desk {
class Screens;
}

namespace zanvo::indicators {

class HintWindow final : public QWidget, public HintSurface {
  Q_OBJECT

 public:
  // Gives the window system the window's picture (device pixels) before the
  // window maps; true when it did.
  using ShowPainted = std::function<bool(QWidget& window, const QImage& picture)>;

  // `screens` (the flip to Qt's coordinates) must outlive the window.
  // `showPainted` absent: the window maps and paints as Qt does.
  explicit HintWindow(const desk::Screens& screens, ShowPainted showPainted = {});

  void setPicture(const HintPicture& picture, bool dark) override;
  void place(const desk::UpRect& frame) override;
  double alpha() const override { return alpha_; }
  void setAlpha(double alpha) override;
  void orderFront() override;

  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const desk::Screens& screens_;
  ShowPainted showPainted_;
  QImage picture_;
  // The picture's square colour, under it and in the corners the shape keeps.
  QColor background_ = Qt::white;
  double alpha_ = 0;
};

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_HINT_WINDOW_H_
