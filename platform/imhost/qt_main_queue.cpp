#include "platform/imhost/qt_main_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

namespace zanvo {

// Other threads wake the loop through an eventfd, not a call posted to it:
// nothing allocated on their side is then freed on the main thread behind
// Qt's locks, which ThreadSanitizer cannot see (it reported such hand-offs as
// races at random), and wake-ups before the loop looks coalesce into one.
class QtMainQueue::Driver {
 public:
  Driver() : wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Driver() {
    wakeNotifier.reset();
    if (wakeFd >= 0) ::close(wakeFd);
  }

  QObject context;
  QTimer timer;
  const int wakeFd;  // -1 when no descriptor was left: posted calls wake it then
  std::unique_ptr<QSocketNotifier> wakeNotifier;
};

QtMainQueue::QtMainQueue() : driver_(std::make_unique<Driver>()) {
  driver_->timer.setSingleShot(true);
  driver_->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&driver_->timer, &QTimer::timeout, &driver_->context, [this] { runRound(); });
  if (driver_->wakeFd >= 0) {
    driver_->wakeNotifier = std::make_unique<QSocketNotifier>(driver_->wakeFd, QSocketNotifier::Read);
    QObject::connect(driver_->wakeNotifier.get(), &QSocketNotifier::activated, &driver_->context, [this] {
      uint64_t count;
      while (::read(driver_->wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
      }
      arm();
    });
  }
}

QtMainQueue::~QtMainQueue() {
  driver_->timer.stop();
  // Disconnects wake-ups still on their way.
  driver_.reset();
}

void QtMainQueue::wake() {
  if (QThread::currentThread() == driver_->context.thread()) {
    arm();
    return;
  }
  if (driver_->wakeFd >= 0) {
    const uint64_t one = 1;
    // Fails only when the count is full, and then the loop is woken already.
    while (::write(driver_->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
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
