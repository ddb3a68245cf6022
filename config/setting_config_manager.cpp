#include "config/setting_config_manager.h"

#include "platform/dbus_command_bus.h"

namespace zanvo::setting {

ConfigManager::ConfigManager(PlatformPaths paths, CommandBus& bus)
    : AppConfigManager(std::move(paths)), sender_(bus) {}

ConfigManager& ConfigManager::shared() {
  static ConfigManager* instance = [] {
    auto* manager = new ConfigManager(PlatformPaths::fromEnvironment(), sessionCommandBus());
    manager->loadConfig();
    return manager;
  }();
  return *instance;
}

void ConfigManager::configDidSave() { sender_.post(SettingsCommand::configNeedsReload); }

}  // namespace zanvo::setting
