#include "platform/desk/workspace.h"

#include <QDesktopServices>
#include <QProcess>

#include "engine/utils/resource_locator.h"

namespace zanvo::desk {
namespace {

constexpr int kXdgMimeTimeoutMs = 5000;

// In the installation's program folder (the build tree links it there).
QString findSettingsProgram() {
  return QString::fromStdString(ResourceLocator::programDir()) + "/ZanvoMac3Setting";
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
