/*
 * Keeps the list of cloud backups for a view, and makes, deletes, annotates and restores them.
 * Listing, deleting and note edits go through cloud_; saving and fetching a whole backup call the
 * database directly, and their callbacks share the sheet and the queue instead of the model, so
 * they may outlive it. A backup goes from the main thread to a worker that copies the files, back
 * for the save, then through the store's thread to its end, and a new listing follows after a
 * delay. changed() tells the view whenever the list or the loading state has moved.
 */
#include "ZanvoMac3Setting/backup/backup_model.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include "ZanvoMac3Setting/backup/backup_record.h"
#include "ZanvoMac3Setting/cloudui/cloud_problem.h"

namespace zanvo::setting {
namespace {

namespace field = backup_fields;
namespace text = backup_texts;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Why a file could not be taken into a backup, in the user's words.
QString snapshotProblemText(const SnapshotFailure& failure) {
  const QString name = QString::fromStdString(std::filesystem::path(failure.file).filename().string());
  return QStringLiteral("要备份的文件“%1”无法读取：%2。\n请检查这个文件（或在设置中换掉它）后再备份。\n位置：%3")
      .arg(name, QString::fromStdString(unreadableReason(failure.error)), QString::fromStdString(failure.file));
}

}  // namespace

QString withNote(const char* text, const char* label, const QString& note) {
  // A note of spaces alone adds neither label nor note; another is appended as typed, untrimmed.
  // The result is a copy, so text may point into a temporary, as it does in recover.
  if (note.trimmed().isEmpty()) return QString::fromUtf8(text);
  return QString::fromUtf8(text) + QString::fromUtf8(label) + note;
}

std::string fieldText(const CloudRecord& record, std::string_view key) {
  // A string comes back as it is, the integer 3 as "3", and a field that is neither as "".
  if (auto s = record.getString(key)) return *s;
  if (auto i = record.getInteger(key)) return std::to_string(*i);
  return "";
}

// The order is relied on by index: cellText takes 0, 1 and 2 as date, device and note, and
// tableViewDoubleClicked takes 2 as the note. A moved title has to be followed in both.
const QStringList& BackupModel::columnTitles() {
  static const QStringList titles{QStringLiteral("日期"), QStringLiteral("来源设备"), QStringLiteral("备注")};
  return titles;
}

// The parameter services is moved from once services_ is set, so the later initialisers read
// services_. The sheet is shared because callbacks of an upload or a restore may use it after the
// model is gone.
BackupModel::BackupModel(BackupServices services, BackupVariant variant, SheetRef::Resolve sheet)
    : services_(std::move(services)),
      variant_(variant),
      sheet_(std::make_shared<SheetRef>(services_.queue, std::move(sheet))),
      cloud_(services_.database, services_.queue) {}

// The alert callbacks hold copies of alive_ and test it before they touch the model.
BackupModel::~BackupModel() { *alive_ = false; }

void BackupModel::changed() {
  if (onChange_) onChange_();
}

// The pointer leads into records_ and lasts until the list is cleared or replaced. A negative row
// or one past the end gives null.
const CloudRecord* BackupModel::recordAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return &records_[static_cast<size_t>(row)];
}

QString BackupModel::cellText(int row, const QString& columnTitle) const {
  const CloudRecord* record = recordAt(row);
  if (!record) return {};
  const QStringList& titles = columnTitles();
  if (columnTitle == titles[0]) {
    if (!record->created()) return {};
    return QDateTime::fromMSecsSinceEpoch(*record->created()).toLocalTime().toString(q(text::kDateFormat));
  }
  if (columnTitle == titles[1]) return q(fieldText(*record, field::kDeviceType));
  if (columnTitle == titles[2]) return q(fieldText(*record, field::kComment));
  return {};
}

void BackupModel::setLoading(bool loading) {
  loading_ = loading;
  if (loading && variant_.emptiesListWhileLoading) records_.clear();
  changed();
}

void BackupModel::listBackups() {
  if (!allowed()) return;
  listProblem_.reset();
  setLoading(true);
  CloudQuery query;
  query.recordType = field::kRecordType;
  // Two fields are enough for the table, so a listed record is incomplete: recover fetches it
  // again by name, and editComment sends only what it changed.
  query.desiredKeys = std::vector<std::string>{field::kDeviceType, field::kComment};
  // The page the store gives holds the newest backups.
  query.sortKey = std::string(kSortByCreated);
  query.ascending = false;
  cloud_.query(std::move(query), [this](CloudResult<CloudQueryPage> result) {
    std::vector<CloudRecord> listed;
    if (result) {
      listed = std::move(result->records);
    } else {
      // An empty list would look like backups that are gone: the view says why.
      listProblem_ = result.error();
    }
    // Newest first. A record without a creation time counts as 0 and goes to the end; equal times
    // keep the store's order.
    std::stable_sort(listed.begin(), listed.end(), [](const CloudRecord& a, const CloudRecord& b) {
      return a.created().value_or(0) > b.created().value_or(0);
    });
    records_ = std::move(listed);
    // Set directly and not through setLoading, so the view is told once, when records, problem and
    // flag agree.
    loading_ = false;
    changed();
  });
}

