// restoreBackup: writes a fetched backup back over the local files, all or
// nothing, rebuilds the two code tables from the restored text files and
// tells the input method what changed.
//
// 1. Main thread: the names in use are read from the settings object.
// 2. A worker: the record is checked and planned (RestorePlan) and every new
//    file staged beside its target (RestoreTransaction). A refusal or a
//    failure here changes nothing and sends nothing: the sheet closes and
//    `refused` says why.
// 3. The same worker puts the files in place in the plan's order, with the
//    commands and configuration loads in between done on the main thread:
//      okToUse(false), closeDatabase
//      the configuration file; without one: needsReloadDBLink, okToUse(true)
//      the configuration loaded ("configNeedsReload" when the load saves)
//      the assist table's text, the boot buttons, the main table's text,
//      custom.db, the silent applications, the punctuation map, the scheme
//      and "spScheme.plist" then needReloadPlan, the click sound
//      needsReloadDBLink, configNeedsReload, okToUse(true),
//      reloadCandidatesPanel, then the configuration loaded again
//    A failure on the way puts every old file back, loads the configuration
//    again, sends the closing words all the same, closes the sheet, and
//    `refused` says why.
// 4. Each restored table is imported into a copy of its template that
//    replaces its database only when complete (jobs of `imports`). A success
//    sends needsReloadDBLink (when the variant says so); a failure enables
//    Done and keeps the sheet open. The closing step on the main queue
//    dismisses the sheet and calls `restored` (with what the plan left out)
//    unless an import had failed by then; later imports go on behind it,
//    and one of them that fails calls `importFailed`.
//
// Thread-safety: call on the main thread. The configuration object, the
// queue and the dispatchers must outlive the restore; the sheet may not.
#ifndef ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUP_RESTORER_H_
#define ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUP_RESTORER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZanvoMac3Setting/backup/backup_variant.h"
#include "ZanvoMac3Setting/backup/restore_transaction.h"
#include "ZanvoMac3Setting/cloudui/sheet_ref.h"
#include "cloud/cloud_record.h"
#include "config/setting_config_manager.h"
#include "platform/imhost/main_queue.h"

namespace zanvo::setting {

using Dispatch = std::function<void(std::function<void()>)>;

// A detached thread per job.
void runOnNewThread(std::function<void()> job);

struct RestoreServices {
  ConfigManager& config;
  MainQueue& queue;
  Dispatch background = runOnNewThread;  // the checks and the file work
  Dispatch imports = runOnNewThread;     // one job per table import
  // Tests: hooks on the transaction before it is staged.
  std::function<void(RestoreTransaction&)> prepare;
  // Main thread, once every file is in place and the sheet is closed:
  // whether tables are still being imported, what was left out
  // (RestorePlan::leftOut) and what became of the phrases
  // (RestorePlan::phrases).
  std::function<void(bool tablesImporting, const std::vector<std::string>& leftOut, const std::string& phrases)>
      restored;
  // Main thread, once the sheet is closed: the restore was refused or undone
  // (`title`, one of the two texts below) and why.
  std::function<void(const std::string& title, const std::string& why)> refused;
  // Main thread: an import that failed after `restored` was called; the
  // table as the user knows it ("主码表“…”") and the import's words.
  std::function<void(const std::string& table, const std::string& why)> importFailed;
};

inline constexpr const char* kRestoreRefusedText = "无法恢复此备份，现有配置没有改动";
inline constexpr const char* kRestoreUndoneText = "恢复没有完成，现有配置已复原";

void restoreBackup(const RestoreServices& services, const BackupVariant& variant, std::shared_ptr<SheetRef> sheet,
                   CloudRecord fetched);

// At start-up, before the configuration is loaded: finishes a restore that
// a dead process left (RestoreTransaction::recover on the data folder's
// journal) and, when it had begun to put files in place, gives the input
// method its databases back with the closing words. Console lines say what
// happened.
RestoreTransaction::Recovery recoverInterruptedRestore(const std::string& dataFolder, NotificationSender& sender);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUP_RESTORER_H_
