// PuncMapEditor: the punctuation map sheet ("puncMap"). It chooses the
// punctuation style (0: the map applies, 1: full-width, 2: half-width) and
// edits the map of the configuration (puncMapDict, ASCII symbol ->
// replacement) in place. Every change of the map writes
// "PunctuationMapping.plist" whole, atomically, and then sends
// "configNeedsReload"; a failed write is not reported and the command goes
// all the same. The sheet has no save or cancel; "完成" closes it.
//
// An empty map means the 33 default pairs (as the input method reads the
// file): the editor opens on them, and they reach the file with the first
// change.
//
// The rows are the editor's own symbol list (puncList): the sorted symbols on
// opening and after a reset, then following the edits row by row. A new row
// has the empty symbol and touches nothing until one of its cells is edited.
// A symbol that another row has already is refused with an alert.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_EDITORS_PUNC_MAP_EDITOR_H_
#define ZANVO_ZANVOMAC3SETTING_EDITORS_PUNC_MAP_EDITOR_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>

#include "ZanvoMac3Setting/dialogs/dialogs.h"

class QComboBox;
class QPushButton;
class QTableView;

namespace zanvo::setting {

class ListTableModel;
struct SettingContext;

class PuncMapEditor final : public QDialog {
  Q_OBJECT

 public:
  enum Column { symbolColumn = 0, replacementColumn = 1 };

  static constexpr std::string_view kDuplicateMessage = "映射英文符号不可以重复。";
  static constexpr std::string_view kDuplicateInformative = "错误！";
  static constexpr std::string_view kResetMessage = "重置映射符号到默认配置，此行为不可恢复。";
  static constexpr std::string_view kResetInformative = "警告";
  static constexpr std::string_view kQuoteMessage = "一键映射直角引号";
  static constexpr std::string_view kQuoteInformative =
      "你的方括号和花括号将被映射为直角引号，之后你随时可以恢复默认或针对性更改相关设置。";

  PuncMapEditor(SettingContext& context, QWidget* parent);
  ~PuncMapEditor() override;

  const std::vector<std::string>& puncList() const { return puncList_; }
  QTableView* tableView() const { return tableView_; }
  QComboBox* styleSelector() const { return styleSelector_; }
  QPushButton* setQuoteButton() const { return setQuoteButton_; }

  // The actions of the controls.
  void applyStyle(int index);
  void addRow();
  void deleteRow();
  void resetButtonDidTap();
  void setQuote();
  // A finished cell edit: a symbol (column 0) is renamed, a replacement set.
  void storeEdit(int row, int column, const QString& text);

 private:
  // A sheet with "继续" and "取消"; `then` runs on "继续" while the editor
  // is still open.
  void askToContinue(AlertStyle style, std::string_view message, std::string_view informative,
                     std::function<void()> then);
  QString cell(int row, int column) const;
  void writeMap();
  void rebuildList();
  void showStyle(int style);

  SettingContext& context_;
  std::vector<std::string> puncList_;
  ListTableModel* model_;
  QTableView* tableView_;
  QComboBox* styleSelector_;
  QPushButton* setQuoteButton_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EDITORS_PUNC_MAP_EDITOR_H_
