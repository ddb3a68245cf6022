// DeskIndicators: the shell's Indicators on this desktop: the status item in
// the tray (StatusBarController, TrayStatusItem), the mode hint near the
// caret (ModeHint, HintWindow), the key click and the named sounds
// (KeySoundFeedbackGenerator and the resources "<name>.wav", through one
// SoundPlayer), the touch bar model (AppTouchBar, TouchBarCandidateController),
// and the permission and about windows.
//
// It also hears the input source monitor (through StatusBarController):
// that keeps ControllerState::inputSourceSelected.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_DESK_INDICATORS_H_
#define ZANVO_ZANVOMAC3_INDICATORS_DESK_INDICATORS_H_

#include <functional>
#include <memory>
#include <string>

#include <QPointer>

#include "ZanvoMac3/indicators/about_window.h"
#include "ZanvoMac3/indicators/access_window.h"
#include "ZanvoMac3/indicators/app_touch_bar.h"
#include "ZanvoMac3/indicators/hint_window.h"
#include "ZanvoMac3/indicators/key_sound_feedback.h"
#include "ZanvoMac3/indicators/mode_hint.h"
#include "ZanvoMac3/indicators/status_bar_controller.h"
#include "ZanvoMac3/indicators/touch_bar_candidates.h"
#include "ZanvoMac3/shell/indicators.h"
#include "platform/desk/sound_player.h"

namespace zanvo {
class ConfigManager;
class ImMenuProvider;
class InputSourceMonitor;
class NotificationCenter;
struct ControllerContext;
namespace candidates {
class TextMeasurer;
}
namespace desk {
class ScreenReader;
class Screens;
class Workspace;
}  // namespace desk
}  // namespace zanvo

namespace zanvo::indicators {

struct DeskIndicatorsServices {
  // Required; each must outlive the indicators.
  std::shared_ptr<ConfigManager> config;
  ControllerContext* context = nullptr;  // the state, the engine wrapper, the window
  InputSourceMonitor* inputSources = nullptr;
  const desk::Screens* screens = nullptr;
  const desk::ScreenReader* screenReader = nullptr;
  MainQueue* queue = nullptr;
  desk::SoundPlayer* player = nullptr;
  const candidates::TextMeasurer* measurer = nullptr;

  // Optional.
  NotificationCenter* notifications = nullptr;  // absent: the default center
  desk::Workspace* workspace = nullptr;
  shell::Updater* updater = nullptr;
  // The shell's trust check (AppDelegate::accessTrusted).
  std::function<bool()> accessTrusted;
  // The information file of the about window; empty: the resource "Info.plist".
  std::string infoFile;
  std::function<void(const std::string&)> console;
  // Absent: the tray's item.
  StatusBarController::ItemFactory makeStatusItem;
  // Absent: the Qt hint window.
  ModeHint::SurfaceFactory makeHintSurface;
  // The Qt hint window's picture to the window system before it maps
  // (HintWindow); absent: it maps and paints as Qt does.
  HintWindow::ShowPainted showPainted;
};

class DeskIndicators final : public shell::Indicators {
 public:
  static constexpr const char* kInputSourceId = "com.qerdo.inputmethod.ZanvoMac3";

  explicit DeskIndicators(DeskIndicatorsServices services);
  ~DeskIndicators() override;

  // The status item's menu (the input menu); null: none. Set before the
  // item is shown.
  void setMenu(ImMenuProvider* menu) { menu_ = menu; }

  // ---- shell::Indicators ----
  void showStatusItem() override;
  void removeStatusItem() override;
  void showTouchBarItem() override;
  void dismissTouchBar() override;
  void playSound(const std::string& name) override;
  void loadClickSound() override;
  void openAccessWindow() override;
  void showAbout() override;

  // ---- the controllers' seams ----
  void showHint(const std::string& text, const ImClient* client) override;
  void showMode(bool englishMode) override;
  void playClick() override;
  void playSystemSound(const std::string& name) override { playSound(name); }
  void beep() override;
  void setModeButtonTitle(const std::string& title) override;
  void setScriptButtonTitle(const std::string& title) override;
  void dismiss(const ZanvoController& controller) override;

  StatusBarController& statusBar() { return *statusBar_; }
  ModeHint& modeHint() { return modeHint_; }
  AppTouchBar& touchBar() { return touchBar_; }
  TouchBarCandidateController& strip() { return strip_; }
  KeySoundFeedbackGenerator& keySound() { return keySound_; }
  AboutController* aboutWindow() const { return about_; }
  AccessWindow* accessWindow() const { return access_; }

 private:
  DeskIndicatorsServices services_;
  ImMenuProvider* menu_ = nullptr;
  std::unique_ptr<StatusBarController> statusBar_;
  ModeHint modeHint_;
  KeySoundFeedbackGenerator keySound_;
  TouchBarCandidateController strip_;
  AppTouchBar touchBar_;
  QPointer<AboutController> about_;
  // The newest permission window.
  QPointer<AccessWindow> access_;
};

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_DESK_INDICATORS_H_
