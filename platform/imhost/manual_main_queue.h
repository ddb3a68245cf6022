// ManualMainQueue: a MainQueue whose clock moves only when the test moves it.
// The test's thread is the main thread: jobs run inside runPending, advance
// and waitForPosted, never on their own.
//
//   queue.postAfter(10ms, job);
//   queue.advance(5ms);   // nothing
//   queue.advance(5ms);   // job runs, now() is 10 ms later
//
// advance steps the clock to each job's due time in turn, so a job sees
// now() equal to its due time and a repeating timer runs once per interval.
//
// Thread-safety: as MainQueue; runPending, advance, advanceTo and
// waitForPosted only on the test's thread.
#ifndef ZANVO_PLATFORM_IMHOST_MANUAL_MAIN_QUEUE_H_
#define ZANVO_PLATFORM_IMHOST_MANUAL_MAIN_QUEUE_H_

#include <atomic>
#include <chrono>

#include "platform/imhost/main_queue.h"

namespace zanvo {

class ManualMainQueue : public MainQueue {
 public:
  // The clock starts at `start` (an arbitrary fixed point by default).
  explicit ManualMainQueue(TimePoint start = TimePoint(std::chrono::hours(1)));

  TimePoint now() const override { return now_.load(); }

  // Runs every job due now, also those they post for now; returns how many.
  size_t runPending();
  // Moves the clock forward, running each job at its time; returns how many.
  size_t advance(Duration by);
  size_t advanceTo(TimePoint when);
  // For jobs that other threads post: waits (for real, at most `timeout`)
  // until a job is due now, then runs the pending ones. Returns how many ran.
  size_t waitForPosted(std::chrono::milliseconds timeout);

 protected:
  void wake() override;

 private:
  std::atomic<TimePoint> now_;
  Mutex wakeMu_;
  CondVar woken_;
  uint64_t wakes_ GUARDED_BY(wakeMu_) = 0;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_MANUAL_MAIN_QUEUE_H_
