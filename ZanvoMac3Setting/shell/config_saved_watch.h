// ConfigSavedWatch: the panes show what is in force, also after the input
// method changed a setting itself (a boot button's #繁简切换, its menu). The
// input method says "configSaved" on the reply channel after such a save;
// the watch then reads the files again (ConfigManager::followFiles, which
// saves nothing and so sends nothing back) and, when a value changed,
// announces every bound property, so each control shows the value now in
// force. A field the user is typing in keeps the typing (bindLineEdit).
// Several announcements in a row make one reload, on the main queue.
//
// Thread-safety: main thread (the bus delivers there).
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_CONFIG_SAVED_WATCH_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_CONFIG_SAVED_WATCH_H_

#include <memory>

#include "config/setting_config_manager.h"
#include "platform/command_bus.h"
#include "platform/imhost/main_queue.h"

namespace zanvo::setting {

class ConfigSavedWatch {
 public:
  // Subscribes at once.
  ConfigSavedWatch(CommandBus& bus, MainQueue& queue, ConfigManager& config);
  ~ConfigSavedWatch();
  ConfigSavedWatch(const ConfigSavedWatch&) = delete;
  ConfigSavedWatch& operator=(const ConfigSavedWatch&) = delete;

  // How many reloads found a change (tests).
  int reloads() const;

 private:
  struct State;
  // Shared with the bus's handler, which outlives the watch.
  std::shared_ptr<State> state_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_CONFIG_SAVED_WATCH_H_
