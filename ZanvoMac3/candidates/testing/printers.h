// Readable y-up geometry in test failures.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_TESTING_PRINTERS_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_TESTING_PRINTERS_H_

#include <ostream>

#include <QString>

#include "platform/desk/geometry.h"

namespace zanvo::desk {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in the
// namespace of the types they print.
inline void PrintTo(const UpRect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
inline void PrintTo(const UpPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const UpSize& s, std::ostream* os) { *os << s.width << " x " << s.height; }

}  // namespace zanvo::desk

// Qt can be built inside a namespace of its own; the macros then put this overload beside QString,
// and otherwise expand to nothing.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_TESTING_PRINTERS_H_
