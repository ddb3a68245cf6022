// ExtendedViewController: the extended word-list manager, a sheet over the
// settings window ("extendedController"). One table lists every imported
// list and every ".txt" file of the document folder's "Extended" folder not
// imported (tables::ExtendedListsModel), each row 25 high with a check box
// and the name (column "extendedName") and its count (column "rowCount":
// N + " 条", or "-- 条" for a file). It lists nothing while ExtendedDict is
// off.
//
//   check box   on an imported row: takes the list out (its file stays); on
//               a file row: imports the file. The row decides, not the box.
//   +           copies chosen ".txt" files into the folder, then reloads;
//               a cancelled chooser changes nothing
//   -           removes the selected list and its file, or just the file
//   ?           the help bubble
//   完成         closes the sheet
//
// Imports and deletions run off the main thread under the progress sheet
// (PbarController, "处理中..." while a deletion works); the sheet cannot be
// closed meanwhile. A failed import leaves the progress sheet with its
// message and Done enabled, and the rows as they were.
//
// Thread-safety: main thread only; the jobs report back to it.
#ifndef ZANVO_ZANVOMAC3SETTING_EDITORS_EXTENDED_VIEW_CONTROLLER_H_
#define ZANVO_ZANVOMAC3SETTING_EDITORS_EXTENDED_VIEW_CONTROLLER_H_

#include <QDialog>
#include <QPointer>
#include <memory>
#include <string_view>

#include "ZanvoMac3Setting/dialogs/pop_over.h"
#include "tables/extended_database_manager.h"
#include "tables/extended_lists_model.h"
#include "tables/little_common.h"
#include "tables/qt_main_thread.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace zanvo::setting {

struct SettingContext;
class PbarController;

// The name cell: the check box and the list's name.
class ExtendedTableViewCell final : public QWidget {
  Q_OBJECT

 public:
  explicit ExtendedTableViewCell(QWidget* parent);
  QCheckBox* checkBox;
  QLabel* nameLabel;
};

class ExtendedViewController final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 25;
  static constexpr std::string_view kNameColumn = "extendedName";
  static constexpr std::string_view kCountColumn = "rowCount";
  static constexpr std::string_view kWorking = "处理中...";
  static constexpr std::string_view kHelp =
      "在此页面选中点击名称左侧勾选以导入或取消扩展词库表。\n点击加号（+）导入一个 txt 文本词库表到扩展词库目录中；\n"
      "点击减号（-）取消导入并删除对应词库表文件。";

  // `background` runs the imports and deletions (a thread of their own by
  // default).
  ExtendedViewController(SettingContext& context, QWidget* parent,
                         tables::LittleCommon::Dispatch background = &tables::LittleCommon::onNewThread);
  ~ExtendedViewController() override;

  void reloadLists();
  void chooseFiles();
  void removeSelected();
  // The check box of `row` was clicked.
  void toggleImport(int row);
  void showHelp();
  // Closes the sheet, unless a job runs.
  void reject() override;

  // Whether an import or a deletion runs.
  bool isWorking() const { return working_ > 0; }

  const tables::ExtendedListsModel& lists() const { return *lists_; }
  QTableWidget* tableView() const { return table_; }
  ExtendedTableViewCell* nameCell(int row) const;
  QPushButton* plusButton() const { return plus_; }
  QPushButton* minusButton() const { return minus_; }
  QPushButton* helpButton() const { return help_; }
  PbarController* progressSheet() const { return pbar_; }
  const PopOver& popOver() const { return popOver_; }

 private:
  class Sheet;
  void showRows();
  // Runs `job` off the main thread under the progress sheet, then `after`
  // on the main thread (unless the pane is gone).
  void runJob(bool working, std::function<void()> job, std::function<void()> after);

  SettingContext& context_;
  tables::LittleCommon::Dispatch background_;
  tables::QtMainThread main_;
  std::shared_ptr<tables::ExtendedDatabaseManager> database_;
  std::unique_ptr<tables::ExtendedListsModel> lists_;
  QPointer<PbarController> pbar_;
  std::shared_ptr<Sheet> sheet_;
  QTableWidget* table_;
  QPushButton* plus_;
  QPushButton* minus_;
  QPushButton* help_;
  PopOver popOver_;
  int working_ = 0;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EDITORS_EXTENDED_VIEW_CONTROLLER_H_