void BackupModel::backup() {
  if (!allowed()) return;
  const std::optional<QString> comment =
      runTextInputAlert(services_.dialogs, q(where().backupTitle), q(where().backupMessage), true, QString());
  if (!comment) return;
  upload(comment->toStdString());
}

// A backup collected and sent, kept while its save may have arrived, so
// that sending it again stores it once: under the same record name.
struct BackupModel::SentBackup {
  CloudRecord record;
  std::shared_ptr<SnapshotFolder> snapshot;  // the files its assets name
  std::vector<std::string> leftOut;
};

// Without again, a worker copies the files and a new record is saved. With it, the kept record is
// sent at once, and comment serves only the alert of a later failure.
void BackupModel::upload(const std::string& comment, std::shared_ptr<const SentBackup> again) {
  sheet_->present();
  sheet_->showFraction(0);
  sheet_->progress().setText(again ? text::kUploading : text::kCollecting);

  // The paths are read here, on the main thread, so the worker needs no access to the config.
  // queue and database are captured by reference below and have to outlive the upload.
  const BackupFolders folders{services_.config.paths().dataFolder(), services_.config.userDocumentPath("")};
  MainQueue& queue = services_.queue;
  CloudDatabase& database = services_.database;
  // Why the backup failed, written on the store's thread before `ended` is
  // posted.
  auto outcome = std::make_shared<std::optional<QString>>();
  auto retry = std::make_shared<bool>(false);
  // A save whose answer never came: the backup to send again.
  auto unsure = std::make_shared<std::shared_ptr<const SentBackup>>();
  // The list's part runs only while the model lives; the sheet's always.
  // The files left out of the backup (written by the worker before the
  // upload starts).
  auto leftOut = std::make_shared<std::vector<std::string>>(again ? again->leftOut : std::vector<std::string>{});
  auto ended = cloud_.onMain([this, outcome, retry, unsure, comment, leftOut] {
    // Loading shows from now until the delayed listing answers, after a failure too. unsure is
    // asked first, because outcome is set in that case as well; a backup with nothing left out
    // ends without an alert.
    cloud_.after(kRefreshDelay, [this] { listBackups(); });
    setLoading(true);
    if (*unsure) {
      showBackupUnsure(**outcome, *unsure);
    } else if (*outcome) {
      showBackupFailure(**outcome, *retry, comment);
    } else if (!leftOut->empty()) {
      QStringList lines;
      for (const std::string& line : *leftOut) lines << q(line);
      beginNotice(services_.dialogs, window(),
                  q(leftOut->size() == 1 ? text::kBackupLeftOut : text::kBackupLeftOutSeveral),
                  lines.join(u'\n') + u'\n' + q(text::kBackupRestOfIt), AlertStyle::warning);
    }
  });
  // Runs on the worker or on the store's thread, so it only writes shared values and posts. They
  // must be written before ended() is called, and the sheet's dismissal is posted after it. A null
  // error means saved.
  auto uploadEnded = [&queue, sheet = sheet_, ended, outcome, retry, logs = variant_.logsUploadErrors](
                         const CloudError* error, const SnapshotFailure* snapshot = nullptr) {
    if (error && logs) std::printf("backup upload failed: %s\n", error->describe().c_str());
    if (error && logs) std::fflush(stdout);
    // A full disk keeps its own text and offers a retry even when it was a snapshot that failed; a
    // file that cannot be read gets the snapshot's text and no retry.
    if (error) {
      *outcome = snapshot && error->code != CloudErrorCode::DiskFull ? snapshotProblemText(*snapshot)
                                                                      : cloudProblemText(*error);
      // The way on is the alert's own: "重试" sends the same backup.
      if (error->outcomeUnknown) {
        *outcome = QString::fromUtf8(error->behindProxy ? cloud_texts::kNoAnswerBehindProxy : cloud_texts::kNoAnswer);
      }
      // A file that cannot be read stays so; space can be freed.
      *retry = error->code == CloudErrorCode::DiskFull || (!snapshot && worthRetrying(*error));
    }
    ended();
    queue.post([sheet] { sheet->dismiss(); });
  };
  // Main thread: sends the backup. The first time the record is new; again,
  // it may be stored already, and replacing it with itself stores nothing.
  auto send = [&database, sheet = sheet_, uploadEnded, unsure](std::shared_ptr<const SentBackup> sent,
                                                                 SavePolicy policy) {
    sheet->progress().setText(text::kUploading);
    database.save(
        sent->record, policy, [sheet](double fraction) { sheet->showFraction(fraction); },
        // The snapshots go once the upload has read them, unless the backup
        // may be sent again.
        [sent, uploadEnded, unsure](CloudResult<CloudRecord> saved) {
          // Has to come before uploadEnded, which posts the step that reads unsure. Holding sent
          // also keeps the snapshot folder for the retry.
          if (!saved && saved.error().outcomeUnknown) *unsure = sent;
          uploadEnded(saved ? nullptr : &saved.error());
        });
  };
  if (again) {
    send(std::move(again), SavePolicy::AllKeys);
    return;
  }
  services_.background([&queue, folders, comment, variant = variant_, uploadEnded, leftOut, send] {
    auto snapshot = std::make_shared<SnapshotFolder>();
    // An empty path means that the folder could not be made; error() then holds the errno value.
    if (snapshot->path().empty()) {
      const CloudError error(writeErrorCode(snapshot->error(), CloudErrorCode::Internal),
                             std::string("cannot make a folder for the snapshots: ") + std::strerror(snapshot->error()));
      uploadEnded(&error);
      return;
    }
    std::optional<SnapshotFailure> failure;
    CloudRecord record = collectBackupRecord(comment, folders, variant, snapshot->path(), &failure, leftOut.get());
    if (failure) {
      // The upload would fail on the missing snapshot: say why now.
      const CloudError error(writeErrorCode(failure->error, CloudErrorCode::AssetUnavailable),
                             "cannot copy " + failure->file + ": " + std::strerror(failure->error));
      uploadEnded(&error, &*failure);
      return;
    }
    // collectBackupRecord has filled leftOut by now. The copy inside the kept backup lets a retry
    // that succeeds still name the files left out.
    auto sent = std::make_shared<const SentBackup>(SentBackup{std::move(record), std::move(snapshot), *leftOut});
    queue.post([send, sent] { send(sent, SavePolicy::IfUnchanged); });
  });
}

