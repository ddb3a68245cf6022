// SPEditorController: the double-pinyin scheme editor, a sheet over the
// settings window. Thin over tables::SchemeEditorModel, which holds the
// scheme and every rule: the key table (27 keys, initials and finals), the
// boot key, the special codes, the name box listing the schemes of
// "KeyMaps", and the buttons New, Reload and Save. It opens on the scheme in
// use (inputPlanName); picking a name in the box only renames what is
// edited, Reload loads it. Save checks every value against the syllable
// model (an alert names a bad one, nothing is written), asks for a new name
// when the name is a built-in scheme's (the program puts those files back),
// writes the file, closes the sheet and announces schemeSaved; the pane
// says what was saved and whether the input method uses it. A scheme file
// that cannot be read opens (or reloads) as an empty scheme with a warning
// that says why and that a save keeps the old file under another name.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_EDITORS_SP_EDITOR_CONTROLLER_H_
#define ZANVO_ZANVOMAC3SETTING_EDITORS_SP_EDITOR_CONTROLLER_H_

#include <QDialog>

#include "ZanvoMac3Setting/dialogs/pop_over.h"
#include "tables/scheme_editor_model.h"

class QComboBox;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

namespace zanvo::setting {

struct SettingContext;

class SPEditorController final : public QDialog {
  Q_OBJECT

 public:
  SPEditorController(SettingContext& context, QWidget* parent);

  const tables::SchemeEditorModel& model() const { return model_; }

  QTableWidget* planTableView() const { return planTable_; }
  QTableWidget* specialTableView() const { return specialTable_; }
  QComboBox* fileList() const { return fileList_; }
  QLineEdit* bootButtonField() const { return bootField_; }

  // The buttons' actions.
  void clearAll();
  void reload();
  void save();
  // Save under `name` (the name box then shows it).
  void saveAs(const QString& name);
  void spAdd();
  void spDel();
  void bootButtonChanged();

 signals:
  // A save wrote the scheme of this name; the sheet has closed.
  void schemeSaved(const QString& name);

 private:
  void askForAnotherName(const QString& builtIn, const QString& suggestion);
  void refreshKeyTable();
  void refreshSpecialTable();
  void keyCellEdited(QTableWidgetItem* item);
  void specialCellEdited(QTableWidgetItem* item);
  void showAlert(const QString& message, const QString& informative);
  void warnOfLoadProblem();

  SettingContext& context_;
  tables::SchemeEditorModel model_;
  QTableWidget* planTable_;
  QTableWidget* specialTable_;
  QComboBox* fileList_;
  QLineEdit* bootField_;
  PopOver popOver_;
  bool refreshing_ = false;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EDITORS_SP_EDITOR_CONTROLLER_H_
