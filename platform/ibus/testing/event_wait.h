// Waiting in tests for what other processes do: the Qt event loop (and with
// it GLib's main context) runs until a condition holds, woken by the events
// themselves; the limit only turns a hang into a failure.
#ifndef ZANVO_PLATFORM_IBUS_TESTING_EVENT_WAIT_H_
#define ZANVO_PLATFORM_IBUS_TESTING_EVENT_WAIT_H_

#include <functional>

namespace zanvo::ibus::testing {

inline constexpr int kWaitLimitMs = 60000;

// Runs the event loop until `done`; false when `limitMs` pass first.
bool runLoopUntil(const std::function<bool()>& done, int limitMs = kWaitLimitMs);

}  // namespace zanvo::ibus::testing

#endif  // ZANVO_PLATFORM_IBUS_TESTING_EVENT_WAIT_H_
