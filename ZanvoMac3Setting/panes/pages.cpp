#include "ZanvoMac3Setting/panes/pages.h"

#include "ZanvoMac3Setting/backup/back_up_controller_view.h"
#include "ZanvoMac3Setting/panes/extra_codes_controller.h"
#include "ZanvoMac3Setting/panes/function_setting_view.h"
#include "ZanvoMac3Setting/panes/help_controller_view.h"
#include "ZanvoMac3Setting/panes/input_mode_view.h"
#include "ZanvoMac3Setting/shell/setting_context.h"
#include "ZanvoMac3Setting/shell/setting_ui.h"

namespace zanvo::setting {
namespace {

const QString kNotYet = QStringLiteral("此页面尚在建设中，将在后续版本中提供。");

// The keys pane until it is built: its extra-characters box.
class KeysPlaceholderPane : public PlaceholderPane {
 public:
  explicit KeysPlaceholderPane(SettingContext& context)
      : PlaceholderPane(context, QStringLiteral("按键与无障碍"), kNotYet) {
    addBox(new ExtraCodesController(context.config, this));
  }
};

SettingWindow::PaneFactory placeholder(const char* title) {
  return [title](SettingContext& context) -> SettingUI* {
    return new PlaceholderPane(context, QString::fromUtf8(title), kNotYet);
  };
}

}  // namespace

std::vector<SettingWindow::PaneFactory> defaultPages() {
  return {
      placeholder("界面设定"),
      [](SettingContext& context) -> SettingUI* { return new FunctionSettingView(context); },
      [](SettingContext& context) -> SettingUI* { return new KeysPlaceholderPane(context); },
      [](SettingContext& context) -> SettingUI* { return new InputModeView(context); },
      placeholder("澜星云"),
      placeholder("安全与隐私"),
      [](SettingContext& context) -> SettingUI* { return new BackUpControllerView(context); },
      [](SettingContext& context) -> SettingUI* { return new HelpControllerView(context); },
  };
}

}  // namespace zanvo::setting
