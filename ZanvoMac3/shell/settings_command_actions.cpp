#include "ZanvoMac3/shell/settings_command_actions.h"

#include <filesystem>
#include <system_error>

#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/shell/app_delegate.h"
#include "ZanvoMac3/shell/engine_control.h"
#include "ZanvoMac3/shell/indicators.h"
#include "engine/database/ze_database.h"
#include "platform/dbus_sender_watch.h"
#include "platform/imhost/notification_center.h"

namespace zanvo::shell {
namespace {

void removeIgnoringErrors(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

SettingsCommandActions::~SettingsCommandActions() { stopWatching(); }

void SettingsCommandActions::okToUseFrom(bool ok, const std::string& sender) {
  delegate_.services().engine->setDatabaseReady(ok);
  stopWatching();
  SenderWatch* watch = delegate_.services().senderWatch;
  if (ok || sender.empty() || !watch) return;
  holder_ = sender;
  watch->watch(sender, [this, sender] { senderLeft(sender); });
}

void SettingsCommandActions::stopWatching() {
  if (holder_.empty()) return;
  if (SenderWatch* watch = delegate_.services().senderWatch) watch->unwatch(holder_);
  holder_.clear();
}

void SettingsCommandActions::senderLeft(const std::string& sender) {
  if (sender != holder_) return;
  holder_.clear();
  EngineControl& engine = *delegate_.services().engine;
  if (engine.databaseReady()) return;
  delegate_.console("the settings program left with the databases locked; reopening them");
  engine.reloadDatabase();
  engine.setDatabaseReady(true);
}

bool SettingsCommandActions::accessTrusted() { return delegate_.accessTrusted(); }

void SettingsCommandActions::handle(SettingsCommand command) {
  const ShellServices& services = delegate_.services();
  ConfigManager& config = delegate_.config();
  EngineControl& engine = *services.engine;
  Indicators& indicators = *services.indicators;
  switch (command) {
    case SettingsCommand::updateStatusBar:
      if (config.statusBarHint()) {
        indicators.showStatusItem();
      } else {
        indicators.removeStatusItem();
      }
      break;
    case SettingsCommand::updateTouchBar:
      if (config.touchBarSupport()) {
        indicators.showTouchBarItem();
      } else {
        indicators.dismissTouchBar();
      }
      break;
    case SettingsCommand::okToUse:  // comes with its flag through okToUseFrom
      break;
    case SettingsCommand::needsReloadDBLink:
      engine.reloadDatabase();
      break;
    case SettingsCommand::needReloadPlan:
      reloadPlan();
      break;
    case SettingsCommand::closeDatabase:
      engine.closeDatabase();
      break;
    case SettingsCommand::resetCustom:
      resetCustom();
      break;
    case SettingsCommand::resetUserDict:
      resetUserDict();
      break;
    case SettingsCommand::resetBootButtons:
      resetBootButtons();
      break;
    case SettingsCommand::reloadCandidatesPanel:
      if (services.reloadCandidatePanel) services.reloadCandidatePanel();
      break;
    case SettingsCommand::configNeedsReload:
      configNeedsReload();
      break;
    case SettingsCommand::documentPathChanged:
      delegate_.prepareDocumentFolders();
      break;
    case SettingsCommand::getAccess:
      // No desktop asks the user for this access itself: the window
      // explains what the desktop allows.
      if (!delegate_.accessTrusted()) delegate_.openAccessWindow();
      break;
    case SettingsCommand::openAccessCheckWindow:
      delegate_.openAccessWindow();
      break;
    case SettingsCommand::toCustom:
    case SettingsCommand::toBootButtons:
    case SettingsCommand::reEnableTap:
    case SettingsCommand::checkAccess:  // answered by the receiver
    case SettingsCommand::ping:
    case SettingsCommand::unrecognised:
      break;
  }
}

SettingsCommandHandler::PlanReload SettingsCommandActions::reloadPlan() {
  EngineControl& engine = *delegate_.services().engine;
  // Read again even when the load before found the same name: the file may
  // have been edited in place.
  const ConfigManager::SchemeRead read = delegate_.config().reloadSchemeMap();
  // The translator keeps the map it was built with.
  engine.reloadTranslator();
  NotificationCenter::defaultCenter().post("NeedReloadPlan");
  engine.cleanDatabaseCache();
  return {read.plan, read.error};
}

void SettingsCommandActions::resetCustom() {
  EngineControl& engine = *delegate_.services().engine;
  engine.setDatabaseReady(false);
  engine.closeDatabase();
  removeIgnoringErrors(delegate_.config().dataFilePath(kCustomDatabase));
  engine.reloadDatabase();
  engine.setDatabaseReady(true);
}

void SettingsCommandActions::resetUserDict() {
  EngineControl& engine = *delegate_.services().engine;
  engine.closeDatabase();
  for (const char* name : {"user.db", "user.db-journal", "user.db-wal", "user.db-shm"}) {
    removeIgnoringErrors(delegate_.config().dataFilePath(name));
  }
  engine.reloadDatabase();
}

void SettingsCommandActions::resetBootButtons() {
  ConfigManager& config = delegate_.config();
  removeIgnoringErrors(config.userDocumentPath(std::string("BootButtons/") + kBootButtonsFile));
  config.setBootButtonName(kBootButtonsFile);
  config.saveConfig();
}

void SettingsCommandActions::configNeedsReload() {
  const ShellServices& services = delegate_.services();
  ConfigManager& config = delegate_.config();
  EngineControl& engine = *services.engine;
  const PlistDict scheme = config.inputPlanMap();
  const ZEDatabase::OptionalLinks links = ZEDatabase::optionalLinks(config);
  config.loadConfig();
  // A load that changed which databases the engine opens (扩展词库 turned
  // on) reopens them, unless the settings program holds them closed: its
  // handshake ends with the reload. One that changed the scheme (a restored
  // configuration, another plan) puts it in force as "needReloadPlan" would.
  if (ZEDatabase::optionalLinks(config) != links && engine.databaseReady()) {
    engine.reloadDatabase();
  } else if (config.inputPlanMap() != scheme) {
    engine.reloadTranslator();
  }
  engine.resetInputStrategy();
  engine.cleanDatabaseCache();
  candidates::refreshIsDark(config, *services.appearance);
  services.indicators->loadClickSound();
}

}  // namespace zanvo::shell
