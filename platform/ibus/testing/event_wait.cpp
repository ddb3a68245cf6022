/*
 * Runs the Qt event loop until a condition holds or a time limit passes.
 */
#include "platform/ibus/testing/event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace zanvo::ibus::testing {

bool runLoopUntil(const std::function<bool()>& done, int limitMs) {
  QDeadlineTimer deadline(limitMs);
  QTimer wake;  // lets the loop look at the deadline
  wake.start(200);
  while (!done()) {
    // Looked at only between waits, so expiry may be noticed about 200 ms late.
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace zanvo::ibus::testing
