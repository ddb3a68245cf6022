#include "config/setting_config_manager.h"

#include <filesystem>
#include <system_error>

#include "platform/dbus_command_bus.h"

namespace zanvo::setting {

ConfigManager::ConfigManager(PlatformPaths paths, CommandBus& bus)
    : AppConfigManager(std::move(paths)), sender_(bus) {}

ConfigManager& ConfigManager::shared() {
  static ConfigManager* instance = [] {
    const PlatformPaths paths = PlatformPaths::fromEnvironment();
    // A user who opens the settings before the input method ever ran: the
    // first save needs the folder.
    std::error_code ignored;
    std::filesystem::create_directories(paths.dataFolder(), ignored);
    auto* manager = new ConfigManager(paths, sessionCommandBus());
    manager->loadConfig();
    return manager;
  }();
  return *instance;
}

void ConfigManager::configDidSave() { sender_.post(SettingsCommand::configNeedsReload); }

}  // namespace zanvo::setting
