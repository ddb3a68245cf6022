// The settings program cut down to its security and privacy pane, for the
// factory-reset test: on the session bus and the environment's folders
// ($XDG_DATA_HOME, $XDG_DOCUMENTS_DIR), it asks for the factory reset, answers
// "重置", reads the alert that says it is done and lets the reset end the
// program.
#include <cstdio>

#include <QApplication>
#include <QSettings>
#include <QTimer>

#include "ZanvoMac3Setting/dialogs/scripted_dialogs.h"
#include "ZanvoMac3Setting/panes/sec_pri_model.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "platform/dbus_command_bus.h"
#include "platform/desk/appearance.h"
#include "platform/desk/workspace.h"
#include "platform/imhost/qt_main_queue.h"
#include "tables/main_thread.h"

int main(int argc, char** argv) {
  using namespace zanvo;
  using namespace zanvo::setting;
  QApplication app(argc, argv);
  QtMainQueue queue;
  setting::ConfigManager config(PlatformPaths::fromEnvironment(), sessionCommandBus());
  config.loadConfig();
  ScriptedDialogs dialogs;
  desk::FakeWorkspace workspace;
  EditorRegistry editors;
  tables::InlineMainThread main;
  LittleCommonOperations tables(config, config.sender(), main, queue);
  QSettings userDefaults(QSettings::IniFormat, QSettings::UserScope, "ZanvoMac3", "factory-reset-helper");
  desk::FixedAppearance appearance;
  SettingContext context{config, dialogs, workspace, queue, editors, tables, userDefaults, appearance, nullptr};

  SecPriModel model(context, {});
  QTimer::singleShot(0, [&] {
    model.factoryReset();
    dialogs.answer(0);  // "重置"
    if (dialogs.messages().size() != 2) std::fprintf(stderr, "no alert after the reset\n");
    dialogs.answer(0);  // "好"
  });
  return QApplication::exec();
}
