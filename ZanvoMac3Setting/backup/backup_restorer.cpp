/*
 * Restores a fetched backup by moving one shared run object between a worker thread and the main
 * queue. The worker plans the restore, stages and applies the files, and waits whenever a step
 * needs the settings object or the input method. Success continues in a main-thread finish that
 * starts the table imports, while errors leave through one of two exits, depending on whether
 * files may already have been touched. The run lives as long as some queued job or callback holds
 * it. A separate start-up routine settles a restore cut short by the process ending.
 */
#include "ZanvoMac3Setting/backup/backup_restorer.h"

#include <cstdio>
#include <exception>
#include <thread>

#include "ZanvoMac3Setting/backup/restore_plan.h"
#include "engine/utils/resource_locator.h"
#include "tables/code_table_importer.h"
#include "tables/code_table_rebuild.h"
#include "tables/little_common.h"

namespace zanvo::setting {

// Nobody joins the thread, so a job must own or share what it uses, and an exception that leaves
// the job ends the process.
void runOnNewThread(std::function<void()> job) { std::thread(std::move(job)).detach(); }

namespace {

class RestoreRun : public std::enable_shared_from_this<RestoreRun> {
 public:
  RestoreRun(const RestoreServices& services, const BackupVariant& variant, std::shared_ptr<SheetRef> sheet,
             CloudRecord fetched)
      : services_(services),
        variant_(variant),
        sheet_(std::move(sheet)),
        record_(std::move(fetched)),
        main_(std::make_shared<MainQueueThread>(services.queue)),
        paths_(services.config.paths()) {}

  // Main thread.
  void start() {
    // Read here, before the worker exists, so that planning compares against a copy and does not
    // touch the settings object off the main thread.
    current_ = settingsOf(services_.config, services_.config.documentPath());
    services_.background([self = shared_from_this()] { self->work(); });
  }

 private:
  // The worker's part: check, stage, then put in place.
  void work() {
    try {
      RestorePlanResult planned = planRestore(record_, current_, paths_, variant_);
      if (!planned.plan) return refuse(planned.error);
      plan_ = std::move(*planned.plan);
      transaction_ = std::make_unique<RestoreTransaction>(paths_.dataFolder() + kRestoreJournalName);
      // Registers the files in plan order, because putInPlace() passes a plan_.files index
      // straight to apply(). An empty source means deletion, as for the "-wal", "-shm" and
      // "-journal" files beside custom.db.
      for (const RestorePlan::File& file : plan_.files) {
        if (file.source.empty()) {
          transaction_->remove(file.target);
        } else {
          transaction_->replace(file.target, file.source);
        }
      }
      if (services_.prepare) services_.prepare(*transaction_);
      if (!transaction_->stage()) return refuse(transaction_->error());
      putInPlace();
    } catch (const std::exception& e) {
      // The transaction is still null when planning itself threw. Rollback comes before undone(),
      // whose configuration load must see the old files.
      if (transaction_) transaction_->rollback();
      undone(e.what());
    }
  }

  // A refusal is said over the window that asked, not in the sheet.
  void refuse(const std::string& why) {
    main_->post([sheet = sheet_, refused = services_.refused, why] {
      sheet->dismiss();
      if (refused) refused(kRestoreRefusedText, why);
    });
  }

  // The wait lets tasks capture the worker's locals by reference, and keeps both threads from
  // using plan_ at once.
  void onMain(const std::function<void()>& task) { main_->runAndWait(task); }

  void putInPlace() {
    NotificationSender& sender = services_.config.sender();
    onMain([&] { handshake_ = std::make_unique<DatabaseHandshake>(sender, DatabaseClosing::restore); });

    size_t next = 0;
    // Applies files from `next` on until one does not belong, and keeps `next` for the following
    // call. With config, assistTable, scheme, scheme, clickSound, the calls below apply index 0,
    // then 1, then 2 and 3, then 4. A call that finds nothing to apply succeeds.
    auto applyWhile = [&](auto belongs) {
      for (; next < plan_.files.size() && belongs(plan_.files[next].step); ++next) {
        if (!transaction_->apply(next)) return false;
      }
      return true;
    };

    if (!applyWhile([](RestoreStep step) { return step == RestoreStep::config; })) return fail();
    if (!plan_.hasConfig) {
      onMain([&] {
        sender.post(SettingsCommand::needsReloadDBLink);
        sender.postOkToUse(true);
      });
    }
    std::string mismatch;
    onMain([&] {
      if (!loadRestoredSettings()) mismatch = "配置与备份不一致";
    });
    // Checked before any other file goes in: their targets were built from plan_.documentFolder,
    // so settings that lead elsewhere would not find them.
    if (!mismatch.empty()) return fail(mismatch);

    // Without a scheme this pass reaches the end of the plan and the last one finds nothing. With
    // one it stops there, so that needReloadPlan follows both scheme files but precedes the click
    // sound.
    if (!applyWhile([](RestoreStep step) { return step != RestoreStep::scheme; })) return fail();
    if (plan_.hasScheme) {
      if (!applyWhile([](RestoreStep step) { return step == RestoreStep::scheme; })) return fail();
      onMain([&] { sender.post(SettingsCommand::needReloadPlan); });
    }
    if (!applyWhile([](RestoreStep) { return true; })) return fail();
    transaction_->commit();

    main_->post([self = shared_from_this()] { self->finish(); });
  }

