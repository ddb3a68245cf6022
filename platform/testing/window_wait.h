// Waiting in tests for a window to be shown or activated on the X server:
// Qt's own waits, under the shared limit of event_loop.h instead of Qt's
// 5 s (a loaded machine can take longer to map a window).
#ifndef ZANVO_PLATFORM_TESTING_WINDOW_WAIT_H_
#define ZANVO_PLATFORM_TESTING_WINDOW_WAIT_H_

#include <QTest>

#include "platform/testing/event_loop.h"

namespace zanvo::testing {

// `Window`: a QWidget or a QWindow.
template <typename Window>
bool waitForExposed(Window* window) {
  return QTest::qWaitForWindowExposed(window, kWaitLimitMs);
}

template <typename Window>
bool waitForActive(Window* window) {
  return QTest::qWaitForWindowActive(window, kWaitLimitMs);
}

}  // namespace zanvo::testing

#endif  // ZANVO_PLATFORM_TESTING_WINDOW_WAIT_H_
