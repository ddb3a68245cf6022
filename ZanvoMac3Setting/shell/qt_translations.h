// Qt's own texts (the file choosers, the standard buttons, the text fields'
// menus) in Chinese, as the program's own texts are, whatever the locale:
// the translations of the system's Qt (Debian: qt6-translations-l10n), the
// few its catalogue lacks, and Chinese as the default locale (the kinds,
// dates and sizes a file chooser shows).
//
// Thread-safety: main thread, once the application exists.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_QT_TRANSLATIONS_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_QT_TRANSLATIONS_H_

namespace zanvo::setting {

// Installs Qt's Simplified Chinese translations into the application; false
// (and a line on stderr) when they are not installed.
bool installQtChineseTranslations();

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_QT_TRANSLATIONS_H_
