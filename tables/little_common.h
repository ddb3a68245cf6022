// LittleCommon: the table operations several places of the settings program
// share: rebuilding the main code table or the assist codes from a text file
// of the document folder, and making a double-pinyin scheme the active one.
//
// A reload, for the main table (the assist codes in brackets):
//   text file      document folder + name + ".txt"
//                  ("AssistCodes/" + name + ".txt"; the name may name a
//                  subfolder there)
//   template       resource "codetable.database" ("assist.database")
//   database       data folder + "mainCodeTable.database" ("assist.database")
//   settings       codeTableName, codeTableVersion
//                  (assistPlanName, assistCodePlanVersion)
// The input method hears, in order: "okToUse"(false), "closeDatabase", after
// the import "configNeedsReload" (twice on success, once on failure),
// "needsReloadDBLink", "okToUse"(true). The import fills a copy of the
// template beside the database and replaces the database only when it is
// complete (CodeTableRebuild): on success the name and then version 1 are
// saved and the sheet closes itself; a cancel from the sheet stops the
// import within a fraction of a second and counts as a failure; on failure
// the old database, name and version stay (with no table yet, the version stays -1), the configuration
// is saved as it is, and the sheet stays with its message and Done enabled.
// A name that would leave its folder is refused before anything is sent or
// written. The completion, when given, runs on the main thread after the
// settings are saved and before the last two words.
//
// applyDoublePinyinScheme(name) copies "KeyMaps/" + name + ".plist" of the
// document folder over "spScheme.plist" of the data folder (atomically),
// saves inputPlanName (so "configNeedsReload") and sends "needReloadPlan",
// with {"request": the caller's number} when one is given (the input
// method's answer carries it back). A scheme that is missing, whose name is
// refused, or whose file schemeFileProblem refuses (double_pinyin_scheme.h)
// changes nothing and sends nothing; the message says which file, why, and
// which scheme stays in use.
//
// Thread-safety: call on the main thread; the import runs on `background`
// and reaches the sheet through its ProgressSink and `main`. The
// LittleCommon and the sheet must outlive every import they start.
#ifndef ZANVO_TABLES_LITTLE_COMMON_H_
#define ZANVO_TABLES_LITTLE_COMMON_H_

#include <functional>
#include <string>

#include "config/app_config_manager.h"
#include "config/config_keys.h"
#include "config/notification_sender.h"
#include "tables/main_thread.h"
#include "tables/progress_sink.h"

namespace zanvo::tables {

enum class CodeTableKind { main, assist };

struct CodeTableFiles {
  const char* textFolder;  // in the document folder; "" for its top
  bool subfolders;         // whether a name may name a subfolder of it
  const char* templateName;
  const char* databaseName;
  ConfigKeys nameSetting;
  ConfigKeys versionSetting;
  bool isAssist;
};

const CodeTableFiles& codeTableFiles(CodeTableKind kind);

// Removes what imports killed half-way left in `dataFolder` (the copies
// of the template being filled and their journals) once their process is
// gone. The settings program calls it at start.
void removeCodeTableLeftovers(const std::string& dataFolder);

// The progress sheet as a reload uses it. progress() is called from the
// import's thread; the rest on the main thread.
class ProgressSheet {
 public:
  virtual ~ProgressSheet() = default;
  virtual ProgressSink& progress() = 0;
  // Shows the sheet over the presenter the caller chose.
  virtual void present() = 0;
  virtual void dismiss() = 0;
  virtual void enableDone() = 0;
  // While a job that can stop runs: what stops it (the sheet then offers
  // to cancel); an empty function when the job has ended. Sheets that
  // cannot offer it ignore it.
  virtual void setCancel(std::function<void()> cancel) { (void)cancel; }
};

class LittleCommon {
 public:
  using Completion = std::function<void(bool success)>;
  // Runs a job off the main thread.
  using Dispatch = std::function<void(std::function<void()>)>;

  // A detached thread per job.
  static void onNewThread(std::function<void()> job);

  LittleCommon(AppConfigManager& config, NotificationSender& sender, MainThread& main,
               Dispatch background = &LittleCommon::onNewThread);

  // Returns once the import is under way. `presentSheet` false: the sheet is
  // not shown, yet still receives the progress.
  void reloadMainCodeTable(const std::string& name, ProgressSheet& sheet, bool presentSheet,
                           Completion completion = {});
  void reloadAssistCodeTable(const std::string& name, ProgressSheet& sheet, bool presentSheet,
                             Completion completion = {});

  // Synchronous. Empty on success, else the message for the user.
  std::string applyDoublePinyinScheme(const std::string& name, int64_t request = 0);

  static constexpr const char* kActiveSchemeFile = "spScheme.plist";

 private:
  void reload(CodeTableKind kind, const std::string& name, ProgressSheet& sheet, bool presentSheet,
              Completion completion);
  void finishCodeTableImport(bool success, const std::string& name, ProgressSheet& sheet,
                             const Completion& completion, const CodeTableFiles& files,
                             DatabaseHandshake& handshake);

  AppConfigManager& config_;
  NotificationSender& sender_;
  MainThread& main_;
  Dispatch background_;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_LITTLE_COMMON_H_
