// SettingContext: the services every part of the settings program reaches:
// the configuration (with its command sender), the dialogs, the desktop, the
// main queue, the registry of sheets, the table operations and the program's
// own preferences (the offer marks). The program makes one at start-up;
// tests make one over fakes and scratch folders.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_SETTING_CONTEXT_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_SETTING_CONTEXT_H_

#include "ZanvoMac3Setting/dialogs/dialogs.h"
#include "ZanvoMac3Setting/shell/editor_registry.h"
#include "ZanvoMac3Setting/shell/table_operations.h"
#include "config/setting_config_manager.h"
#include "platform/desk/appearance.h"
#include "platform/desk/workspace.h"
#include "platform/imhost/main_queue.h"

class QSettings;

namespace zanvo::setting {

class CloudAccess;

struct SettingContext {
  ConfigManager& config;
  Dialogs& dialogs;
  desk::Workspace& workspace;
  MainQueue& queue;
  EditorRegistry& editors;
  TableOperations& tables;
  // The settings program's own preferences ("OpenSuperSPMark", ...).
  QSettings& userDefaults;
  // Whether the desktop asks for a dark appearance, and its changes.
  desk::Appearance& appearance;
  // The cloud panes' store; none: the one the environment names.
  CloudAccess* cloud = nullptr;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_SETTING_CONTEXT_H_
