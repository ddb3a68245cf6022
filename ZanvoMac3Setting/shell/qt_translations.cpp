#include "ZanvoMac3Setting/shell/qt_translations.h"

#include <cstdio>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zanvo::setting {

bool installQtChineseTranslations() {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // qtbase holds the widgets' texts; qt_zh_CN (a catalogue of the modules)
  // pulls it in where present, so qtbase is tried first.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QStringLiteral("qtbase_zh_CN"), folder) && QCoreApplication::installTranslator(translator)) {
    return true;
  }
  delete translator;
  std::fprintf(stderr, "Qt's Chinese translations are missing in %s (qt6-translations-l10n)\n", qPrintable(folder));
  return false;
}

}  // namespace zanvo::setting
