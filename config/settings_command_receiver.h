// SettingsCommandReceiver: the input method's end of the command channel. It
// turns each message of kInputMethodChannel into a SettingsCommand, answers
// "ping" and "checkAccess" on kSettingsReplyChannel itself and hands every
// other recognised command to the program's handler, one at a time, in the
// order the bus delivers them. Unrecognised words are ignored, and so is an
// "okToUse" whose user information holds no Boolean "okToUse".
//
// "needReloadPlan" is answered once the handler is done, so that the
// settings program can tell the user whether the scheme is in force:
//   "planReloaded" {"plan": text, "error": text, "request": the command's}
// (see SettingsCommandHandler::PlanReload; "error" empty on success;
// "request" only when the command carried one).
//
// Thread-safety: runs on the bus's thread.
#ifndef ZANVO_CONFIG_SETTINGS_COMMAND_RECEIVER_H_
#define ZANVO_CONFIG_SETTINGS_COMMAND_RECEIVER_H_

#include <string>

#include "config/settings_command.h"
#include "platform/command_bus.h"

namespace zanvo {

class SettingsCommandHandler {
 public:
  virtual ~SettingsCommandHandler() = default;

  // "okToUse" with its flag.
  virtual void okToUse(bool ok) = 0;
  // The same with the sender's unique bus name (empty when the bus names
  // none), so that a handler can follow a sender that lowered the flag and
  // then left. By default: okToUse(ok).
  virtual void okToUseFrom(bool ok, const std::string& /*sender*/) { okToUse(ok); }
  // Any other recognised command except "ping", "checkAccess" and
  // "needReloadPlan".
  virtual void handle(SettingsCommand command) = 0;
  // What "needReloadPlan" found: the input method's plan (empty when the
  // handler names none) and, when the scheme in force stayed, why.
  struct PlanReload {
    std::string plan;
    std::string error;
  };
  // "needReloadPlan": the current plan's scheme read again and put in force.
  // By default: handle(needReloadPlan), nothing said.
  virtual PlanReload reloadPlan() {
    handle(SettingsCommand::needReloadPlan);
    return {};
  }
  // Whether the input method may watch the keyboard, for "checkAccess"
  // (asks without prompting the user).
  virtual bool accessTrusted() = 0;
};

class SettingsCommandReceiver {
 public:
  // Subscribes at once; `bus` and `handler` must outlive the subscription
  // (in the program: the process).
  SettingsCommandReceiver(CommandBus& bus, SettingsCommandHandler& handler);

  void receive(const BusMessage& message);

 private:
  CommandBus& bus_;
  SettingsCommandHandler& handler_;
};

}  // namespace zanvo

#endif  // ZANVO_CONFIG_SETTINGS_COMMAND_RECEIVER_H_