void BackupModel::showBackupFailure(const QString& why, bool retry, const std::string& comment) {
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.message = q(text::kBackupFailed);
  alert.informative = q(text::kBackupNotSaved) + why;
  // Button 0 is 重试 only when there are two buttons; alone, it is 好. The callback therefore checks
  // retry too. This retry passes no kept backup, so the files are collected afresh.
  alert.buttons = retry ? QStringList{q(cloud_texts::kRetry), QStringLiteral("好")} : QStringList{QStringLiteral("好")};
  services_.dialogs.beginSheet(window(), alert, [this, alive = alive_, retry, comment](const AlertAnswer& answer) {
    if (*alive && retry && answer.button == 0) upload(comment);
  });
}

void BackupModel::showBackupUnsure(const QString& why, std::shared_ptr<const SentBackup> sent) {
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.message = q(text::kBackupMaybeSaved);
  alert.informative = q(text::kBackupMaybeSavedMessage) + why + u'\n' + q(text::kBackupSentAgainOnce);
  alert.buttons = QStringList{q(cloud_texts::kRetry), QStringLiteral("好")};
  // This retry passes sent, with the same record name and snapshots: if the first save did arrive,
  // it is replaced and not doubled.
  services_.dialogs.beginSheet(window(), alert, [this, alive = alive_, sent](const AlertAnswer& answer) {
    const std::string comment = sent->record.getString(field::kComment).value_or("");
    if (*alive && answer.button == 0) upload(comment, sent);
  });
}

void BackupModel::deleteBackup(int row) {
  if (!allowed()) return;
  const CloudRecord* record = recordAt(row);
  if (!record) return;
  if (!runConfirmAlert(services_.dialogs, q(where().deleteTitle), QString::fromUtf8(variant_.deleteMessage))) return;
  // Copied now, because the answer comes later, when the list may have been replaced.
  const QString note = q(fieldText(*record, field::kComment));
  cloud_.remove(record->recordName(), [this, note](CloudStatus status) {
    if (status) {
      beginNotice(services_.dialogs, nullptr, q(text::kDeleted), withNote(where().deletedMessage, text::kNoteLabel, note));
    } else {
      beginNotice(services_.dialogs, nullptr, q(text::kDeleteFailed), cloudProblemText(status.error()),
                  AlertStyle::warning);
    }
    listBackups();
  });
}

void BackupModel::tableViewDoubleClicked(int clickedRow, const QString& clickedColumnTitle, int selectedRow) {
  if (!variant_.editsNotes || clickedRow < 0 || clickedColumnTitle.isEmpty()) return;
  // The click decides only the column; the row edited is the selected one.
  if (clickedColumnTitle == columnTitles()[2]) editComment(selectedRow);
}

