#include "config/notification_sender.h"

#include <stdexcept>

namespace zanvo {

void NotificationSender::post(SettingsCommand command) { post(command, {}); }

void NotificationSender::post(SettingsCommand command, PlistDict userInfo) {
  if (command == SettingsCommand::okToUse) throw std::logic_error("okToUse is posted with its flag");
  if (command == SettingsCommand::unrecognised) throw std::logic_error("no such command");
  bus_.post({std::string(inputMethodNotificationName), std::string(settingsCommandWord(command)), std::move(userInfo)});
}

void NotificationSender::postOkToUse(bool ok) {
  bus_.post({std::string(inputMethodNotificationName), "okToUse", {{"okToUse", PlistValue(ok)}}});
}

void NotificationSender::postConfigAndPathChanged() {
  post(SettingsCommand::configNeedsReload);
  post(SettingsCommand::documentPathChanged);
}

void NotificationSender::runDatabaseWork(const std::function<void()>& work, DatabaseClosing closing) {
  DatabaseHandshake handshake(*this, closing);
  work();  // an exception closes through the destructor
  handshake.close();
}

DatabaseHandshake::DatabaseHandshake(NotificationSender& sender, DatabaseClosing closing)
    : sender_(sender), closing_(closing) {
  sender_.postOkToUse(false);
  sender_.post(SettingsCommand::closeDatabase);
}

DatabaseHandshake::~DatabaseHandshake() {
  try {
    close();
  } catch (...) {
    // A bus that throws while unwinding must not end the program.
  }
}

void DatabaseHandshake::close() {
  if (closed_.exchange(true)) return;
  switch (closing_) {
    case DatabaseClosing::okThenReload:
      sender_.postOkToUse(true);
      sender_.post(SettingsCommand::needsReloadDBLink);
      break;
    case DatabaseClosing::reloadThenOk:
      sender_.post(SettingsCommand::needsReloadDBLink);
      sender_.postOkToUse(true);
      break;
    case DatabaseClosing::restore:
      sender_.post(SettingsCommand::needsReloadDBLink);
      sender_.post(SettingsCommand::configNeedsReload);
      sender_.postOkToUse(true);
      sender_.post(SettingsCommand::reloadCandidatesPanel);
      break;
  }
}

}  // namespace zanvo
