// SettingsProgram: the settings program's side of the typing tests, made as
// the program makes it on the session bus (the input method hears its
// commands), with scripted dialogs that stay open until the test answers
// them. It waits for the input method's answer to a scheme as long as the
// tests wait for anything (a loaded machine answers after the program's few
// seconds), unless a test asks for the program's own wait.
//
// Thread-safety: main thread only; needs the Qt event loop.
#ifndef ZANVO_ZANVOMAC3_IBUS_TESTING_SETTINGS_PROGRAM_H_
#define ZANVO_ZANVOMAC3_IBUS_TESTING_SETTINGS_PROGRAM_H_

#include <chrono>
#include <filesystem>
#include <string>

#include <QDBusConnection>
#include <QSettings>

#include "ZanvoMac3Setting/dialogs/scripted_dialogs.h"
#include "ZanvoMac3Setting/shell/editor_registry.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "ZanvoMac3Setting/shell/table_operations.h"
#include "config/setting_config_manager.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"
#include "platform/dbus_command_bus.h"
#include "platform/desk/appearance.h"
#include "platform/desk/workspace.h"
#include "platform/ibus/testing/event_wait.h"
#include "platform/imhost/qt_main_queue.h"
#include "tables/main_thread.h"

namespace zanvo::typing_testing {

struct SettingsProgram {
  static constexpr std::chrono::milliseconds kPatientWait = std::chrono::minutes(10);

  explicit SettingsProgram(const std::filesystem::path& folder,
                           std::chrono::milliseconds schemeAnswerWait = kPatientWait)
      : bus(QDBusConnection::sessionBus()),
        config(PlatformPaths::fromEnvironment(), bus),
        tables(config, config.sender(), main, mainQueue(), &tables::LittleCommon::onNewThread, schemeAnswerWait),
        userDefaults(QString::fromStdString((folder / "ZanvoMac3Setting.ini").string()), QSettings::IniFormat),
        context{config, dialogs, workspace, mainQueue(), editors, tables, userDefaults, appearance} {
    config.loadConfig();
    bus.subscribe(std::string(kSettingsReplyChannel), [this](const BusMessage& m) {
      if (m.object == kPlanReloadedReply) ++answers;
      if (m.object == "pong") ++pongs;
    });
  }
  // Whether the input method has acted on every command sent so far.
  bool heard() {
    const int before = pongs;
    config.sender().post(SettingsCommand::ping);
    return ibus::testing::runLoopUntil([&] { return pongs > before; });
  }
  // The input method has heard every command sent before an answer.
  bool answered(int count) { return ibus::testing::runLoopUntil([&] { return answers == count; }); }
  std::string said() const { return dialogs.messages().join(" / ").toStdString(); }
  // The saved settings, as the input method reads them at its start.
  std::string savedPlan() const {
    const PlistDict saved = getPlistTool()->readPlistDict(config.paths().dataFolder() + "config.plist");
    auto it = saved.find("InputPlanName");
    return it != saved.end() && it->second.string() ? *it->second.string() : "<none>";
  }
  std::string activeCopy() const { return zanvo::testing::readFile(config.paths().dataFolder() + "spScheme.plist"); }

  DBusCommandBus bus;
  setting::ConfigManager config;
  setting::ScriptedDialogs dialogs;
  desk::FakeWorkspace workspace;
  setting::EditorRegistry editors;
  tables::InlineMainThread main;
  setting::LittleCommonOperations tables;
  QSettings userDefaults;
  desk::FixedAppearance appearance;
  setting::SettingContext context;
  int answers = 0;  // planReloaded
  int pongs = 0;
};

}  // namespace zanvo::typing_testing

#endif  // ZANVO_ZANVOMAC3_IBUS_TESTING_SETTINGS_PROGRAM_H_
