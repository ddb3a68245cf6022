// BackupModel: the core of the backup controllers (the pane
// BackUpControllerView and the older BackupsController; BackupVariant holds
// their differences), without widgets: the list of the user's backups, and
// the actions on it.
//
// List: listBackups asks the private database for the "Backups" records
// with only DeviceType and Comment, newest first, one page (no cursor is
// followed), and keeps them sorted by creation date, newest first (stable).
// While a query runs `loading` is true; for the pane that empties the list.
// A query that failed leaves the list empty and listProblem() says why, so
// that an unreachable server does not pass for backups that are gone.
// Cells, by column title: "日期" the creation date in local time
// ("yyyy年MM月dd日 HH:mm"), "来源设备" DeviceType, "备注" Comment; anything
// else, or an absent field, is empty.
//
// Actions (each on a row of the list; an invalid row does nothing):
//   backup        asks for a note, collects a record (a worker), uploads it
//                 under the progress sheet; when the upload ends, whatever
//                 its result, the list empties (`loading`) and is fetched
//                 again 3.0 s later. A backup that failed (a full disk, a
//                 server away) is said in an alert, with "重试" when trying
//                 again may help: it uploads again with the same note. A
//                 save whose answer never came (a proxy gave up waiting, the
//                 connection broke) may be stored: that is said, and "重试"
//                 sends the same backup under the same record name, with
//                 the policy that replaces it, so it is stored once. A
//                 backup saved without a file it could not use (a broken
//                 scheme, a table text that is gone or cannot be read) says
//                 which. It sends no command.
//   deleteBackup  after confirmation ("取消" the default) deletes the record,
//                 says whether it went, then lists again (also after a
//                 failure).
//   editComment   asks for a new note (preset with the old) and saves only
//                 the changed key, then lists again; a failure is said.
//   recover       after confirmation ("取消" the default) fetches the whole
//                 record under the sheet and restores it (restoreBackup),
//                 then says it is restored, naming what it left out (a
//                 table import that fails after that says so too). A
//                 restore refused or undone closes the sheet and says why
//                 in an alert over the pane's window. A fetch that fails or
//                 finds nothing is a refusal too: the sheet goes, the
//                 alert says why.
// A cancelled prompt sends nothing to the cloud.
//
// Texts that name the cloud service say "云端", the account "云端账户";
// over the embedded store (no server, no account) they say "这台电脑".
//
// Thread-safety: main thread only. Answers that arrive after the model is
// gone are dropped, but an upload or a restore under way finishes (and
// closes its sheet).
#ifndef ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUP_MODEL_H_
#define ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUP_MODEL_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "ZanvoMac3Setting/backup/backup_restorer.h"
#include "ZanvoMac3Setting/backup/backup_variant.h"
#include "ZanvoMac3Setting/cloudui/main_queue_cloud.h"
#include "ZanvoMac3Setting/cloudui/sheet_ref.h"
#include "ZanvoMac3Setting/dialogs/dialogs.h"
#include "config/setting_config_manager.h"

class QWidget;