void BackupModel::editComment(int row) {
  if (!allowed() || !variant_.editsNotes) return;
  const CloudRecord* listed = recordAt(row);
  if (!listed) return;
  CloudRecord record = *listed;
  const QString current = q(record.getString(field::kComment).value_or(""));
  const std::optional<QString> note =
      runTextInputAlert(services_.dialogs, q(text::kNoteTitle), q(text::kNoteMessage), true, current);
  if (!note) return;
  record.set(field::kComment, note->toStdString());
  // The listed record holds only two fields: only the changed one is sent.
  cloud_.save(std::move(record), SavePolicy::ChangedKeys, {}, [this](CloudResult<CloudRecord> saved) {
    if (!saved) {
      beginNotice(services_.dialogs, nullptr, q(text::kNoteFailed), cloudProblemText(saved.error()),
                  AlertStyle::warning);
    }
    listBackups();
  });
}

void BackupModel::recover(int row) {
  if (!allowed()) return;
  const CloudRecord* record = recordAt(row);
  if (!record) return;
  const QString message = withNote((std::string(text::kRestoreMessage) + "\n" + text::kRestorePhrases).c_str(),
                                   text::kYourNoteLabel, q(fieldText(*record, field::kComment)));
  if (!runConfirmAlert(services_.dialogs, q(where().restoreTitle), message)) return;
  sheet_->present();
  sheet_->progress().setText(text::kFetching);
  sheet_->showFraction(0);

  Dialogs& dialogs = services_.dialogs;
  // The three empty members are restored, refused and importFailed, filled in below. They capture
  // dialogs and not this, so a restore under way can still show its alerts when the model is gone.
  RestoreServices restore{services_.config, services_.queue, services_.background, services_.imports,
                          services_.prepareRestore, {}, {}, {}};
  // The alerts go over the window that asked, which may be gone by then.
  auto window = std::make_shared<QPointer<QWidget>>(this->window());
  restore.restored = [&dialogs, window, note = q(fieldText(*record, field::kComment))](
                         bool tablesImporting, const std::vector<std::string>& leftOut, const std::string& phrases) {
    // Adds what applies in this order: note, tables, phrases, then a paragraph for each item left
    // out. A single such item turns title and style into a warning.
    QString informative = withNote(text::kRestoredMessage, text::kNoteLabel, note);
    if (tablesImporting) informative += QStringLiteral("\n") + q(text::kRestoredTables);
    if (!phrases.empty()) informative += QStringLiteral("\n") + q(phrases);
    for (const std::string& line : leftOut) informative += QStringLiteral("\n\n") + q(line);
    beginNotice(dialogs, *window, q(leftOut.empty() ? text::kRestored : text::kRestoredLeftOut), informative,
                leftOut.empty() ? AlertStyle::informational : AlertStyle::warning);
  };
  restore.refused = [&dialogs, window](const std::string& title, const std::string& why) {
    beginNotice(dialogs, *window, q(title), q(why), AlertStyle::warning);
  };
  // A full stop is added only where why lacks one: 码表文件只有一行 gets 。 and a line break, while a
  // reason that already ends in 。 gets the break alone.
  restore.importFailed = [&dialogs, window](const std::string& table, const std::string& why) {
    beginNotice(dialogs, *window, q(text::kImportFailed),
                q("恢复的" + table + "没有导入：" + why + (why.ends_with("。") ? "\n" : "。\n")) +
                    q(text::kImportFailedKept),
                AlertStyle::warning);
  };
  MainQueue& queue = services_.queue;
  services_.database.fetch(
      record->recordName(), [sheet = sheet_](double fraction) { sheet->showFraction(fraction); },
      [&queue, sheet = sheet_, restore, variant = variant_](CloudResult<CloudRecord> fetched) {
        // Shared storage lets the posted closure be copied without copying the record, which is
        // moved out once, on the main thread.
        auto held = std::make_shared<CloudResult<CloudRecord>>(std::move(fetched));
        queue.post([sheet, restore, variant, held] {
          if (!*held) {
            // Nothing was changed: said in an alert over the window, not in
            // a sheet titled 请稍候 with its bar where the fetch stopped.
            const CloudError& error = held->error();
            sheet->dismiss();
            if (restore.refused) {
              restore.refused(kRestoreRefusedText,
                              error.code == CloudErrorCode::NotFound
                                  ? std::string(text::kFetchNotFound)
                                  : std::string(text::kFetchFailed) + cloudProblemText(error).toStdString());
            }
            return;
          }
          restoreBackup(restore, variant, sheet, std::move(held->value()));
        });
      });
}

}  // namespace zanvo::setting
