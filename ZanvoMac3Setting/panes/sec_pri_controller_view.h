// SecPriControllerView: the security and privacy pane ("安全与隐私"): the
// switches of what the input method learns and records (spBox), the user
// dictionary's export, import, cleaning and the typing statistics
// (userdictBox), and the factory reset and the uninstallation (shareBox).
// Its controls are bound to SecPriModel.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_SEC_PRI_CONTROLLER_VIEW_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_SEC_PRI_CONTROLLER_VIEW_H_

#include <memory>

#include <QPointer>

#include "ZanvoMac3Setting/dialogs/pop_over.h"
#include "ZanvoMac3Setting/panes/key_logger_controller.h"
#include "ZanvoMac3Setting/panes/sec_pri_model.h"
#include "ZanvoMac3Setting/shell/setting_ui.h"

class QGroupBox;

namespace zanvo::setting {

class SecPriControllerView : public SettingUI {
  Q_OBJECT

 public:
  explicit SecPriControllerView(SettingContext& context, SecPriModel::Services services = {});
  ~SecPriControllerView() override;

  SecPriModel& model() { return *model_; }
  QGroupBox* spBox() const { return spBox_; }
  QGroupBox* userdictBox() const { return userdictBox_; }
  QGroupBox* shareBox() const { return shareBox_; }
  PopOver& popOver() { return popOver_; }

  // The typing statistics as a sheet of the window; none without a window.
  KeyLoggerController* gotoKeyLogger();

 private:
  std::unique_ptr<SecPriModel> model_;
  std::unique_ptr<tables::ModelManager> statistics_;
  SecPriModel::Services services_;
  QGroupBox* spBox_ = nullptr;
  QGroupBox* userdictBox_ = nullptr;
  QGroupBox* shareBox_ = nullptr;
  PopOver popOver_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_SEC_PRI_CONTROLLER_VIEW_H_
