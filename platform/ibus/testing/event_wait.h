// Waiting in tests for what other processes do: the Qt event loop (and with
// it GLib's main context) runs until a condition holds, woken by the events
// themselves; the limit only turns a hang into a failure.
#ifndef ZANVO_PLATFORM_IBUS_TESTING_EVENT_WAIT_H_
#define ZANVO_PLATFORM_IBUS_TESTING_EVENT_WAIT_H_

#include "platform/testing/event_loop.h"

namespace zanvo::ibus::testing {

using zanvo::testing::runLoopUntil;

}  // namespace zanvo::ibus::testing

#endif  // ZANVO_PLATFORM_IBUS_TESTING_EVENT_WAIT_H_
