// Waiting in tests for what other processes and threads do: the Qt event loop
// runs until a condition holds, woken by the events themselves.
#ifndef ZANVO_PLATFORM_TESTING_EVENT_LOOP_H_
#define ZANVO_PLATFORM_TESTING_EVENT_LOOP_H_

#include <functional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include "engine/testing/wait_limit.h"

namespace zanvo::testing {

// Runs the event loop until `done`; false when `limitMs` pass first.
inline bool runLoopUntil(const std::function<bool()>& done, int limitMs = kWaitLimitMs) {
  QDeadlineTimer deadline(limitMs);
  QTimer wake;  // lets the loop look at the deadline
  wake.start(100);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace zanvo::testing

#endif  // ZANVO_PLATFORM_TESTING_EVENT_LOOP_H_
