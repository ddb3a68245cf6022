#include "ZanvoMac3/indicators/hint_window.h"

#include <algorithm>
#include <utility>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "platform/desk/screens.h"

namespace zanvo::indicators {

HintWindow::HintWindow(const desk::Screens& screens, ShowPainted showPainted)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                           Qt::X11BypassWindowManagerHint),
      screens_(screens),
      showPainted_(std::move(showPainted)) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  // Nothing here for a screen reader: the sound says the mode.
  setAccessibleName(QString());
  resize(static_cast<int>(ModeHint::kSize), static_cast<int>(ModeHint::kSize));
  // The rounded corners as the window's shape: without a compositor the
  // translucent corners would come out black.
  QPainterPath corners;
  corners.addRoundedRect(QRectF(rect()), 4, 4);
  setMask(QRegion(corners.toFillPolygon().toPolygon()));
}

void HintWindow::setPicture(const HintPicture& picture, bool dark) {
  background_ = hintBackground(dark);
  const qreal scale = screen() ? screen()->devicePixelRatio() : 1.0;
  picture_ = drawHintImage(picture.text, dark, static_cast<int>(ModeHint::kSize), std::max<qreal>(2.0, scale));
  update();
}

void HintWindow::place(const desk::UpRect& frame) {
  setGeometry(desk::flipToQt(frame, screens_.primaryHeight()).toRect());
}

void HintWindow::setAlpha(double alpha) {
  alpha_ = alpha;
  if (alpha <= 0) {
    hide();
    return;
  }
  setWindowOpacity(alpha);
  if (isVisible()) return;
  // Qt paints a window it maps only once the server's expose comes back,
  // after the keys already waiting: the window system gets the picture
  // before the map.
  if (showPainted_) {
    winId();
    showPainted_(*this, grab().toImage());
  }
  show();
}

void HintWindow::orderFront() {
  if (isVisible()) raise();
}

void HintWindow::paintEvent(QPaintEvent*) {
  // Every pixel the shape keeps is opaque: without a compositor a pixel
  // partly transparent (the smoothed edge of a rounded fill) comes out
  // black. The picture's own rounded square lies on its own colour.
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), background_);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!picture_.isNull()) painter.drawImage(QRectF(rect()), picture_);
}

}  // namespace zanvo::indicators
