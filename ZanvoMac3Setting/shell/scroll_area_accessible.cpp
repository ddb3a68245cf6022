#include "ZanvoMac3Setting/shell/scroll_area_accessible.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace zanvo::setting {

ScrollAreaAccessible::ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

QAbstractScrollArea* ScrollAreaAccessible::area() const { return static_cast<QAbstractScrollArea*>(widget()); }

QList<QWidget*> ScrollAreaAccessible::accessibleChildren() const {
  QList<QWidget*> children;
  QAbstractScrollArea* const scrollArea = area();
  if (!scrollArea) return children;
  if (QWidget* viewport = scrollArea->viewport()) children.append(viewport);
  // A scroll bar is read through its container (its parent), as Qt does.
  for (QScrollBar* bar : {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()}) {
    if (bar && bar->isVisible() && bar->parentWidget()) children.append(bar->parentWidget());
  }
  if (QWidget* corner = scrollArea->cornerWidget(); corner && corner->isVisible()) children.append(corner);
  return children;
}

int ScrollAreaAccessible::childCount() const { return static_cast<int>(accessibleChildren().size()); }

QAccessibleInterface* ScrollAreaAccessible::child(int index) const {
  const QList<QWidget*> children = accessibleChildren();
  if (index < 0 || index >= children.size()) return nullptr;
  return QAccessible::queryAccessibleInterface(children.at(index));
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child || !child->object()) return -1;
  return static_cast<int>(accessibleChildren().indexOf(qobject_cast<QWidget*>(child->object())));
}

QAccessibleInterface* ScrollAreaAccessible::childAt(int x, int y) const {
  if (!area() || !area()->isVisible()) return nullptr;
  const QList<QWidget*> children = accessibleChildren();
  for (QWidget* child : children) {
    if (QRect(child->mapToGlobal(QPoint(0, 0)), child->size()).contains(x, y)) {
      return QAccessible::queryAccessibleInterface(child);
    }
  }
  return nullptr;
}

namespace {

// Asked for each class of the object, the most derived first: the classes
// Qt reads with its own scroll area reading.
QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea")) return nullptr;
  auto* area = qobject_cast<QAbstractScrollArea*>(object);
  return area ? new ScrollAreaAccessible(area) : nullptr;
}

}  // namespace

void installScrollAreaAccessible() { QAccessible::installFactory(scrollAreaFactory); }

}  // namespace zanvo::setting
