/*
 * Answers each question afresh from Qt and keeps no state, so a changed screen layout shows at the
 * next call. Frames and pointer are all flipped with the primary screen's height, which keeps them
 * in one shared coordinate system.
 */
#include "platform/desk/screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace zanvo::desk {

double QtScreens::primaryHeight() const {
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->geometry().height() : 0;
}

std::vector<UpRect> QtScreens::frames() const {
  const double height = primaryHeight();
  std::vector<UpRect> result;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) result.push_back(flipFromQt(QRectF(primary->geometry()), height));
  for (QScreen* screen : QGuiApplication::screens()) {
    // The primary screen is already in front; adding it here would list it twice.
    if (screen != primary) result.push_back(flipFromQt(QRectF(screen->geometry()), height));
  }
  return result;
}

std::optional<UpRect> QtScreens::mainFrame() const {
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return std::nullopt;
  return flipFromQt(QRectF(primary->geometry()), primaryHeight());
}

UpPoint QtScreens::mouseLocation() const {
  return flipFromQt(QPointF(QCursor::pos()), primaryHeight());
}

}  // namespace zanvo::desk
