/*
 * Filters the whole application's events to keep the wheel from changing controls without focus.
 * Polish events take wheel focus away early; wheel events are then either let through to a focused
 * control or re-sent to the surrounding scroll area's viewport.
 */
#include "ZanvoMac3Setting/shell/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

namespace zanvo::setting {
namespace {

// The viewport of the nearest scroll area that holds `widget`; null when
// none does.
QWidget* scrollingViewport(QWidget* widget) {
  for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    // Testing the viewport rather than the area skips an area that holds the widget only in its
    // frame, such as beside a scroll bar.
    if (area && area->viewport()->isAncestorOf(widget)) return area->viewport();
    if (w->isWindow()) break;
  }
  return nullptr;
}

}  // namespace

WheelGuard::WheelGuard() {
  if (qApp) qApp->installEventFilter(this);
}

WheelGuard::~WheelGuard() {
  if (qApp) qApp->removeEventFilter(this);
}

bool WheelGuard::changesByWheel(const QWidget* widget) {
  if (!widget) return false;
  // A tab bar's wheel switches its tab, and a page may act on the switch.
  if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
      qobject_cast<const QTabBar*>(widget)) {
    return true;
  }
  return qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Polish && type != QEvent::Wheel) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!changesByWheel(widget)) return false;
  if (type == QEvent::Polish) {
    // Qt::WheelFocus is several bits, so the whole mask is compared; a StrongFocus control lacks
    // one and stays unchanged.
    if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
    return false;
  }
  if (widget->hasFocus()) return false;
  if (QWidget* viewport = scrollingViewport(widget)) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
    QWheelEvent scroll(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                       wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
    // This passes through the filter again, but a viewport is no value control and gets it.
    QApplication::sendEvent(viewport, &scroll);
  }
  // Returning true keeps the event from the control; accepting it stops Qt from offering it to the
  // parents, which would scroll twice.
  event->accept();
  return true;
}

}  // namespace zanvo::setting
