#include "ZanvoMac3/indicators/status_bar_controller.h"

#include <utility>

#include "ZanvoMac3/controller/controller_context.h"
#include "ZanvoMac3/controller/zanvo_controller.h"
#include "config/base_config_manager.h"

namespace zanvo::indicators {

StatusBarController::StatusBarController(const BaseConfigManager& config, ControllerState& state,
                                         InputSourceMonitor& sources, NotificationCenter& center,
                                         std::string ourSource, ItemFactory makeItem)
    : config_(config),
      state_(state),
      sources_(sources),
      ourSource_(std::move(ourSource)),
      makeItem_(std::move(makeItem)) {
  observer_ = center.addObserver(InputSourceMonitor::kSelectedSourceChanged,
                                 [this](const Notification&) { refreshForSelectedInputSources(); });
}

StatusBarController::~StatusBarController() = default;

void StatusBarController::showStatusItem() {
  if (statusItem_ || !config_.statusBarHint()) return;
  statusItem_ = makeItem_ ? makeItem_(*this, currentTitle()) : nullptr;
}

void StatusBarController::removeStatusItem() { statusItem_.reset(); }

void StatusBarController::updateEnMode(bool isEnglish) {
  cachedEnMode_ = isEnglish;
  if (statusItem_) statusItem_->setTitle(currentTitle());
}

void StatusBarController::refreshForSelectedInputSources() {
  if (sources_.isSelected(ourSource_)) {
    state_.inputSourceSelected = true;
    showStatusItem();
    return;
  }
  state_.inputSourceSelected = false;
  removeStatusItem();
}

void StatusBarController::changeEnChMode() {
  if (std::shared_ptr<ZanvoController> active = state_.activeController.lock()) active->toggleEnglishMode();
}

std::optional<std::string> StatusBarController::title() const {
  if (!statusItem_) return std::nullopt;
  return currentTitle();
}

}  // namespace zanvo::indicators
