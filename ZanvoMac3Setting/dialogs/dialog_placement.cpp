#include "ZanvoMac3Setting/dialogs/dialog_placement.h"

#include <QApplication>
#include <QWidget>

namespace zanvo::setting {

QWidget* dialogWindow(QWidget* parent) {
  if (parent) return parent->window();
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  QWidget* largest = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || top->windowType() != Qt::Window) continue;
    const auto area = [](const QWidget* w) { return w->width() * w->height(); };
    if (!largest || area(top) > area(largest)) largest = top;
  }
  return largest;
}

}  // namespace zanvo::setting
