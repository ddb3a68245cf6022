// CustomController ("customCodetable"): the custom-phrase sheet. A table of
// the rows of custom.db (code, phrase, weight; every cell editable) over
// tables::CustomPhraseModel, with the buttons
//   "+"       a new row, selected: code "这里写编码", the clipboard's text
//             or "这里写字", weight 0, placeholders drawn faint; stored
//             once its code and phrase are filled in (CustomPhraseModel);
//   "−"       deletes the selected rows, without asking;
//   "导入…"   the import chooser: "编码表" (a ".txt" phrase file),
//             "联系人" (the contacts of the chosen vCard file; without one,
//             a chooser for it first) or "取消";
//   "导出…"   writes the list to a ".txt" file;
//   "使用系统文本替换"  the text-replacement switch;
//   "完成"    closes the sheet.
// A file dropped on the table is imported when it is a text-replacement
// property list; a drag of more than one file is refused.
//
// Imports run on a worker (tables::PhraseImporter) under the "progress1"
// sheet; while one runs the sheet cannot be closed.
//
// A change custom.db refused (an import, an edit, a new row, a delete; a
// full disk) is said in an alert over the sheet: what was not stored, why
// and what to do (tables::phraseFailureText), with "重试", which writes the
// same change again, and "好". An alert that comes while one is open waits
// for it.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_EDITORS_CUSTOM_CONTROLLER_H_
#define ZANVO_ZANVOMAC3SETTING_EDITORS_CUSTOM_CONTROLLER_H_

#include <QDialog>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tables/contacts_manager.h"
#include "tables/custom_phrase_model.h"
#include "tables/model_manager.h"
#include "tables/phrase_importer.h"
#include "tables/qt_main_thread.h"

class QCheckBox;
class QMimeData;
class QTableView;

namespace zanvo::setting {

struct SettingContext;
class PhraseProgressSheet;

class CustomController final : public QDialog, public tables::PhraseImportUi {
  Q_OBJECT

 public:
  static constexpr const char* kChooserMessage = "选择导入项";

  CustomController(SettingContext& context, QWidget* parent);
  ~CustomController() override;

  // The actions of the buttons.
  void addRow();
  void deleteRow();
  void switchTextReplacement(bool on);
  void input();
  void output();

  // A drag over the table: accepted when it holds exactly one file.
  static bool validateDrop(const QMimeData* data);
  // Starts the text-replacement import of the dropped file.
  void acceptDrop(const QMimeData* data);

  // Whether an import or export is under way.
  bool isBusy() const { return jobs_ > 0; }

  QTableView* tableView() const { return tableView_; }
  QCheckBox* textReplacementSwitch() const { return textReplacementSwitch_; }
  PhraseProgressSheet* progressSheet() const { return progressSheet_; }
  tables::CustomPhraseModel& model() { return model_; }
  tables::ContactsManager& contacts() { return *cm_; }

  // tables::PhraseImportUi
  void presentProgress() override;
  void setProgress(double fraction) override;
  void dismissProgress() override;
  void installRows(std::vector<tables::CodeTable> rows) override;
  void showFileError() override;
  void showFormatError(size_t lineNumber, const std::string& line) override;
  void showExported(const std::string& path) override;
  void showStoreFailure(tables::PhraseStoreFailure failure) override;

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void chooseTextFile();
  void importContacts();
  void selectRow(int row);
  std::unique_ptr<tables::ContactsManager> makeContactsManager();
  void runJob(std::function<void()> job);
  void showNextFailure();

  SettingContext& context_;
  tables::ModelManager manager_;
  std::unique_ptr<tables::ContactsManager> cm_;
  tables::CustomPhraseModel model_;
  tables::QtMainThread main_;
  tables::PhraseImporter importer_;
  PhraseProgressSheet* progressSheet_;
  QTableView* tableView_;
  QCheckBox* textReplacementSwitch_;
  int jobs_ = 0;
  // Failures not yet shown; the first is on screen while failureShown_.
  std::deque<tables::PhraseStoreFailure> failures_;
  bool failureShown_ = false;
};

// Registers "customCodetable".
void registerCustomPhraseSheet(class EditorRegistry& registry);

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EDITORS_CUSTOM_CONTROLLER_H_
