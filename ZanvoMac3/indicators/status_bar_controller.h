// StatusBarController: the status item, an "En"/"中" button in the desktop's
// tray: a click toggles the English mode of the active controller; its menu
// is the input menu. It exists while the statusBarHint setting allows it and
// while this input method is among the selected input sources.
//
// The same code keeps ControllerState::inputSourceSelected, which the
// modifier tap consults: each kSelectedSourceChanged of the input source
// monitor runs refreshForSelectedInputSources(): our identifier among the
// selected sources sets the flag and shows the item (when the setting
// allows); otherwise the flag is cleared and the item removed. The title
// follows cachedEnMode (updateEnMode) also while no item exists, so that a
// new item shows the last mode.
//
// The item itself comes from a factory (the tray: TrayStatusItem; tests
// record). Front ends without a tray (IBus under GNOME) show title() as a
// property of their own.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_STATUS_BAR_CONTROLLER_H_
#define ZANVO_ZANVOMAC3_INDICATORS_STATUS_BAR_CONTROLLER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/imhost/input_source_monitor.h"
#include "platform/imhost/notification_center.h"

namespace zanvo {
class BaseConfigManager;
struct ControllerState;
}  // namespace zanvo

namespace zanvo::indicators {

// One item in the desktop's tray.
class StatusItem {
 public:
  virtual ~StatusItem() = default;
  virtual void setTitle(const std::string& title) = 0;
};

class StatusBarController {
 public:
  // Makes the item with its first title; its clicks call changeEnChMode().
  using ItemFactory = std::function<std::unique_ptr<StatusItem>(StatusBarController&, const std::string& title)>;

  // Every reference must outlive the controller. `ourSource`: this input
  // method's identifier among the input sources.
  StatusBarController(const BaseConfigManager& config, ControllerState& state, InputSourceMonitor& sources,
                      NotificationCenter& center, std::string ourSource, ItemFactory makeItem);
  ~StatusBarController();
  StatusBarController(const StatusBarController&) = delete;
  StatusBarController& operator=(const StatusBarController&) = delete;

  // Makes the item unless it exists or statusBarHint is off.
  void showStatusItem();
  // Removes and forgets the item, if any.
  void removeStatusItem();
  void updateEnMode(bool isEnglish);
  void refreshForSelectedInputSources();
  // The item's click: the active controller toggles its English mode.
  void changeEnChMode();

  bool cachedEnMode() const { return cachedEnMode_; }
  StatusItem* statusItem() const { return statusItem_.get(); }
  // The item's title, "En" or "中"; none while there is no item.
  std::optional<std::string> title() const;

 private:
  std::string currentTitle() const { return cachedEnMode_ ? "En" : "中"; }

  const BaseConfigManager& config_;
  ControllerState& state_;
  InputSourceMonitor& sources_;
  std::string ourSource_;
  ItemFactory makeItem_;
  bool cachedEnMode_ = false;
  std::unique_ptr<StatusItem> statusItem_;
  ObserverToken observer_;
};

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_STATUS_BAR_CONTROLLER_H_
