/*
 * Draws the strip in a plain widget and turns mouse presses and releases into the strip's
 * interaction calls. Painting and hit-testing both walk the items from x = 0, adding each width
 * and the spacing, so the two walks must stay alike for a click to land on the item seen there.
 */
#include "ZanvoMac3/indicators/touch_bar_window.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zanvo::indicators {

TouchBarWindow::TouchBarWindow(TouchBarCandidateController& strip, QWidget* parent)
    : QWidget(parent), strip_(strip) {
  setFixedSize(static_cast<int>(TouchBarCandidateController::kWidth),
               static_cast<int>(TouchBarCandidateController::kHeight));
  setWindowTitle(QStringLiteral("赞沃输入法 触控栏"));
  strip_.setChanged([this] { update(); });
}

// Only x counts, over half-open ranges: with widths 50 and 40 and spacing 2, x = 49 is item 0, 50
// and 51 lie in the gap and give -1, and 52 is item 1.
int TouchBarWindow::itemAt(const QPointF& point) const {
  double x = 0;
  for (int i = 0; i < strip_.numberOfItems(); ++i) {
    const double width = strip_.sizeForItemAtIndex(i).width;
    if (point.x() >= x && point.x() < x + width) return i;
    x += width + TouchBarCandidateController::kItemSpacing;
  }
  return -1;
}

void TouchBarWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), Qt::black);
  painter.fillRect(rect(), TouchBarCandidateController::backgroundColor());
  QFont font;
  font.setPixelSize(static_cast<int>(TouchBarCandidateController::kFontSize));
  painter.setFont(font);
  double x = 0;
  for (int i = 0; i < strip_.numberOfItems(); ++i) {
    const desk::UpSize size = strip_.sizeForItemAtIndex(i);
    const QRectF box(x, 0, size.width, size.height);
    if (const MyTouchBarCell* cell = strip_.viewForItemAtIndex(i)) {
      QPainterPath path;
      path.addRoundedRect(box.adjusted(0, 4, 0, -4), 6, 6);
      painter.fillPath(path, cell->background);
      painter.setPen(Qt::white);
      painter.drawText(box, Qt::AlignCenter, QString::fromStdString(cell->title));
    }
    // Advances even when an item has no cell, so later items stay where itemAt looks for them.
    x += size.width + TouchBarCandidateController::kItemSpacing;
  }
}

void TouchBarWindow::mousePressEvent(QMouseEvent* event) {
  pressed_ = itemAt(event->position());
  if (pressed_ >= 0) strip_.didHighlightItemAtIndex(pressed_);
}

void TouchBarWindow::mouseReleaseEvent(QMouseEvent* event) {
  const int item = itemAt(event->position());
  // A release on another item, or after a press that hit none, cancels; didFinishInteracting then
  // follows in both cases.
  if (pressed_ >= 0 && item == pressed_) {
    strip_.didSelectItemAtIndex(item);
  } else {
    strip_.didCancelInteracting();
  }
  strip_.didFinishInteracting();
  pressed_ = -1;
}

}  // namespace zanvo::indicators
