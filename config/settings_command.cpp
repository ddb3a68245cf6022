#include "config/settings_command.h"

#include <array>

namespace zanvo {

namespace {

constexpr std::array<std::string_view, 19> kWords = {
    "updateStatusBar", "updateTouchBar",   "okToUse",          "needsReloadDBLink",
    "needReloadPlan",  "closeDatabase",    "resetCustom",      "resetUserDict",
    "resetBootButtons", "reloadCandidatesPanel", "configNeedsReload", "toCustom",
    "toBootButtons",   "documentPathChanged", "checkAccess",   "getAccess",
    "reEnableTap",     "openAccessCheckWindow", "ping",
};

}  // namespace

std::string_view settingsCommandWord(SettingsCommand command) {
  auto i = static_cast<size_t>(command);
  return i < kWords.size() ? kWords[i] : std::string_view();
}

SettingsCommand settingsCommandFromWord(std::string_view word) {
  for (size_t i = 0; i < kWords.size(); ++i) {
    if (kWords[i] == word) return static_cast<SettingsCommand>(i);
  }
  return SettingsCommand::unrecognised;
}

}  // namespace zanvo
