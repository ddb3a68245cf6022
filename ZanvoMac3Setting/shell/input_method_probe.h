// InputMethodProbe: whether the input method runs. It posts "ping" on the
// command channel and waits 3.0 s for "pong" on the reply channel; the first
// "pong" ends the wait, later ones change nothing. When the time passes
// first, `onTimeout` runs once.
//
// Thread-safety: main thread (the bus delivers there).
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_INPUT_METHOD_PROBE_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_INPUT_METHOD_PROBE_H_

#include <chrono>
#include <functional>
#include <memory>

#include "config/notification_sender.h"
#include "platform/command_bus.h"
#include "platform/imhost/main_queue.h"

namespace zanvo::setting {

class InputMethodProbe {
 public:
  static constexpr auto kTimeout = std::chrono::milliseconds(3000);

  InputMethodProbe(CommandBus& bus, NotificationSender& sender, MainQueue& queue, std::function<void()> onTimeout);
  ~InputMethodProbe();
  InputMethodProbe(const InputMethodProbe&) = delete;
  InputMethodProbe& operator=(const InputMethodProbe&) = delete;

  // Once: subscribes to the replies, posts "ping" and starts the timer.
  void start();
  // Started and neither answered nor timed out.
  bool isWaiting() const;
  bool answered() const;

 private:
  struct State {
    bool waiting = false;
    bool answered = false;
    JobHandle timer;
  };

  CommandBus& bus_;
  NotificationSender& sender_;
  MainQueue& queue_;
  std::function<void()> onTimeout_;
  // Shared with the bus's handler, which may outlive the probe.
  std::shared_ptr<State> state_ = std::make_shared<State>();
  bool started_ = false;
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_INPUT_METHOD_PROBE_H_
