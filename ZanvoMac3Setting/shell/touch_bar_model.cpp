#include "ZanvoMac3Setting/shell/touch_bar_model.h"

#include <cstdio>

#include "ZanvoMac3Setting/shell/setting_window.h"

namespace zanvo::setting {

const QStringList& TouchBarModel::identifiers() {
  static const QStringList ids = {"one", "two", "three", "four", "five", "six", "seven"};
  return ids;
}

QString TouchBarModel::makeItem(const QString& identifier) const {
  const qsizetype k = identifiers().indexOf(identifier);
  const QString title = k < 0 ? QString() : SettingWindow::nameList().at(k);
  std::printf("%s\n", title.toUtf8().constData());
  std::fflush(stdout);
  return title;
}

void TouchBarModel::selectedTab(const QString& title) const {
  const qsizetype i = SettingWindow::nameList().indexOf(title);
  if (i < 0 || !selectTab_) return;
  selectTab_(identifiers().at(i));
}

}  // namespace zanvo::setting
