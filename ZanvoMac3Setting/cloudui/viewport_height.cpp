#include "ZanvoMac3Setting/cloudui/viewport_height.h"

#include <algorithm>

#include <QEvent>
#include <QScrollArea>

namespace zanvo::setting {

ViewportHeight::ViewportHeight(QWidget* pane, int inset) : QObject(pane), pane_(pane), inset_(inset) {}

void ViewportHeight::attach() {
  QWidget* viewport = pane_->parentWidget();
  auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
  if (area && viewport != viewport_) {
    if (viewport_) viewport_->removeEventFilter(this);
    viewport_ = viewport;
    viewport_->installEventFilter(this);
  }
  apply();
}

bool ViewportHeight::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_ && event->type() == QEvent::Resize) apply();
  return QObject::eventFilter(watched, event);
}

void ViewportHeight::apply() {
  if (!viewport_) return;
  pane_->setFixedHeight(std::max(viewport_->height() - inset_, pane_->minimumSizeHint().height()));
}

}  // namespace zanvo::setting
