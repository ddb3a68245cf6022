/*
 * Queues keys while any hold is alive and, when the last one ends, replays them in typing order to
 * their controllers; keys of a vanished controller are dropped.
 */
#include "ZanvoMac3/controller/held_keys.h"

#include "ZanvoMac3/controller/zanvo_controller.h"

namespace zanvo {

HeldKeys::HeldKeys() : state_(std::make_shared<State>()) {}

HeldKeys::Hold HeldKeys::hold() {
  ++state_->holds;
  std::weak_ptr<State> weak = state_;
  return Hold(nullptr, [weak](void*) {
    auto state = weak.lock();
    if (!state || --state->holds > 0) return;
    release(*state);
  });
}

void HeldKeys::add(std::weak_ptr<ZanvoController> controller, KeyEvent event) {
  state_->keys.emplace_back(std::move(controller), std::move(event));
}

void HeldKeys::release(State& state) {
  if (state.releasing) return;  // the outer release goes on with the rest
  state.releasing = true;
  // A replayed key may take a new hold; the count is checked before each key, so the rest wait for
  // that hold's end.
  while (state.holds == 0 && !state.keys.empty()) {
    auto [weak, event] = std::move(state.keys.front());
    state.keys.pop_front();
    if (auto controller = weak.lock()) controller->typeHeldKey(event);
  }
  state.releasing = false;
}

}  // namespace zanvo
