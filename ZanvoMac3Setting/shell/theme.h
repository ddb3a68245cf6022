// Theme: the settings program's own colours and its "ThemeChanged"
// notification.
//
// The program's look follows the desktop's appearance (dark or light), never
// the candidate skin, which only the candidate preview shows. applyPalette
// keeps the desktop's palette when its darkness matches the desktop's
// preference, and otherwise gives the application a light or dark palette of
// its own, so that every label stays readable on its background. Either one
// is made readable first (readable()): a desktop accent too pale for white
// text is darkened, faint secondary text made stronger. It also makes the
// application's style a ReadableStyle, whose check-box and radio rims stand
// out from the panel in either palette.
//
// The program posts "ThemeChanged" a second after the desktop's appearance
// changed (after the palette and isDark() were refreshed); the side list, the
// container and the panes that follow the theme listen.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_THEME_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_THEME_H_

#include <QColor>
#include <QObject>
#include <QPalette>

namespace zanvo::setting {

class Theme : public QObject {
  Q_OBJECT

 public:
  static Theme& instance();

  // The application's palette for a dark or light desktop (see above).
  static void applyPalette(bool dark);
  // Our own palettes, for a desktop palette of the other darkness.
  static QPalette lightPalette();
  static QPalette darkPalette();
  // `palette` with the contrast body text needs (4.5, aimed at 5 for the
  // antialiasing) in its active and
  // inactive groups: the selection's text against the highlight (the
  // highlight moved away from the text, in its own hue), the placeholder and
  // secondary text against the base and the window, the text against the
  // base and the window against the text. Disabled texts keep their
  // faintness.
  static QPalette readable(QPalette palette);

  // The background of the side list and the container: the palette's base.
  static QColor background();
  // The highlight of the selected side-list row: the accent colour, 0.8
  // opaque on a dark appearance and 0.3 on a light one.
  static QColor highlight(bool dark);

  void post() { emit themeChanged(); }

 signals:
  void themeChanged();
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_THEME_H_
