#include "ZanvoMac3Setting/shell/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QStyle>

#include "ZanvoMac3Setting/shell/readable_style.h"
#include "platform/desk/appearance.h"
#include "platform/desk/contrast.h"

namespace zanvo::setting {
Theme& Theme::instance() {
  static Theme* theme = new Theme;
  return *theme;
}

void Theme::applyPalette(bool dark) {
  // The indicators' rims follow the palette too.
  ReadableStyle::install();
  const QPalette desktop = desk::desktopPalette();
  const bool desktopDark = desktop.color(QPalette::Window).lightness() < 128;
  const QPalette wanted = readable(desktopDark == dark ? desktop : dark ? darkPalette() : lightPalette());
  if (wanted == desktop) {
    desk::restoreDesktopPalette();
  } else if (wanted != QGuiApplication::palette()) {
    desk::setProgramPalette(wanted);
  }
}

QPalette Theme::readable(QPalette palette) {
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    const auto colour = [&](QPalette::ColorRole role) { return palette.color(group, role); };
    const auto mend = [&](QPalette::ColorRole text, QPalette::ColorRole behind) {
      if (desk::contrastRatio(desk::over(colour(text), colour(behind)), colour(behind)) >= desk::kAimedContrast) return;
      palette.setColor(group, text, desk::standingOut(colour(text), colour(behind), desk::kAimedContrast));
    };
    // The text on the window and the base as the palette has it; a pale
    // grey only on both.
    mend(QPalette::WindowText, QPalette::Window);
    mend(QPalette::Text, QPalette::Base);
    mend(QPalette::ButtonText, QPalette::Button);
    mend(QPalette::PlaceholderText, QPalette::Base);
    mend(QPalette::PlaceholderText, QPalette::Window);
    // The highlight gives way to its text: the desktop's text colour of a
    // selection is what users expect, its accent's shade less so.
    const QColor highlight = desk::fillBehind(colour(QPalette::Highlight), colour(QPalette::HighlightedText));
    if (highlight.rgb() != colour(QPalette::Highlight).rgb()) palette.setColor(group, QPalette::Highlight, highlight);
  }
  return palette;
}

QPalette Theme::lightPalette() {
  if (QStyle* style = QApplication::style()) return style->standardPalette();
  return QPalette(QColor(0xef, 0xef, 0xef));
}

QPalette Theme::darkPalette() {
  const QColor window(0x32, 0x32, 0x34);
  const QColor base(0x26, 0x26, 0x28);
  const QColor text(0xe8, 0xe8, 0xea);
  const QColor disabled(0x8c, 0x8c, 0x90);
  QPalette p(window);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = group == QPalette::Disabled;
    p.setColor(group, QPalette::Window, window);
    p.setColor(group, QPalette::Base, base);
    p.setColor(group, QPalette::AlternateBase, QColor(0x2e, 0x2e, 0x31));
    p.setColor(group, QPalette::Button, QColor(0x3c, 0x3c, 0x3f));
    p.setColor(group, QPalette::WindowText, off ? disabled : text);
    p.setColor(group, QPalette::Text, off ? disabled : text);
    p.setColor(group, QPalette::ButtonText, off ? disabled : text);
    p.setColor(group, QPalette::BrightText, Qt::white);
    p.setColor(group, QPalette::PlaceholderText, disabled);
    p.setColor(group, QPalette::Light, QColor(0x55, 0x55, 0x58));
    p.setColor(group, QPalette::Midlight, QColor(0x48, 0x48, 0x4b));
    p.setColor(group, QPalette::Mid, QColor(0x2a, 0x2a, 0x2c));
    p.setColor(group, QPalette::Dark, QColor(0x1e, 0x1e, 0x20));
    p.setColor(group, QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    p.setColor(group, QPalette::Highlight, off ? QColor(0x4a, 0x4a, 0x4e) : QColor(0x2f, 0x6e, 0xbf));
    p.setColor(group, QPalette::HighlightedText, Qt::white);
    p.setColor(group, QPalette::Link, QColor(0x7a, 0xb3, 0xff));
    p.setColor(group, QPalette::LinkVisited, QColor(0xb3, 0x9d, 0xff));
    p.setColor(group, QPalette::ToolTipBase, QColor(0x3c, 0x3c, 0x3f));
    p.setColor(group, QPalette::ToolTipText, text);
  }
  return p;
}

QColor Theme::background() { return QGuiApplication::palette().color(QPalette::Active, QPalette::Base); }

QColor Theme::highlight(bool dark) {
  QColor accent = QGuiApplication::palette().color(QPalette::Highlight);
  accent.setAlphaF(dark ? 0.8f : 0.3f);
  return accent;
}

}  // namespace zanvo::setting
