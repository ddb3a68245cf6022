#include "config/setting_config_manager.h"

#include <filesystem>
#include <system_error>
#include <tuple>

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

bool ConfigManager::followFiles() {
  const auto held = [this] { return std::make_tuple(configData(), silenceDict(), puncMapDict()); };
  const auto before = held();
  following_ = std::this_thread::get_id();
  loadConfig();
  following_ = std::thread::id();
  return held() != before;
}

void ConfigManager::migrateStartingMode() {
  // The input method that said it saved has migrated the file it loaded.
  if (following_.load() == std::this_thread::get_id()) return;
  AppConfigManager::migrateStartingMode();
}

}  // namespace zanvo::setting
