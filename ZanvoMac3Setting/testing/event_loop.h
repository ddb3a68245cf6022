// Waiting in tests for what other processes and threads do: the shared wait
// of platform/testing/event_loop.h.
#ifndef ZANVO_ZANVOMAC3SETTING_TESTING_EVENT_LOOP_H_
#define ZANVO_ZANVOMAC3SETTING_TESTING_EVENT_LOOP_H_

#include "platform/testing/event_loop.h"

namespace zanvo::setting::testing {

using zanvo::testing::runLoopUntil;

}  // namespace zanvo::setting::testing

#endif  // ZANVO_ZANVOMAC3SETTING_TESTING_EVENT_LOOP_H_