namespace zanvo::setting {

struct BackupServices {
  ConfigManager& config;
  Dialogs& dialogs;
  MainQueue& queue;
  CloudDatabase& database;  // the user's private database
  std::function<bool()> accountUsable = [] { return true; };
  Dispatch background = runOnNewThread;  // collecting a backup, checking and writing a restore
  Dispatch imports = runOnNewThread;     // the table imports of a restore
  std::function<void(RestoreTransaction&)> prepareRestore;  // tests
  // The window the alerts belong over (the pane's); none: the program's
  // window in front.
  std::function<QWidget*()> window = [] { return static_cast<QWidget*>(nullptr); };
  // The backups are in the embedded store: the texts say where they are.
  bool onThisComputer = false;
};

namespace backup_texts {
// The texts that say where the backups are.
struct Where {
  const char* paneTitle;  // the box of the list
  const char* backupTitle;
  const char* backupMessage;
  const char* deleteTitle;
  const char* deletedMessage;
  const char* restoreTitle;
};
inline constexpr Where kInTheCloud{
    "云端备份",
    "现有配置将备份到云端 ",
    "此备份仅登录你云端账户的设备可见，包括了码表、配置以及自定义编码等。\n在备份前，你可以给本次备份添加一个备注：",
    "从云端中删除此备份", "这份备份已从云端删除。", "即将从云端取回备份"};
inline constexpr Where kOnThisComputer{
    "这台电脑上的备份",
    "现有配置将备份到这台电脑上 ",
    "此备份只保存在这台电脑上，只有你能看到，包括了码表、配置以及自定义编码等。\n在备份前，你可以给本次备份添加一个备注：",
    "从这台电脑上删除此备份", "这份备份已从这台电脑上删除。", "即将从这台电脑上取回备份"};
inline constexpr const char* kCollecting = "正在收集配置数据...";
inline constexpr const char* kUploading = "正在上传...";
inline constexpr const char* kDeleted = "备份已删除";
inline constexpr const char* kDeleteFailed = "删除备份失败";
inline constexpr const char* kRestored = "备份已恢复";
inline constexpr const char* kRestoredMessage = "现有配置已由这份备份替换，输入法已改用恢复的配置。";
// Before a backup's note in the texts that name it; none without a note.
inline constexpr const char* kNoteLabel = "备注：";
inline constexpr const char* kRestoredTables = "备份中的码表正在后台重新导入，完成前输入法仍使用原来的码表。";
inline constexpr const char* kNoteTitle = "修改备份备注";
inline constexpr const char* kNoteMessage = "请输入新的备注：";
inline constexpr const char* kRestoreMessage = "如果你这么做，那么现有配置将被覆盖。";
inline constexpr const char* kRestorePhrases = "备份中有自定义短语时，这台电脑上的自定义短语也将换成备份中的。";
inline constexpr const char* kYourNoteLabel = "\n你的备注：";
inline constexpr const char* kFetching = "正在获取配置数据...";
inline constexpr const char* kFetchFailed = "取回备份失败：";
inline constexpr const char* kFetchNotFound = "找不到这个备份，它可能已被删除。";
inline constexpr const char* kBackupFailed = "备份失败";
inline constexpr const char* kBackupLeftOut = "备份已保存，但少了一个文件";
inline constexpr const char* kBackupLeftOutSeveral = "备份已保存，但少了几个文件";
inline constexpr const char* kBackupRestOfIt = "其余的配置都已备份。";
inline constexpr const char* kRestoredLeftOut = "备份已恢复，但有文件没有恢复";
// A table import of a restore that failed after the restore was said done.
inline constexpr const char* kImportFailed = "恢复的码表没有导入";
inline constexpr const char* kImportFailedKept =
    "输入法仍使用原来的码表。修正码表文件后，可在“输入模式”页面点“重新载入”再导入。";
inline constexpr const char* kBackupNotSaved = "这次备份没有保存。\n";
inline constexpr const char* kBackupMaybeSaved = "备份可能已经保存";
inline constexpr const char* kBackupMaybeSavedMessage = "不知道这次备份是否已经保存。\n";
inline constexpr const char* kBackupSentAgainOnce =
    "稍后备份列表会显示它是否已在云端。点“重试”会再传一次这份备份，云端只会留下一份。";
inline constexpr const char* kNoteFailed = "备注没有改成";
inline constexpr const char* kListFailed = "读取备份列表失败：";
inline constexpr const char* kNothingLost = "备份并没有丢失，只是暂时读不到。";
inline constexpr const char* kDateFormat = "yyyy年MM月dd日 HH:mm";
}  // namespace backup_texts

class BackupModel {
 public:
  static constexpr auto kRefreshDelay = std::chrono::milliseconds(3000);
  static const QStringList& columnTitles();  // "日期", "来源设备", "备注"

  // `sheet` finds the progress sheet (it may make it on first use).
  BackupModel(BackupServices services, BackupVariant variant, SheetRef::Resolve sheet);
  ~BackupModel();
  BackupModel(const BackupModel&) = delete;
  BackupModel& operator=(const BackupModel&) = delete;

  const BackupVariant& variant() const { return variant_; }
  bool accountUsable() const { return services_.accountUsable(); }
  // The texts that say where the backups are.
  const backup_texts::Where& where() const {
    return services_.onThisComputer ? backup_texts::kOnThisComputer : backup_texts::kInTheCloud;
  }

  const std::vector<CloudRecord>& records() const { return records_; }
  int rowCount() const { return static_cast<int>(records_.size()); }
  QString cellText(int row, const QString& columnTitle) const;
  bool loading() const { return loading_; }
  void setLoading(bool loading);
  // Why the last list query failed; none after one that worked.
  const std::optional<CloudError>& listProblem() const { return listProblem_; }

  void listBackups();
  void backup();
  void deleteBackup(int row);
  void editComment(int row);
  // The table's double click: edits the note of `selectedRow` when the
  // click was on a row's "备注" cell.
  void tableViewDoubleClicked(int clickedRow, const QString& clickedColumnTitle, int selectedRow);
  void recover(int row);

  // Runs after the list or `loading` changed.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 private:
  bool allowed() const { return !variant_.needsUsableAccount || accountUsable(); }
  const CloudRecord* recordAt(int row) const;
  void changed();
  struct SentBackup;
  // Collects and uploads a backup with this note; with `again`, sends that
  // backup once more under its record name instead.
  void upload(const std::string& comment, std::shared_ptr<const SentBackup> again = nullptr);
  void showBackupFailure(const QString& why, bool retry, const std::string& comment);
  // A save whose answer never came: it may be stored; "重试" sends it again.
  void showBackupUnsure(const QString& why, std::shared_ptr<const SentBackup> sent);
  QWidget* window() const { return services_.window ? services_.window() : nullptr; }

  BackupServices services_;
  BackupVariant variant_;
  std::shared_ptr<SheetRef> sheet_;
  MainQueueCloud cloud_;
  std::vector<CloudRecord> records_;
  bool loading_ = false;
  std::optional<CloudError> listProblem_;
  std::function<void()> onChange_;
  // Cleared when the model goes; alerts answered later check it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// `text`, then `label` and the note when there is one: a backup without a
// note leaves no label hanging.
QString withNote(const char* text, const char* label, const QString& note);

// A field's value as the list shows it: a text as it is, an integer in
// digits, anything else (or nothing) empty.
std::string fieldText(const CloudRecord& record, std::string_view key);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_BACKUP_BACKUP_MODEL_H_
