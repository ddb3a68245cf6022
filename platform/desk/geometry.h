// Points and rectangles in y-up desktop coordinates: the origin is the bottom
// left corner of the primary screen, x grows to the right and y upwards, in
// Qt's device-independent pixels. The candidate windows and the hint window
// place themselves by formulas written for this system; Qt's global
// coordinates (y down, origin at the top left of the primary screen) meet it
// only through flipFromQt and flipToQt, once, where a geometry is read or set.
#ifndef ZANVO_PLATFORM_DESK_GEOMETRY_H_
#define ZANVO_PLATFORM_DESK_GEOMETRY_H_

#include <QPointF>
#include <QRectF>

namespace zanvo::desk {

struct UpPoint {
  double x = 0;
  double y = 0;

  bool operator==(const UpPoint&) const = default;
};

struct UpSize {
  double width = 0;
  double height = 0;

  bool operator==(const UpSize&) const = default;
};

struct UpRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  UpPoint origin() const { return {x, y}; }
  UpSize size() const { return {width, height}; }
  // Half-open on the right and the top, as a point lies in exactly one of
  // two screens side by side.
  bool contains(UpPoint p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }

  bool operator==(const UpRect&) const = default;
};

// A rectangle of Qt's global coordinates, given the primary screen's height,
// in y-up coordinates; and back.
UpRect flipFromQt(const QRectF& rect, double primaryHeight);
QRectF flipToQt(const UpRect& rect, double primaryHeight);
UpPoint flipFromQt(const QPointF& point, double primaryHeight);

// The same flip inside one container (a window's content) of the given
// height: y-up rectangles measured from the container's bottom edge become
// Qt's child geometry measured from its top edge.
QRectF flipInside(const UpRect& rect, double containerHeight);

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_GEOMETRY_H_
