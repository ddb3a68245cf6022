#include "platform/desk/geometry.h"

namespace zanvo::desk {

UpRect flipFromQt(const QRectF& rect, double primaryHeight) {
  return {rect.x(), primaryHeight - (rect.y() + rect.height()), rect.width(), rect.height()};
}

QRectF flipToQt(const UpRect& rect, double primaryHeight) {
  return {rect.x, primaryHeight - rect.maxY(), rect.width, rect.height};
}

UpPoint flipFromQt(const QPointF& point, double primaryHeight) {
  return {point.x(), primaryHeight - point.y()};
}

QRectF flipInside(const UpRect& rect, double containerHeight) {
  return {rect.x, containerHeight - rect.maxY(), rect.width, rect.height};
}

}  // namespace zanvo::desk
