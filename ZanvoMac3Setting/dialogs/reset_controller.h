// ResetController: the sheet that resets the boot buttons or the custom
// phrases. Each button posts its command to the input method ("resetBootButtons"
// or "resetCustom"), which deletes the list or the database, and closes the
// sheet.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_DIALOGS_RESET_CONTROLLER_H_
#define ZANVO_ZANVOMAC3SETTING_DIALOGS_RESET_CONTROLLER_H_

#include <QDialog>

namespace zanvo::setting {

struct SettingContext;

class ResetController final : public QDialog {
  Q_OBJECT

 public:
  ResetController(SettingContext& context, QWidget* parent);

  void resetBootButton();
  void resetCustom();

 private:
  SettingContext& context_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_DIALOGS_RESET_CONTROLLER_H_
