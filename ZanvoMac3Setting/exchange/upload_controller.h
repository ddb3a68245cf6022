// UploadController: the upload sheet of the exchange, over UploadModel (the
// behaviour is the model's). A window-modal dialog: the kind's share title,
// the title, nickname and description fields, the chosen file's name with
// its chooser, and the buttons to delete (edit mode, once the record is
// loaded), cancel and upload ("上传", "保存" in edit mode). While edit mode
// loads the record the form is disabled and a busy bar runs.
//
// The progress sheet of its upload ("progress" of the EditorRegistry) is
// shown over it.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_EXCHANGE_UPLOAD_CONTROLLER_H_
#define ZANVO_ZANVOMAC3SETTING_EXCHANGE_UPLOAD_CONTROLLER_H_

#include <memory>

#include <QDialog>
#include <QPointer>

#include "ZanvoMac3Setting/editors/pbar_controller.h"
#include "ZanvoMac3Setting/exchange/upload_model.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace zanvo::setting {

class PbarController;
struct SettingContext;

class UploadController : public QDialog {
  Q_OBJECT

 public:
  UploadController(SettingContext& context, ExchangeServices services, QWidget* parent);
  ~UploadController() override;

  UploadModel& model() { return *model_; }

  // Shows the sheet window-modally; it deletes itself once closed.
  void present();

  QLabel* hit() const { return hit_; }
  QLineEdit* name() const { return name_; }
  QLineEdit* nickname() const { return nickname_; }
  QPlainTextEdit* des() const { return des_; }
  QLabel* pathIndicator() const { return pathIndicator_; }
  QPushButton* chooseButton() const { return chooseButton_; }
  QPushButton* uploadButton() const { return uploadButton_; }
  QPushButton* deleteButton() const { return deleteButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QProgressBar* loading() const { return loading_; }
  PbarController* pbar() const;

 protected:
  void reject() override;

 private:
  void showModel();

  std::unique_ptr<UploadModel> model_;
  PbarSlot pbar_;
  QLabel* hit_;
  QLineEdit* name_;
  QLineEdit* nickname_;
  QPlainTextEdit* des_;
  QLabel* pathIndicator_;
  QPushButton* chooseButton_;
  QPushButton* uploadButton_;
  QPushButton* deleteButton_;
  QPushButton* cancelButton_;
  QProgressBar* loading_;
  bool closing_ = false;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_EXCHANGE_UPLOAD_CONTROLLER_H_
