/*
 * Holds the settings program's numeral labels, file-size comparison and the one dark flag its
 * windows read.
 */
#include "ZanvoMac3Setting/shell/utilities_seam.h"

#include <filesystem>

#include <QGuiApplication>
#include <QPalette>

namespace zanvo::setting {
namespace {

// Only refreshIsDark writes this, so a changed skin or desktop appearance shows in isDark only
// after the next refresh.
bool darkFlag = false;

}  // namespace

QString numeralLabel(int n) {
  static const char* const kLabels[] = {"三", "四", "五", "六", "七", "八", "九", "十"};
  if (n < 3 || n > 10) return QStringLiteral("四");
  // The table starts at 3, so n = 3 reads index 0 and n = 10 reads index 7, the last.
  return QString::fromUtf8(kLabels[n - 3]);
}

bool filesHaveSameSize(const std::string& pathA, const std::string& pathB) {
  return std::filesystem::file_size(pathA) == std::filesystem::file_size(pathB);
}

bool isDark() { return darkFlag; }

bool darkForSkin(int skinColor, bool systemDark) {
  switch (skinColor) {
    case 2:
      return true;
    case 0:
      return systemDark;
    case 3:
      return !systemDark;
    default:
      return false;
  }
}

void refreshIsDark(const BaseConfigManager& config, bool systemDark) {
  darkFlag = darkForSkin(config.skinColor(), systemDark);
}

bool paletteIsDark() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace zanvo::setting
