// BackUpControllerView: the backups pane ("备份恢复"). One box spans the pane:
// the table of backups (columns "日期", "来源设备", "备注", newest first, no
// sorting by the user) and the buttons to back up now, restore the selected
// backup and delete it (those two enabled only while a backup is selected);
// double-clicking a note edits it. The pane lists the
// backups when it is made; while a query runs the table is empty and a line
// says so. When the list cannot be read (the server is away) the line says
// why and that the backups are not lost, with "重试". Everything it does is
// BackupModel's (variant pane); the progress sheet ("progress" of the
// EditorRegistry) is made once per pane and belongs to the window, so a
// restore may outlive the pane.
//
// Layout pass: inside the settings window's scroll area the pane is as high
// as the area's viewport less 82 points, and the box reaches from 10 points
// below the pane's top to its bottom, across its full width.
//
// Without a usable cloud account a CloudCover hides the pane's content.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_BACKUP_BACK_UP_CONTROLLER_VIEW_H_
#define ZANVO_ZANVOMAC3SETTING_BACKUP_BACK_UP_CONTROLLER_VIEW_H_

#include <memory>

#include <QPointer>

#include "ZanvoMac3Setting/backup/backup_model.h"
#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/shell/setting_ui.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace zanvo::setting {

class CloudCover;
class CloudStatusLine;
class ViewportHeight;

class BackUpControllerView : public SettingUI {
  Q_OBJECT

 public:
  static constexpr int kScrollInset = 82;

  // `services` are the context's unless given (tests pass their own
  // dispatchers).
  explicit BackUpControllerView(SettingContext& context);
  BackUpControllerView(SettingContext& context, BackupServices services);
  ~BackUpControllerView() override;

  BackupModel& model() { return *model_; }
  QGroupBox* backupBox() const { return backupBox_; }
  QTableWidget* tableView() const { return tableView_; }
  QLabel* loadingLine() const;
  CloudStatusLine* statusLine() const { return statusLine_; }
  CloudCover* cover() const { return cover_; }
  PbarController* pbar() const { return pbar_.get(); }

  // The buttons' actions.
  void backupClick();
  void recoverClick();
  void deleteClick();
  void tableViewDoubleClicked(int row, int column);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void reloadTable();
  int selectedRow() const;
  void enableRowButtons();

  // Shared with the sheet's finder, which a restore may keep after the pane.
  PbarSlot pbar_;
  std::unique_ptr<BackupModel> model_;
  QGroupBox* backupBox_ = nullptr;
  QTableWidget* tableView_ = nullptr;
  QPushButton* recoverButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  CloudStatusLine* statusLine_ = nullptr;
  CloudCover* cover_ = nullptr;
  ViewportHeight* viewportHeight_ = nullptr;
};

// The services of the settings context: its configuration, dialogs, queue
// and cloud. Needs SettingContext::cloud.
BackupServices backupServices(SettingContext& context);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_BACKUP_BACK_UP_CONTROLLER_VIEW_H_
