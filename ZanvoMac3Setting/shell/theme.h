// Theme: the settings program's "ThemeChanged" notification. The program
// posts it a second after the desktop's appearance changed (after isDark()
// was refreshed); the side list, the container and the panes that follow
// the theme listen.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_THEME_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_THEME_H_

#include <QColor>
#include <QObject>

namespace zanvo::setting {

class Theme : public QObject {
  Q_OBJECT

 public:
  static Theme& instance();

  // The background of the side list and the container for isDark().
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
