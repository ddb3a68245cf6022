/*
 * Drives a MainQueue by hand: advanceTo sets the clock to the earliest due time, lets runPending
 * empty what is due, and repeats until nothing is left up to the target.
 */
#include "platform/imhost/manual_main_queue.h"

namespace zanvo {

ManualMainQueue::ManualMainQueue(TimePoint start) : now_(start) {}

size_t ManualMainQueue::runPending() {
  size_t ran = 0;
  for (;;) {
    const auto next = nextDue();
    if (!next || *next > now()) return ran;
    ran += runDue(now());
  }
}

size_t ManualMainQueue::advance(Duration by) { return advanceTo(now() + by); }

size_t ManualMainQueue::advanceTo(TimePoint when) {
  size_t ran = runPending();
  for (;;) {
    const auto next = nextDue();
    if (!next || *next > when) break;
    if (*next > now()) now_.store(*next);
    ran += runPending();
  }
  if (when > now()) now_.store(when);
  return ran;
}

size_t ManualMainQueue::waitForPosted(std::chrono::milliseconds timeout) {
  {
    MutexLock lock(wakeMu_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto due = [this] {
      const auto next = nextDue();
      return next && *next <= now();
    };
    // wake() takes wakeMu_ after the job is queued, so a post arriving between this check and the
    // wait can't be missed.
    while (!due() && woken_.waitUntil(wakeMu_, deadline)) {
    }
  }
  return runPending();
}

void ManualMainQueue::wake() {
  {
    MutexLock lock(wakeMu_);
    ++wakes_;
  }
  woken_.notifyAll();
}

}  // namespace zanvo
