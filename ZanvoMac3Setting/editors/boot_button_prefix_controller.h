// BootButtonPrefixController: the small sheet (400 x 300) that edits the
// prefix dictionary of one boot-button key ("prefix-c⇣"): pairs of a prefix
// (the text before the caret) and a line. Built in code; columns "前缀" and
// "内容"; "+" adds a row and starts editing its prefix, "-" removes the
// selected row, "完成" (also Return) stores and closes. There is no cancel:
// Escape and closing the window store too.
//
// The rows are the sheet's own copy; nothing reaches the map before "完成",
// which first ends an edit still open (its text counts), then builds the
// dictionary from the rows in order: a row without prefix is dropped, a later
// row with the same prefix wins, empty lines are kept. The result replaces
// the key's dictionary in the boot-button sheet, which saves the map. When
// that sheet is gone by then (it is held weakly) nothing is stored.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_EDITORS_BOOT_BUTTON_PREFIX_CONTROLLER_H_
#define ZANVO_ZANVOMAC3SETTING_EDITORS_BOOT_BUTTON_PREFIX_CONTROLLER_H_

#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "tables/boot_button_map.h"

class QPushButton;
class QTableView;

namespace zanvo::setting {

class BootButtonsController;
class ListTableModel;

class BootButtonPrefixController final : public QDialog {
  Q_OBJECT

 public:
  enum Column { keyColumn = 0, valueColumn = 1 };

  // `pairs`: the key's dictionary as found in the map. `parentController`:
  // the boot-button sheet that gets the result; `parentWidget`: the window
  // the sheet belongs to.
  BootButtonPrefixController(std::string prefixKey, const tables::BootButtonMap::Prefixes& pairs,
                             BootButtonsController* parentController, QWidget* parentWidget);
  ~BootButtonPrefixController() override;

  const std::string& prefixKey() const { return prefixKey_; }
  const std::vector<std::string>& configKeys() const { return configKeys_; }
  const std::vector<std::string>& configValues() const { return configValues_; }
  QTableView* tableView() const { return tableView_; }
  QPushButton* doneButton() const { return doneButton_; }

  // The buttons' actions.
  void addPrefix();
  void removePrefix();
  void donePressed();

  // The dictionary the rows make, as "完成" stores it.
  tables::BootButtonMap::Prefixes prefixes() const;

  // Escape and the window's close button: the sheet has no cancel, so they
  // store as "完成" does.
  void reject() override;

 private:
  void setCell(int row, int column, const QString& text);

  std::string prefixKey_;
  std::vector<std::string> configKeys_;
  std::vector<std::string> configValues_;
  QPointer<BootButtonsController> parentController_;
  ListTableModel* model_;
  QTableView* tableView_;
  QPushButton* doneButton_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EDITORS_BOOT_BUTTON_PREFIX_CONTROLLER_H_
