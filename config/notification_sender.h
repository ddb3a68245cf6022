// NotificationSender: the settings program's side of the command channel to
// the input method. Every command is one message on kInputMethodChannel with
// the word as object and no user information, except "okToUse", which always
// carries {"okToUse": Boolean}.
//
// Database handshake: work on a database file the input method also opens is
// bracketed by "okToUse"(false) and "closeDatabase" before it and by closing
// words after it, whose order depends on the operation (DatabaseClosing).
// The closing words are sent on every path, failures and exceptions
// included, so that the input method is never left locked out.
//
// Thread-safety: as the bus it posts on; a DatabaseHandshake may be opened
// on one thread and closed on another.
#ifndef ZANVO_CONFIG_NOTIFICATION_SENDER_H_
#define ZANVO_CONFIG_NOTIFICATION_SENDER_H_

#include <atomic>
#include <functional>
#include <string>

#include "config/settings_command.h"
#include "platform/command_bus.h"

namespace zanvo {

// The closing words of a database handshake, in the order sent.
enum class DatabaseClosing {
  // "okToUse"(true), "needsReloadDBLink": custom phrases, key statistics,
  // extended word lists.
  okThenReload,
  // "needsReloadDBLink", "okToUse"(true): code-table reloads.
  reloadThenOk,
  // "needsReloadDBLink", "configNeedsReload", "okToUse"(true),
  // "reloadCandidatesPanel": restoring a backup.
  restore,
};

class NotificationSender;

// One handshake whose work may end on another thread or later in the event
// loop: the constructor opens it, close() (or else the destructor) closes it
// exactly once.
class DatabaseHandshake {
 public:
  // Posts "okToUse"(false), then "closeDatabase".
  DatabaseHandshake(NotificationSender& sender, DatabaseClosing closing);
  ~DatabaseHandshake();
  DatabaseHandshake(const DatabaseHandshake&) = delete;
  DatabaseHandshake& operator=(const DatabaseHandshake&) = delete;

  // Posts the closing words the first time; later calls do nothing.
  void close();

 private:
  NotificationSender& sender_;
  DatabaseClosing closing_;
  std::atomic<bool> closed_{false};
};

class NotificationSender {
 public:
  explicit NotificationSender(CommandBus& bus) : bus_(bus) {}

  static constexpr std::string_view inputMethodNotificationName = kInputMethodChannel;

  // Posts a bare command word. "okToUse" needs its flag: use postOkToUse.
  void post(SettingsCommand command);
  // The same with user information.
  void post(SettingsCommand command, PlistDict userInfo);
  void postOkToUse(bool ok);
  // "configNeedsReload", then "documentPathChanged".
  void postConfigAndPathChanged();
  // Runs `work` inside the database handshake, closed as `closing` says.
  // The closing words are sent also when `work` throws; the exception then
  // goes on to the caller.
  void runDatabaseWork(const std::function<void()>& work, DatabaseClosing closing);
  // Waits until every command posted so far has left the process.
  void flush() { bus_.flush(); }
  // The bus the commands go out on (the input method's answers come back
  // on it).
  CommandBus& bus() { return bus_; }

 private:
  CommandBus& bus_;
};

}  // namespace zanvo

#endif  // ZANVO_CONFIG_NOTIFICATION_SENDER_H_
