// QtDialogs: Dialogs over QMessageBox and QFileDialog. Sheets are
// window-modal on the parent's window and delete themselves when answered.
// Every alert and chooser opens centred on its window (dialog_placement.h):
// a modal alert on the window in front.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_DIALOGS_QT_DIALOGS_H_
#define ZANVO_ZANVOMAC3SETTING_DIALOGS_QT_DIALOGS_H_

#include <map>

#include <QPointer>
#include <QString>

#include "ZanvoMac3Setting/dialogs/dialogs.h"

class QMessageBox;

namespace zanvo::setting {

class QtDialogs final : public Dialogs {
 public:
  AlertAnswer runModal(const AlertSpec& alert) override;
  void beginSheet(QWidget* parent, const AlertSpec& alert, AlertDone done) override;
  void chooseFolder(QWidget* parent, const QString& startFolder, FolderDone done) override;
  void chooseFiles(QWidget* parent, const QString& startFolder, const QStringList& nameFilters,
                   FilesDone done) override;
  void chooseFile(QWidget* parent, const QStringList& suffixes, FileDone done) override;
  void chooseFileIn(QWidget* parent, const QString& startFolder, FileDone done) override;
  void chooseSaveFile(QWidget* parent, const QString& suffix, FileDone done) override;

  // The message box of `alert`, not yet shown (tests look at it).
  static QMessageBox* makeBox(QWidget* parent, const AlertSpec& alert);
  // The answer of a box made by makeBox, once it has finished.
  static AlertAnswer answerOf(QMessageBox* box);

 private:
  // The open sheet of each topic.
  std::map<QString, QPointer<QMessageBox>> topics_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_DIALOGS_QT_DIALOGS_H_
