// SilenceManager: the sheet of silent applications ("silenceController"),
// the programs in which the input method starts in English. The list is the
// configuration's silenceDict (program ID -> name), shown sorted by ID;
// every change writes "silence.plist" whole and sends "configNeedsReload".
//
// A program ID is what the input method compares with the focused window's
// WM_CLASS class, as text and as a regular expression. Programs are added
// from the add menu:
//   "从文件系统中选择一个 App"  a chooser of ".desktop" files: the entry's
//                               program ID and name (desk::DesktopEntries);
//   "从当前运行的 App 中选择"    one item per running program not listed yet:
//                               its window's class, named and shown with the
//                               icon of its desktop entry (else its class).
// An item is bound to its window and class: when that window is gone by the
// time the item is chosen, nothing is added.
//
// Both columns are editable: a name is renamed in place; a new ID moves the
// entry (an existing ID is replaced). An empty ID is refused, since as a
// pattern it would match every program. Deleting takes the selected rows.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_EDITORS_SILENCE_MANAGER_H_
#define ZANVO_ZANVOMAC3SETTING_EDITORS_SILENCE_MANAGER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>
#include <QStringList>

#include "platform/desk/running_applications.h"

class QMenu;
class QPushButton;
class QTableView;

namespace zanvo::setting {

class ListTableModel;
struct SettingContext;

class SilenceManager final : public QDialog {
  Q_OBJECT

 public:
  enum Column { nameColumn = 0, idColumn = 1 };

  static constexpr std::string_view kFromFiles = "从文件系统中选择一个 App";
  static constexpr std::string_view kFromRunning = "从当前运行的 App 中选择";

  SilenceManager(SettingContext& context, desk::RunningApplications& running, QWidget* parent);
  ~SilenceManager() override;

  // The IDs shown, row by row.
  const std::vector<std::string>& data() const { return data_; }
  QTableView* tableView() const { return tableView_; }
  QPushButton* addButton() const { return addButton_; }
  QPushButton* deleteButton() const { return deleteButton_; }

  // The add menu as it would pop up now (owned by the sheet, deleted when
  // closed).
  QMenu* buildAddMenu();
  // The actions of the controls and menu items.
  void addRow();
  void addAppFromProcess(const desk::RunningWindow& window, const QString& name);
  void addAppFromFinder();
  void addAppsFromFiles(const std::optional<QStringList>& files);
  void deleteRow();
  // A finished cell edit: a name (column 0) or an ID (column 1).
  void storeEdit(int row, int column, const QString& text);

 private:
  void refresh();

  SettingContext& context_;
  desk::RunningApplications& running_;
  std::vector<std::string> data_;
  ListTableModel* model_;
  QTableView* tableView_;
  QPushButton* addButton_;
  QPushButton* deleteButton_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EDITORS_SILENCE_MANAGER_H_
