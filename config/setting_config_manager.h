// The settings program's ConfigManager: its one settings object. Every save
// (saveConfig, removeSilenceApp, resetPunctuationMapping) ends by posting
// "configNeedsReload" to the input method.
//
// Thread-safety: as BaseConfigManager; shared() is safe against concurrent
// first use.
#ifndef ZANVO_CONFIG_SETTING_CONFIG_MANAGER_H_
#define ZANVO_CONFIG_SETTING_CONFIG_MANAGER_H_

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

 private:
  NotificationSender sender_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_CONFIG_SETTING_CONFIG_MANAGER_H_
