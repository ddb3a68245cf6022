/*
 * Sends one ping and lets either the reply handler or the timer end the wait. Both hold the shared
 * state weakly and check its waiting flag, so whichever comes second does nothing.
 */
#include "ZanvoMac3Setting/shell/input_method_probe.h"

#include "config/settings_command.h"

namespace zanvo::setting {

InputMethodProbe::InputMethodProbe(CommandBus& bus, NotificationSender& sender, MainQueue& queue,
                                   std::function<void()> onTimeout)
    : bus_(bus), sender_(sender), queue_(queue), onTimeout_(std::move(onTimeout)) {}

InputMethodProbe::~InputMethodProbe() {
  state_->waiting = false;
  state_->timer.cancel();
}

void InputMethodProbe::start() {
  if (started_) return;
  started_ = true;
  std::weak_ptr<State> weak = state_;
  bus_.subscribe(std::string(kSettingsReplyChannel), [weak](const BusMessage& message) {
    auto state = weak.lock();
    if (!state || !state->waiting || message.object != "pong") return;
    state->waiting = false;
    state->answered = true;
    state->timer.cancel();
  });
  // Set before the post, so that a pong delivered while post runs is still counted.
  state_->waiting = true;
  sender_.post(SettingsCommand::ping);
  // Capturing this is sound only because the destructor clears waiting and the weak state is
  // checked before onTimeout_ is touched.
  state_->timer = queue_.postAfter(kTimeout, [this, weak] {
    auto state = weak.lock();
    if (!state || !state->waiting) return;
    state->waiting = false;
    if (onTimeout_) onTimeout_();
  });
}

bool InputMethodProbe::isWaiting() const { return state_->waiting; }

bool InputMethodProbe::answered() const { return state_->answered; }

}  // namespace zanvo::setting
