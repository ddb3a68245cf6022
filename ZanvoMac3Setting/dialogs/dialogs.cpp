#include "ZanvoMac3Setting/dialogs/dialogs.h"

namespace zanvo::setting {

void beginNotice(Dialogs& dialogs, QWidget* parent, const QString& message, const QString& informative,
                 AlertStyle style, const QString& topic) {
  AlertSpec alert;
  alert.style = style;
  alert.topic = topic;
  alert.message = message;
  alert.informative = informative;
  alert.buttons = {"好"};
  dialogs.beginSheet(parent, alert, {});
}

bool runConfirmAlert(Dialogs& dialogs, const QString& message, const QString& informativeText) {
  AlertSpec alert;
  alert.style = AlertStyle::warning;
  alert.message = message;
  alert.informative = informativeText;
  alert.buttons = {"确定", "取消"};
  alert.defaultButton = 1;  // it asks before deleting or overwriting
  return dialogs.runModal(alert).button == 0;
}

std::optional<QString> runTextInputAlert(Dialogs& dialogs, const QString& message, const QString& informativeText,
                                         bool withCancel, const QString& defaultText) {
  AlertSpec alert;
  alert.message = message;
  alert.informative = informativeText;
  alert.buttons = {"确定"};
  if (withCancel) alert.buttons << "取消";
  alert.hasTextField = true;
  alert.fieldText = defaultText;
  const AlertAnswer answer = dialogs.runModal(alert);
  if (answer.button != 0) return std::nullopt;
  return answer.text;
}

}  // namespace zanvo::setting
