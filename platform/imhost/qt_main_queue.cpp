#include "platform/imhost/qt_main_queue.h"

#include <algorithm>
#include <chrono>

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace zanvo {

class QtMainQueue::Driver {
 public:
  QObject context;
  QTimer timer;
};

QtMainQueue::QtMainQueue() : driver_(std::make_unique<Driver>()) {
  driver_->timer.setSingleShot(true);
  driver_->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&driver_->timer, &QTimer::timeout, &driver_->context, [this] { runRound(); });
}

QtMainQueue::~QtMainQueue() {
  driver_->timer.stop();
  // Disconnects queued wake-ups still on their way.
  driver_.reset();
}

void QtMainQueue::wake() {
  if (QThread::currentThread() == driver_->context.thread()) {
    arm();
    return;
  }
  QMetaObject::invokeMethod(&driver_->context, [this] { arm(); }, Qt::QueuedConnection);
}

void QtMainQueue::arm() {
  const auto next = nextDue();
  if (!next) {
    driver_->timer.stop();
    return;
  }
  const auto wait = *next - now();
  // Whole milliseconds, rounded up: a round that comes early runs nothing.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  driver_->timer.start(static_cast<int>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000)));
}

void QtMainQueue::runRound() {
  runDue(now());
  arm();
}

}  // namespace zanvo
