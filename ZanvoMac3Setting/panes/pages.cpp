#include "ZanvoMac3Setting/panes/pages.h"

#include "ZanvoMac3Setting/backup/back_up_controller_view.h"
#include "ZanvoMac3Setting/panes/function_setting_view.h"
#include "ZanvoMac3Setting/panes/help_controller_view.h"
#include "ZanvoMac3Setting/panes/input_mode_view.h"
#include "ZanvoMac3Setting/panes/keys_controller_view.h"
#include "ZanvoMac3Setting/panes/sec_pri_controller_view.h"
#include "ZanvoMac3Setting/panes/ui_setting_view.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "ZanvoMac3Setting/shell/setting_ui.h"

namespace zanvo::setting {
namespace {

const QString kNotYet = QStringLiteral("此页面尚在建设中，将在后续版本中提供。");

SettingWindow::PaneFactory placeholder(const char* title) {
  return [title](SettingContext& context) -> SettingUI* {
    return new PlaceholderPane(context, QString::fromUtf8(title), kNotYet);
  };
}

}  // namespace

std::vector<SettingWindow::PaneFactory> defaultPages() {
  return {
      [](SettingContext& context) -> SettingUI* { return new UISettingView(context); },
      [](SettingContext& context) -> SettingUI* { return new FunctionSettingView(context); },
      [](SettingContext& context) -> SettingUI* { return new KeysControllerView(context); },
      [](SettingContext& context) -> SettingUI* { return new InputModeView(context); },
      placeholder("澜星云"),
      [](SettingContext& context) -> SettingUI* { return new SecPriControllerView(context); },
      [](SettingContext& context) -> SettingUI* { return new BackUpControllerView(context); },
      [](SettingContext& context) -> SettingUI* { return new HelpControllerView(context); },
  };
}

}  // namespace zanvo::setting
