#include "ZanvoMac3Setting/dialogs/dialogs.h"

namespace zanvo::setting {

bool runConfirmAlert(Dialogs& dialogs, const QString& message, const QString& informativeText) {
  AlertSpec spec;
  spec.style = AlertStyle::warning;
  spec.message = message;
  spec.informative = informativeText;
  spec.buttons = {"确定", "取消"};
  return dialogs.runModal(spec).button == 0;
}

std::optional<QString> runTextInputAlert(Dialogs& dialogs, const QString& message, const QString& informativeText,
                                         bool withCancel, const QString& defaultText) {
  AlertSpec spec;
  spec.message = message;
  spec.informative = informativeText;
  spec.buttons = {"确定"};
  if (withCancel) spec.buttons << "取消";
  spec.hasTextField = true;
  spec.fieldText = defaultText;
  const AlertAnswer answer = dialogs.runModal(spec);
  if (answer.button != 0) return std::nullopt;
  return answer.text;
}

}  // namespace zanvo::setting
