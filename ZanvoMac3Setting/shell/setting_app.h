// SettingApp: the settings program's start-up and its life (AppDelegate):
//   - at launch, the dark flag from the configuration and the desktop, the
//     program's palette from the desktop (Theme::applyPalette), the window
//     (first pane, then the input-method probe);
//   - URLs (from the command line or handed over by a later start): the
//     first of each delivery is routed 0.5 s later, the others dropped;
//   - a change of the desktop's appearance (SettingContext::appearance):
//     1.0 s later the dark flag and the palette are refreshed and
//     "ThemeChanged" posted (each change its own refresh).
// The wheel scrolls; it changes a value only in the control that has the
// focus (WheelGuard). Closing the window ends the program. A settings file that cannot be
// saved is reported over the window (SaveFailureNotice). A change the input
// method saved itself shows in the panes (ConfigSavedWatch).
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_SETTING_APP_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_SETTING_APP_H_

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "ZanvoMac3/candidates/dark_mode.h"
#include "ZanvoMac3Setting/shell/config_saved_watch.h"
#include "ZanvoMac3Setting/shell/save_failure_notice.h"
#include "ZanvoMac3Setting/shell/setting_window.h"
#include "ZanvoMac3Setting/shell/url_scheme_processor.h"
#include "ZanvoMac3Setting/shell/wheel_guard.h"

namespace zanvo::setting {

class SettingApp : public QObject {
  Q_OBJECT

 public:
  static constexpr auto kRouteDelay = std::chrono::milliseconds(500);
  static constexpr auto kThemeDelay = std::chrono::milliseconds(1000);

  SettingApp(SettingContext& context, CommandBus& bus, std::vector<SettingWindow::PaneFactory> pages,
             std::function<void()> quit);
  ~SettingApp() override;

  // Makes and shows the window, then routes the first of `urls`.
  void launch(const QStringList& urls);
  // Routes the first URL 0.5 s later and brings the window forward.
  void openUrls(const QStringList& urls);

  SettingWindow* window() const { return window_; }
  // The window that takes URLs: the settings window while it is shown.
  SettingWindow* keyWindow() const;
  URLSchemeProcessor& router() { return router_; }

 private:
  void refreshIsDark();

  SettingContext& context_;
  CommandBus& bus_;
  std::vector<SettingWindow::PaneFactory> pages_;
  std::function<void()> quit_;
  QPointer<SettingWindow> window_;
  URLSchemeProcessor router_;
  candidates::AppearanceFollower follower_;
  SaveFailureNotice saveFailures_;
  ConfigSavedWatch configSaved_;
  WheelGuard wheelGuard_;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_SETTING_APP_H_