  // The values are positional, so their order must match the fields of RestoreSettings; two
  // swapped names would still compile.
  static RestoreSettings settingsOf(ConfigManager& config, const std::string& documentPath) {
    return {config.assistPlanName(), config.bootButtonName(), config.codeTableName(),
            config.inputPlanName(),  config.clickSoundName(),  documentPath,
            config.quanPin(),        config.disableDatabase(), config.codeTableVersion(),
            config.assistCodePlanVersion()};
  }

  // Main thread: loads the restored configuration; what the plan did not
  // take from the backup (a DocumentPath, a scheme, a table and the mode
  // keys that need it) is not taken now either. False when the settings
  // loaded are not the plan's.
  bool loadRestoredSettings() {
    ConfigManager& config = services_.config;
    config.loadConfig();
    const RestoreSettings& wanted = plan_.settings;
    // The boot button and click sound names are not written back, since the plan takes them from
    // the backup or leaves them as they were. A difference there survives to the comparison below
    // and undoes the restore.
    if (settingsOf(config, config.documentPath()) != wanted) {
      config.setDocumentPath(wanted.documentPath);
      config.setInputPlanName(wanted.inputPlanName);
      config.setCodeTableName(wanted.codeTableName);
      config.setAssistPlanName(wanted.assistPlanName);
      config.setQuanPin(wanted.quanPin);
      config.setDisableDatabase(wanted.disableDatabase);
      config.setCodeTableVersion(wanted.codeTableVersion);
      config.setAssistCodePlanVersion(wanted.assistCodePlanVersion);
      config.saveConfig();
    }
    // The first look at the document folder clears a DocumentPath whose
    // folder is missing here.
    const std::string folder = config.userDocumentPath("");
    // Passing the wanted path leaves DocumentPath itself out of the comparison; the resolved
    // folder decides instead. If the path in use names a folder that is gone, the plan falls back
    // to the default documents folder, and a load that clears the path still matches.
    return settingsOf(config, wanted.documentPath) == wanted && folder == plan_.documentFolder;
  }

  void fail(const std::string& why = "") {
    // Copied before the rollback, so that nothing the transaction records while undoing can
    // replace the original reason.
    const std::string reason = why.empty() ? transaction_->error() : why;
    transaction_->rollback();
    undone(reason);
  }

  void undone(const std::string& why) {
    main_->post([self = shared_from_this(), why] {
      // The settings go back to the files that are back.
      self->services_.config.loadConfig();
      // There is no handshake yet if the exception came before putInPlace() made one.
      if (self->handshake_) self->handshake_->close();
      self->sheet_->dismiss();
      if (self->services_.refused) self->services_.refused(kRestoreUndoneText, why);
    });
  }

  // Main thread, once every file is in place.
  void finish() {
    handshake_->close();
    // The earlier load ran with only the configuration file in place; this one comes after the
    // other files too.
    services_.config.loadConfig();
    auto state = std::make_shared<ImportState>();
    if (!plan_.assistText.empty()) {
      startImport(tables::CodeTableKind::assist, plan_.assistText, "辅码“" + plan_.settings.assistPlanName + "”", state);
    }
    if (!plan_.mainText.empty()) {
      startImport(tables::CodeTableKind::main, plan_.mainText, "主码表“" + plan_.settings.codeTableName + "”", state);
    }
    const bool importing = !plan_.assistText.empty() || !plan_.mainText.empty();
    // Posted after both startImport() calls, so it relies on the queue keeping order: a rebuild
    // that could not open has already posted its failure, which clears `succeeded` first and keeps
    // the sheet open.
    main_->post([sheet = sheet_, state, restored = services_.restored, importing, leftOut = plan_.leftOut,
                 phrases = plan_.phrases] {
      if (!state->succeeded) return;
      state->closed = true;
      sheet->dismiss();
      if (restored) restored(importing, leftOut, phrases);
    });
  }

