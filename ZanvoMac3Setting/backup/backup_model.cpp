#include "ZanvoMac3Setting/backup/backup_model.h"

#include <algorithm>
#include <cstdio>

#include <QDateTime>

#include "ZanvoMac3Setting/backup/backup_record.h"

namespace zanvo::setting {
namespace {

namespace field = backup_fields;
namespace text = backup_texts;

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::string fieldText(const CloudRecord& record, std::string_view key) {
  if (auto s = record.getString(key)) return *s;
  if (auto i = record.getInteger(key)) return std::to_string(*i);
  return "";
}

const QStringList& BackupModel::columnTitles() {
  static const QStringList titles{QStringLiteral("日期"), QStringLiteral("来源设备"), QStringLiteral("备注")};
  return titles;
}

BackupModel::BackupModel(BackupServices services, BackupVariant variant, SheetRef::Resolve sheet)
    : services_(std::move(services)),
      variant_(variant),
      sheet_(std::make_shared<SheetRef>(services_.queue, std::move(sheet))),
      cloud_(services_.database, services_.queue) {}

BackupModel::~BackupModel() = default;

void BackupModel::changed() {
  if (onChange_) onChange_();
}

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
  setLoading(true);
  CloudQuery query;
  query.recordType = field::kRecordType;
  query.desiredKeys = std::vector<std::string>{field::kDeviceType, field::kComment};
  // The page the store gives holds the newest backups.
  query.sortKey = std::string(kSortByCreated);
  query.ascending = false;
  cloud_.query(std::move(query), [this](CloudResult<CloudQueryPage> result) {
    std::vector<CloudRecord> listed;
    if (result) listed = std::move(result->records);
    std::stable_sort(listed.begin(), listed.end(), [](const CloudRecord& a, const CloudRecord& b) {
      return a.created().value_or(0) > b.created().value_or(0);
    });
    records_ = std::move(listed);
    loading_ = false;
    changed();
  });
}

void BackupModel::backup() {
  if (!allowed()) return;
  const std::optional<QString> comment =
      runTextInputAlert(services_.dialogs, q(text::kBackupTitle), q(text::kBackupMessage), true, QString());
  if (!comment) return;
  sheet_->present();
  sheet_->showFraction(0);
  sheet_->progress().setText(text::kCollecting);

  const BackupFolders folders{services_.config.paths().dataFolder(), services_.config.userDocumentPath("")};
  MainQueue& queue = services_.queue;
  CloudDatabase& database = services_.database;
  // The list's part runs only while the model lives; the sheet's always.
  auto ended = cloud_.onMain([this] {
    cloud_.after(kRefreshDelay, [this] { listBackups(); });
    setLoading(true);
  });
  auto uploadEnded = [&queue, sheet = sheet_, ended, logs = variant_.logsUploadErrors](const CloudError* error) {
    if (error && logs) std::printf("backup upload failed: %s\n", error->describe().c_str());
    if (error && logs) std::fflush(stdout);
    ended();
    queue.post([sheet] { sheet->dismiss(); });
  };
  services_.background([&queue, &database, sheet = sheet_, folders, comment = comment->toStdString(),
                        variant = variant_, uploadEnded] {
    auto snapshot = std::make_shared<SnapshotFolder>();
    if (snapshot->path().empty()) {
      const CloudError error(CloudErrorCode::Internal, "cannot make a folder for the snapshots");
      uploadEnded(&error);
      return;
    }
    CloudRecord record = collectBackupRecord(comment, folders, variant, snapshot->path());
    queue.post([&database, sheet, record = std::move(record), snapshot, uploadEnded]() mutable {
      sheet->progress().setText(text::kUploading);
      database.save(
          std::move(record), SavePolicy::IfUnchanged, [sheet](double fraction) { sheet->showFraction(fraction); },
          // The snapshots go once the upload has read them.
          [snapshot, uploadEnded](CloudResult<CloudRecord> saved) {
            uploadEnded(saved ? nullptr : &saved.error());
          });
    });
  });
}

void BackupModel::deleteBackup(int row) {
  if (!allowed()) return;
  const CloudRecord* record = recordAt(row);
  if (!record) return;
  if (!runConfirmAlert(services_.dialogs, q(text::kDeleteTitle), QString::fromUtf8(variant_.deleteMessage))) return;
  const QString note = q(fieldText(*record, field::kComment));
  cloud_.remove(record->recordName(), [this, note](CloudStatus status) {
    if (status) {
      beginNotice(services_.dialogs, nullptr, q(text::kDeleted), q(text::kDeletedMessage) + note);
    } else {
      beginNotice(services_.dialogs, nullptr, q(text::kDeleteFailed), q(status.error().message), AlertStyle::warning);
    }
    listBackups();
  });
}

void BackupModel::tableViewDoubleClicked(int clickedRow, const QString& clickedColumnTitle, int selectedRow) {
  if (!variant_.editsNotes || clickedRow < 0 || clickedColumnTitle.isEmpty()) return;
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
  cloud_.save(std::move(record), SavePolicy::ChangedKeys, {}, [this](CloudResult<CloudRecord>) { listBackups(); });
}

void BackupModel::recover(int row) {
  if (!allowed()) return;
  const CloudRecord* record = recordAt(row);
  if (!record) return;
  const QString message = q(text::kRestoreMessage) + q(fieldText(*record, field::kComment));
  if (!runConfirmAlert(services_.dialogs, q(text::kRestoreTitle), message)) return;
  sheet_->present();
  sheet_->progress().setText(text::kFetching);
  sheet_->showFraction(0);

  Dialogs& dialogs = services_.dialogs;
  RestoreServices restore{services_.config, services_.queue, services_.background, services_.imports,
                          services_.prepareRestore, {}};
  restore.restored = [&dialogs, note = q(fieldText(*record, field::kComment))](bool tablesImporting) {
    QString informative = q(text::kRestoredMessage) + note;
    if (tablesImporting) informative += QStringLiteral("\n") + q(text::kRestoredTables);
    beginNotice(dialogs, nullptr, q(text::kRestored), informative);
  };
  MainQueue& queue = services_.queue;
  services_.database.fetch(
      record->recordName(), [sheet = sheet_](double fraction) { sheet->showFraction(fraction); },
      [&queue, sheet = sheet_, restore, variant = variant_](CloudResult<CloudRecord> fetched) {
        auto held = std::make_shared<CloudResult<CloudRecord>>(std::move(fetched));
        queue.post([sheet, restore, variant, held] {
          if (!*held) {
            const CloudError& error = held->error();
            sheet->progress().setText(error.code == CloudErrorCode::NotFound
                                          ? std::string(text::kFetchNotFound)
                                          : std::string(text::kFetchFailed) + error.message);
            sheet->enableDone();
            return;
          }
          restoreBackup(restore, variant, sheet, std::move(held->value()));
        });
      });
}

}  // namespace zanvo::setting
