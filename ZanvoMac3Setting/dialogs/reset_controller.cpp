/*
 * Builds a sheet with a warning and three buttons, and ties each click to one outcome. The two
 * reset buttons post their command through the context's config and then accept the dialog; 取消
 * rejects it and posts nothing.
 */
#include "ZanvoMac3Setting/dialogs/reset_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ZanvoMac3Setting/shell/setting_context.h"

namespace zanvo::setting {

// The context is kept by reference and must outlive the sheet.
ResetController::ResetController(SettingContext& context, QWidget* parent) : QDialog(parent), context_(context) {
  setWindowTitle(QStringLiteral("重置"));
  auto* layout = new QVBoxLayout(this);
  auto* note =
      new QLabel(QStringLiteral("重置后，引导按钮恢复为默认列表，或自定义短语被全部删除。此操作无法撤销。"), this);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* buttons = new QHBoxLayout;
  auto* boot = new QPushButton(QStringLiteral("重置引导按钮"), this);
  auto* custom = new QPushButton(QStringLiteral("重置自定义短语"), this);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  buttons->addWidget(boot);
  buttons->addWidget(custom);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Nothing here can be undone: Return and the first focus go to 取消.
  for (QPushButton* button : {boot, custom}) button->setAutoDefault(false);
  // Push buttons in a dialog are auto-default unless told otherwise, and would take over Return
  // when focused. With that turned off for both resets, 取消 stays the default.
  cancel->setDefault(true);
  cancel->setFocus();
  connect(boot, &QPushButton::clicked, this, &ResetController::resetBootButton);
  connect(custom, &QPushButton::clicked, this, &ResetController::resetCustom);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ResetController::resetBootButton() {
  // Accepted means that the reset was asked for; the sheet does not wait for it to be carried out.
  context_.config.sender().post(SettingsCommand::resetBootButtons);
  accept();
}

void ResetController::resetCustom() {
  context_.config.sender().post(SettingsCommand::resetCustom);
  accept();
}

}  // namespace zanvo::setting
