#include "ZanvoMac3Setting/shell/theme.h"

#include <QGuiApplication>
#include <QPalette>

#include "ZanvoMac3/candidates/dark_mode.h"

namespace zanvo::setting {

Theme& Theme::instance() {
  static Theme* theme = new Theme;
  return *theme;
}

QColor Theme::background() { return candidates::isDark() ? QColor(0x26, 0x26, 0x28) : QColor(Qt::white); }

QColor Theme::highlight(bool dark) {
  QColor accent = QGuiApplication::palette().color(QPalette::Highlight);
  accent.setAlphaF(dark ? 0.8f : 0.3f);
  return accent;
}

}  // namespace zanvo::setting
