// NotificationSender: the settings program's side of the command channel to
// the input method. Every command is one message on kInputMethodChannel with
// the word as object and no user information, except "okToUse", which always
// carries {"okToUse": Boolean}.
//
// Database handshake: work on a database file the input method also opens is
// bracketed "okToUse"(false), "closeDatabase", the work, "okToUse"(true),
// "needsReloadDBLink" (runDatabaseWork). A code-table reload ends with
// "needsReloadDBLink" and only then "okToUse"(true); its steps are posted one
// by one since the import runs in the background.
//
// Thread-safety: as the bus it posts on.
#ifndef ZANVO_CONFIG_NOTIFICATION_SENDER_H_
#define ZANVO_CONFIG_NOTIFICATION_SENDER_H_

#include <functional>
#include <string>

#include "config/settings_command.h"
#include "platform/command_bus.h"

namespace zanvo {

class NotificationSender {
 public:
  explicit NotificationSender(CommandBus& bus) : bus_(bus) {}

  static constexpr std::string_view inputMethodNotificationName = kInputMethodChannel;

  // Posts a bare command word. "okToUse" needs its flag: use postOkToUse.
  void post(SettingsCommand command);
  void postOkToUse(bool ok);
  // "configNeedsReload", then "documentPathChanged".
  void postConfigAndPathChanged();
  // Runs `work` inside the database handshake. The closing words are sent
  // also when `work` throws, so that the input method does not stay locked
  // out of its databases; the exception then goes on to the caller.
  void runDatabaseWork(const std::function<void()>& work);

 private:
  CommandBus& bus_;
};

}  // namespace zanvo

#endif  // ZANVO_CONFIG_NOTIFICATION_SENDER_H_
