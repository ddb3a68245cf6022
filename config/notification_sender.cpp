#include "config/notification_sender.h"

#include <stdexcept>

namespace zanvo {

void NotificationSender::post(SettingsCommand command) {
  if (command == SettingsCommand::okToUse) throw std::logic_error("okToUse is posted with its flag");
  if (command == SettingsCommand::unrecognised) throw std::logic_error("no such command");
  bus_.post({std::string(inputMethodNotificationName), std::string(settingsCommandWord(command)), {}});
}

void NotificationSender::postOkToUse(bool ok) {
  bus_.post({std::string(inputMethodNotificationName), "okToUse", {{"okToUse", PlistValue(ok)}}});
}

void NotificationSender::postConfigAndPathChanged() {
  post(SettingsCommand::configNeedsReload);
  post(SettingsCommand::documentPathChanged);
}

void NotificationSender::runDatabaseWork(const std::function<void()>& work) {
  postOkToUse(false);
  post(SettingsCommand::closeDatabase);
  try {
    work();
  } catch (...) {
    postOkToUse(true);
    post(SettingsCommand::needsReloadDBLink);
    throw;
  }
  postOkToUse(true);
  post(SettingsCommand::needsReloadDBLink);
}

}  // namespace zanvo
