// QtMainQueue: the MainQueue of the programs, on the Qt event loop of the
// thread that creates it (the main thread). Its clock is the steady clock.
// Jobs run from a single precise QTimer armed for the earliest job; each
// round runs the jobs that were due when it began and then lets the loop
// handle its other events. A post from another thread wakes the loop
// through an eventfd.
//
// Thread-safety: as MainQueue. Create and destroy it on the main thread,
// after the QCoreApplication exists; jobs still queued when it dies never run.
#ifndef ZANVO_PLATFORM_IMHOST_QT_MAIN_QUEUE_H_
#define ZANVO_PLATFORM_IMHOST_QT_MAIN_QUEUE_H_

#include <memory>

#include "platform/imhost/main_queue.h"

namespace zanvo {

class QtMainQueue : public MainQueue {
 public:
  QtMainQueue();
  ~QtMainQueue() override;

  TimePoint now() const override { return Clock::now(); }

 protected:
  void wake() override;

 private:
  class Driver;
  void arm();
  void runRound();

  std::unique_ptr<Driver> driver_;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_QT_MAIN_QUEUE_H_
