#include "ZanvoMac3Setting/shell/qt_translations.h"

#include <cstdio>
#include <utility>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zanvo::setting {
namespace {

// Qt's texts that its Chinese catalogue lacks: Debian 12's qtbase_zh_CN has
// no QAbstractFileIconProvider, so the file choosers' kind column said
// "Folder".
class MissingQtTexts final : public QTranslator {
 public:
  using QTranslator::QTranslator;

  QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static constexpr std::pair<const char*, const char*> kTexts[] = {
        {"Folder", "文件夹"}, {"File Folder", "文件夹"}, {"Drive", "驱动器"},
        {"Shortcut", "快捷方式"}, {"Alias", "替身"},       {"Unknown", "未知"},
    };
    for (const auto& [english, chinese] : kTexts) {
      if (qstrcmp(sourceText, english) == 0) return QString::fromUtf8(chinese);
    }
    return {};
  }
  bool isEmpty() const override { return false; }
};

}  // namespace

bool installQtChineseTranslations() {
  // Qt's words that come from the locale rather than a catalogue (the kinds
  // of files, their dates and sizes in a chooser) in Chinese too.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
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
