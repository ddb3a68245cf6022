// SettingsCommandActions: what the input method does for each command of
// the settings program. SettingsCommandReceiver has parsed the word and
// answered "ping" and "checkAccess"; the bus has dropped other users'
// messages.
//
//   okToUse(flag)          the database-ready flag
//   needsReloadDBLink      the engine reopens its databases
//   needReloadPlan         the current plan's scheme read again, a new
//                          translator from it (the scheme types from the
//                          next key), "NeedReloadPlan" on the default
//                          notification center, the engine's caches
//                          emptied; the answer names the plan and why a
//                          scheme that could not be read stays
//   closeDatabase          the engine closes its databases
//   resetCustom            flag false, close, "custom.db" removed, reopen,
//                          flag true
//   resetUserDict          close, "user.db" and its "-journal", "-wal" and
//                          "-shm" removed (each tried), reopen; the flag
//                          untouched
//   resetBootButtons       the document folder's
//                          "BootButtons/BootButtons.plist" removed, then
//                          bootButtonName "BootButtons.plist", saved
//   reloadCandidatesPanel  the candidate window rebuilt
//   configNeedsReload      configuration read again, new strategy, caches
//                          emptied, dark-mode flag, click sound; when the
//                          load changed which databases the engine opens
//                          (ZEDatabase::optionalLinks) the databases
//                          reopened first, unless the flag is down (the
//                          handshake's own reload comes then); else, when
//                          it changed the scheme, a new translator
//   documentPathChanged    the document folders made
//   updateStatusBar        status item shown or removed by statusBarHint
//   updateTouchBar         control-strip item, or the touch bar dismissed,
//                          by touchBarSupport
//   getAccess              the permission window, when not trusted (no
//                          system prompt exists to show)
//   openAccessCheckWindow  the permission window
//   toCustom, toBootButtons, reEnableTap: nothing
// A failed removal is ignored and the steps after it run all the same.
//
// A sender that lowers the flag and leaves the bus before raising it again
// would lock the input method out of its databases: the sender is watched,
// and when it leaves while the flag is still down the databases are
// reopened and the flag raised, as its closing words would have done.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_SHELL_SETTINGS_COMMAND_ACTIONS_H_
#define ZANVO_ZANVOMAC3_SHELL_SETTINGS_COMMAND_ACTIONS_H_

#include <string>

#include "config/settings_command_receiver.h"

namespace zanvo::shell {

class AppDelegate;

class SettingsCommandActions final : public SettingsCommandHandler {
 public:
  // Names of the files the resets remove.
  static constexpr const char* kCustomDatabase = "custom.db";
  static constexpr const char* kBootButtonsFile = "BootButtons.plist";

  explicit SettingsCommandActions(AppDelegate& delegate) : delegate_(delegate) {}
  ~SettingsCommandActions() override;

  void okToUse(bool ok) override { okToUseFrom(ok, {}); }
  void okToUseFrom(bool ok, const std::string& sender) override;
  void handle(SettingsCommand command) override;
  PlanReload reloadPlan() override;
  bool accessTrusted() override;

 private:
  void senderLeft(const std::string& sender);
  void stopWatching();
  void resetCustom();
  void resetUserDict();
  void resetBootButtons();
  void configNeedsReload();

  AppDelegate& delegate_;
  // The sender whose okToUse(false) holds the flag down.
  std::string holder_;
};

}  // namespace zanvo::shell

#endif  // ZANVO_ZANVOMAC3_SHELL_SETTINGS_COMMAND_ACTIONS_H_
