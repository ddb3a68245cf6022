// The settings program's ConfigManager: its one settings object. Every save
// (saveConfig, removeSilenceApp, resetPunctuationMapping) ends by posting
// "configNeedsReload" to the input method.
//
// followFiles() reads the files again after the input method said it saved
// ("configSaved"): a load that saves nothing (the input method's own load
// ran the start-mode migration), so that nothing is echoed back to it.
//
// Thread-safety: as BaseConfigManager; shared() is safe against concurrent
// first use.
#ifndef ZANVO_CONFIG_SETTING_CONFIG_MANAGER_H_
#define ZANVO_CONFIG_SETTING_CONFIG_MANAGER_H_

#include <atomic>
#include <thread>

#include "config/app_config_manager.h"
#include "config/notification_sender.h"
#include "platform/command_bus.h"

namespace zanvo::setting {

class ConfigManager final : public AppConfigManager {
 public:
  // Defaults only; nothing is read until loadConfig().
  ConfigManager(PlatformPaths paths, CommandBus& bus);

  // The process's object, made on first use from the environment's folders
  // and the session bus, and loaded once. Needs a QCoreApplication.
  static ConfigManager& shared();

  NotificationSender& sender() { return sender_; }

  void configDidSave() override;

  // Loads the three files without any save; answers whether a value this
  // object holds changed.
  bool followFiles();
  void migrateStartingMode() override;

 private:
  NotificationSender sender_;
  // The thread of a followFiles() under way.
  std::atomic<std::thread::id> following_{};
};

}  // namespace zanvo::setting

#endif  // ZANVO_CONFIG_SETTING_CONFIG_MANAGER_H_
