#include "platform/desk/workspace.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace zanvo::desk {
namespace {

constexpr int kXdgMimeTimeoutMs = 5000;

QString findSettingsProgram() {
  const QString beside = QCoreApplication::applicationDirPath() + "/ZanvoMac3Setting";
  if (QFileInfo(beside).isExecutable()) return beside;
  return QStringLiteral(ZANVO_BUILD_SETTINGS_PROGRAM);
}

}  // namespace

bool isPlainScheme(const QString& scheme) {
  if (scheme.isEmpty() || !scheme[0].isLetter() || scheme[0].unicode() > 0x7F) return false;
  for (QChar c : scheme) {
    const bool ascii = c.unicode() < 0x80;
    if (!ascii || !(c.isLetterOrNumber() || c == '+' || c == '-' || c == '.')) return false;
  }
  return true;
}

DesktopWorkspace::DesktopWorkspace(QString settingsProgram)
    : settingsProgram_(settingsProgram.isEmpty() ? findSettingsProgram() : std::move(settingsProgram)) {}

bool DesktopWorkspace::openUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

bool DesktopWorkspace::launch(const QString& program, const QStringList& arguments) {
  if (program.isEmpty()) return false;
  return QProcess::startDetached(program, arguments);
}

bool DesktopWorkspace::launchSettings(const QStringList& arguments) { return launch(settingsProgram_, arguments); }

QString DesktopWorkspace::defaultSchemeHandler(const QString& scheme) {
  if (!isPlainScheme(scheme)) return {};
  QProcess query;
  query.setProcessChannelMode(QProcess::SeparateChannels);
  query.start("xdg-mime", {"query", "default", "x-scheme-handler/" + scheme});
  if (!query.waitForFinished(kXdgMimeTimeoutMs)) {
    query.kill();
    query.waitForFinished();
    return {};
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
  return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

}  // namespace zanvo::desk
