#include "ZanvoMac3Setting/panes/pages.h"

#include "ZanvoMac3Setting/backup/back_up_controller_view.h"
#include "ZanvoMac3Setting/exchange/zv_cloud_controller_view.h"
#include "ZanvoMac3Setting/panes/function_setting_view.h"
#include "ZanvoMac3Setting/panes/help_controller_view.h"
#include "ZanvoMac3Setting/panes/input_mode_view.h"
#include "ZanvoMac3Setting/panes/keys_controller_view.h"
#include "ZanvoMac3Setting/panes/sec_pri_controller_view.h"
#include "ZanvoMac3Setting/panes/ui_setting_view.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "ZanvoMac3Setting/shell/setting_ui.h"

namespace zanvo::setting {

std::vector<SettingWindow::PaneFactory> defaultPages() {
  return {
      [](SettingContext& context) -> SettingUI* { return new UISettingView(context); },
      [](SettingContext& context) -> SettingUI* { return new FunctionSettingView(context); },
      [](SettingContext& context) -> SettingUI* { return new KeysControllerView(context); },
      [](SettingContext& context) -> SettingUI* { return new InputModeView(context); },
      [](SettingContext& context) -> SettingUI* { return new ZvCloudControllerView(context); },
      [](SettingContext& context) -> SettingUI* { return new SecPriControllerView(context); },
      [](SettingContext& context) -> SettingUI* { return new BackUpControllerView(context); },
      [](SettingContext& context) -> SettingUI* { return new HelpControllerView(context); },
  };
}

}  // namespace zanvo::setting
