// The command words the settings program sends the input method, and the
// names of the two channels they travel on.
#ifndef ZANVO_CONFIG_SETTINGS_COMMAND_H_
#define ZANVO_CONFIG_SETTINGS_COMMAND_H_

#include <string_view>

namespace zanvo {

// Commands, settings program -> input method.
inline constexpr std::string_view kInputMethodChannel = "com.qerdo.inputmethod.ZanvoMac3";
// Replies, input method -> settings program ("pong", "checkAccess",
// "planReloaded", "configSaved").
inline constexpr std::string_view kSettingsReplyChannel = "com.qerdo.inputmethod.ZanvoMac3.Settings";
// The answer to "needReloadPlan" (SettingsCommandReceiver).
inline constexpr std::string_view kPlanReloadedReply = "planReloaded";
// Said by the input method after a save of its own changed "config.plist"
// (a boot button's #繁简切换, a menu item): the settings program reads the
// file again and shows what is in force. No user information.
inline constexpr std::string_view kConfigSavedReply = "configSaved";

// Each value's word is its own name. `unrecognised` stands for any other word.
enum class SettingsCommand {
  updateStatusBar,
  updateTouchBar,
  okToUse,
  needsReloadDBLink,
  needReloadPlan,
  closeDatabase,
  resetCustom,
  resetUserDict,
  resetBootButtons,
  reloadCandidatesPanel,
  configNeedsReload,
  toCustom,
  toBootButtons,
  documentPathChanged,
  checkAccess,
  getAccess,
  reEnableTap,
  openAccessCheckWindow,
  ping,
  unrecognised,
};

// The command's word; "" for unrecognised.
std::string_view settingsCommandWord(SettingsCommand command);
// Exact, case-sensitive match of one of the 19 words, else unrecognised.
SettingsCommand settingsCommandFromWord(std::string_view word);

}  // namespace zanvo

#endif  // ZANVO_CONFIG_SETTINGS_COMMAND_H_
