// ZanvoMac3Setting: the settings program. One runs per session: a second
// start hands its URL (zanvomac3://…) to the first and ends.
#include <cstdio>

#include <QApplication>
#include <QDBusConnection>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

#include "ZanvoMac3Setting/backup/backup_restorer.h"
#include "ZanvoMac3Setting/cloudui/cloud_access.h"
#include "ZanvoMac3Setting/dialogs/qt_dialogs.h"
#include "ZanvoMac3Setting/editors/built_in_sheets.h"
#include "ZanvoMac3Setting/editors/list_editors.h"
#include "ZanvoMac3Setting/panes/pages.h"
#include "ZanvoMac3Setting/shell/setting_app.h"
#include "ZanvoMac3Setting/shell/qt_translations.h"
#include "ZanvoMac3Setting/shell/scroll_area_accessible.h"
#include "ZanvoMac3Setting/shell/single_instance.h"
#include "engine/utils/resource_locator.h"
#include "platform/dbus_command_bus.h"
#include "platform/desk/appearance.h"
#include "platform/desk/running_applications.h"
#include "platform/imhost/qt_main_queue.h"
#include "tables/little_common.h"
#include "tables/qt_main_thread.h"

namespace {

using namespace zanvo;
using namespace zanvo::setting;

// The arguments that are URLs; the desktop passes one (%u).
QStringList urlArguments(const QStringList& arguments) {
  QStringList urls;
  for (const QString& a : arguments.mid(1)) {
    if (a.contains(QStringLiteral("://"))) urls << a;
  }
  return urls;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("ZanvoMac3"));
  QApplication::setApplicationName(QStringLiteral("ZanvoMac3Setting"));
  QApplication::setApplicationDisplayName(QStringLiteral("赞沃输入法设置"));
  QApplication::setDesktopFileName(QStringLiteral("ZanvoMac3Setting"));
  installQtChineseTranslations();
  // Before any window is read by a screen reader.
  installScrollAreaAccessible();
  const QStringList urls = urlArguments(QApplication::arguments());

  // An installation without its resources (a copy of the programs alone).
  if (!ResourceLocator::haveResources()) {
    const std::string dir = ResourceLocator::resourceDir();
    std::fprintf(stderr, "ZanvoMac3Setting: its resources are missing from %s; install the input method again\n",
                 dir.c_str());
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(),
                          QStringLiteral("赞沃输入法的资源文件缺失（%1），请重新安装赞沃输入法。")
                              .arg(QString::fromStdString(dir)));
    return 1;
  }

  SingleInstance instance(QDBusConnection::sessionBus());
  if (instance.claim() == SingleInstance::Claim::another) {
    if (instance.handOver(urls)) {
      std::fprintf(stderr, "the settings program runs already; handed over %d URL(s)\n", static_cast<int>(urls.size()));
      return 0;
    }
    std::fprintf(stderr, "the running settings program does not answer\n");
    return 1;
  }

  QtMainQueue queue;
  // A restore that a crash cut short is undone before the settings are read.
  NotificationSender restoreSender(sessionCommandBus());
  recoverInterruptedRestore(PlatformPaths::fromEnvironment().dataFolder(), restoreSender);
  // Imports killed half-way leave a copy of a table (tens of MB) behind.
  tables::removeCodeTableLeftovers(PlatformPaths::fromEnvironment().dataFolder());
  ConfigManager& config = ConfigManager::shared();
  QtDialogs dialogs;
  desk::DesktopWorkspace workspace;
  desk::X11RunningApplications running;
  EditorRegistry editors;
  registerBuiltInSheets(editors);
  registerListEditors(editors, running);
  tables::QtMainThread mainThread;
  LittleCommonOperations tables(config, config.sender(), mainThread, queue);
  QSettings userDefaults;
  desk::PortalAppearance appearance(QDBusConnection::sessionBus());
  CloudAccess cloud;
  SettingContext context{config, dialogs, workspace, queue, editors, tables, userDefaults, appearance, &cloud};

  SettingApp settings(context, sessionCommandBus(), defaultPages(), [] { QCoreApplication::quit(); });
  QObject::connect(&instance, &SingleInstance::urlsReceived, &settings, &SettingApp::openUrls);
  settings.launch(urls);
  return QApplication::exec();
}