  // Main thread only.
  struct ImportState {
    bool succeeded = true;  // no import has failed yet
    bool closed = false;    // the sheet is gone, and the restore said done
  };

  // `table` names it as the user knows it ("主码表“…”").
  void startImport(tables::CodeTableKind kind, const std::string& text, const std::string& table,
                   std::shared_ptr<ImportState> state) {
    const tables::CodeTableFiles& files = tables::codeTableFiles(kind);
    // Runs on the main thread, and its hold on the run keeps services_ alive until the import
    // ends.
    auto completion = [self = shared_from_this(), state, table](bool ok, const std::string& why) {
      if (ok) {
        if (self->variant_.reloadsAfterImport) self->services_.config.sender().post(SettingsCommand::needsReloadDBLink);
        return;
      }
      self->sheet_->enableDone();
      if (state->closed) {
        // The restore was said done: the failure needs words of its own.
        if (self->services_.importFailed) self->services_.importFailed(table, why);
        return;
      }
      state->succeeded = false;
    };
    auto rebuild = std::make_shared<tables::CodeTableRebuild>(
        ResourceLocator::pathForResource(files.templateName, "").value_or(""),
        paths_.dataFolder() + files.databaseName);
    if (!rebuild->ok()) {
      sheet_->progress().setText(rebuild->error());
      main_->post([completion, why = rebuild->error()] { completion(false, why); });
      return;
    }
    auto imported = [sheet = sheet_, rebuild, completion](bool ok, std::string why) {
      // A failed commit turns a successful import into a failure with the rebuild's own words.
      // abandon() then runs on every path, after a commit as well, so it must leave a committed
      // database alone.
      if (ok && !rebuild->commit()) {
        ok = false;
        why = rebuild->error();
        sheet->progress().setText(why);
      }
      rebuild->abandon();
      completion(ok, why);
    };
    services_.imports([main = main_, sheet = sheet_, rebuild, text, isAssist = files.isAssist, imported] {
      auto outcome = std::make_shared<tables::ImportOutcome>();
      try {
        *outcome = tables::CodeTableImporter::run(text, rebuild->temporaryPath(), isAssist, sheet->progress());
      } catch (const std::exception& e) {
        // An exception becomes an ordinary failed outcome, so the completion still runs and Done
        // is enabled.
        outcome->success = false;
        outcome->status = tables::CodeTableImporter::databaseErrorText(e.what());
        sheet->progress().setText(outcome->status);
      }
      main->post([imported, outcome] { imported(outcome->success, outcome->status); });
    });
  }

  RestoreServices services_;
  BackupVariant variant_;
  std::shared_ptr<SheetRef> sheet_;
  CloudRecord record_;
  std::shared_ptr<MainQueueThread> main_;
  PlatformPaths paths_;
  RestoreSettings current_;
  RestorePlan plan_;
  std::unique_ptr<RestoreTransaction> transaction_;
  std::unique_ptr<DatabaseHandshake> handshake_;  // made and closed on the main thread
};

}  // namespace

void restoreBackup(const RestoreServices& services, const BackupVariant& variant, std::shared_ptr<SheetRef> sheet,
                   CloudRecord fetched) {
  // Returns at once; the background job's copy of the pointer keeps the run alive after this
  // temporary goes.
  std::make_shared<RestoreRun>(services, variant, std::move(sheet), std::move(fetched))->start();
}

RestoreTransaction::Recovery recoverInterruptedRestore(const std::string& dataFolder, NotificationSender& sender) {
  RestoreTransaction::Recovery recovery = RestoreTransaction::recover(dataFolder + kRestoreJournalName);
  if (!recovery.found) return recovery;
  std::fprintf(stderr, "an interrupted restore of a backup (%s) was %s\n", recovery.state.c_str(),
               recovery.state == "applying" ? "undone" : "cleaned up");
  for (const std::string& problem : recovery.problems) std::fprintf(stderr, "  %s\n", problem.c_str());
  // Staging comes before the handshake, so the input method was not yet told to close anything. A
  // later state needs the closing words even when the files were committed, because finish() sends
  // them only after the commit.
  if (recovery.state != "staging") {
    sender.post(SettingsCommand::needsReloadDBLink);
    sender.post(SettingsCommand::configNeedsReload);
    sender.postOkToUse(true);
    sender.post(SettingsCommand::reloadCandidatesPanel);
  }
  return recovery;
}

}  // namespace zanvo::setting
