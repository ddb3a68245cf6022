// HeldKeys: the keys typed while the input plan changes wait, and are then
// typed in the plan chosen. 五笔 chosen on new data first imports the
// shipped code table; keys typed meanwhile went to the old plan, or came out
// as letters when the switch caught them half-way.
//
// A switch that cannot be done at once takes a hold (hold()) and keeps it
// until the new plan is in force, or known to fail. While any hold lives,
// each key down that reaches a controller is kept here in order and answered
// as handled (its key up goes with it, ImServer). When the last hold ends
// the keys go down their controllers' key road in the order typed; a key the
// road does not take reaches the client as it was typed (down and up); the
// keys of a controller that lost the focus meanwhile go with its
// composition (ZanvoController::typeHeldKey). A
// key that comes while the held ones are typed waits behind them, and a hold
// taken meanwhile keeps the rest back again.
//
// Holds are values (shared_ptr<void>): dropping the last one releases the
// keys, on the thread that drops it. One that outlives the HeldKeys does
// nothing.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_CONTROLLER_HELD_KEYS_H_
#define ZANVO_ZANVOMAC3_CONTROLLER_HELD_KEYS_H_

#include <deque>
#include <memory>
#include <utility>

#include "platform/imhost/key_event.h"

namespace zanvo {

class ZanvoController;

class HeldKeys {
 public:
  using Hold = std::shared_ptr<void>;

  HeldKeys();
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

  // Keys wait from now until this hold and every other one are dropped.
  Hold hold();
  // Keys must wait: a hold lives, or held keys are still being typed.
  bool holding() const { return state_->holds > 0 || state_->releasing; }
  // Keeps a key down of `controller` for later.
  void add(std::weak_ptr<ZanvoController> controller, KeyEvent event);

 private:
  struct State {
    int holds = 0;
    bool releasing = false;
    std::deque<std::pair<std::weak_ptr<ZanvoController>, KeyEvent>> keys;
  };
  static void release(State& state);

  std::shared_ptr<State> state_;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CONTROLLER_HELD_KEYS_H_
