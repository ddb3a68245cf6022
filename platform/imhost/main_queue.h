// MainQueue: the main thread's queue of jobs and its clock. Controllers,
// windows and the settings program schedule their later work here and read
// the time only from now(), so that tests run them on a manual clock
// (ManualMainQueue) while the programs run them on the Qt event loop
// (QtMainQueue).
//
// Order. Jobs run on the main thread, one at a time, in the order of their
// due times; jobs due at the same time run in the order they were posted. A
// job never runs inside the call that posts it.
//
// Cancellation. postAfter gives a JobHandle; cancel() on the main thread
// guarantees the job will not start (from another thread it may be running
// at that moment). Dropping a handle does not cancel. A RepeatingTimer runs
// its job every interval until invalidated; destroying the timer object
// invalidates it, so an owner's timer never outlives the owner. A timer that
// falls behind skips the runs it missed.
//
// The process's queue is installed once by the program (or a test) with
// setMainQueue or ScopedMainQueue; mainQueue() gives it.
//
// Thread-safety: post, postAfter, postAt, repeat, now() and the handles'
// cancel() and invalidate() may be called from any thread. The jobs run on
// the main thread.
#ifndef ZANVO_PLATFORM_IMHOST_MAIN_QUEUE_H_
#define ZANVO_PLATFORM_IMHOST_MAIN_QUEUE_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "base/mutex.h"

namespace zanvo {

class MainQueue;

// A posted job, to cancel it. Copyable; a default one refers to no job.
class JobHandle {
 public:
  JobHandle() = default;

  void cancel();
  bool isCancelled() const;
  // Neither run (nor running) yet nor cancelled.
  bool isPending() const;

 private:
  friend class MainQueue;
  struct State {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> started{false};
  };
  explicit JobHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// A repeating job. Move-only; invalidated when destroyed.
class RepeatingTimer {
 public:
  RepeatingTimer() = default;
  ~RepeatingTimer();
  RepeatingTimer(RepeatingTimer&& other) noexcept = default;
  RepeatingTimer& operator=(RepeatingTimer&& other) noexcept;
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  // Stops the timer; a run under way finishes. Safe inside its own job.
  void invalidate();
  bool isValid() const;

 private:
  friend class MainQueue;
  struct State;
  explicit RepeatingTimer(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

class MainQueue {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = Clock::duration;
  using Job = std::function<void()>;

  virtual ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // The queue's clock: steady time on the Qt loop, the manual time in tests.
  virtual TimePoint now() const = 0;

  // Runs `job` on the main thread as soon as it gets there.
  JobHandle post(Job job);
  // Runs `job` once `delay` has passed (a negative delay counts as none).
  JobHandle postAfter(Duration delay, Job job);
  JobHandle postAt(TimePoint when, Job job);
  // Runs `job` every `interval` (at least 1 ms), first one interval from now.
  RepeatingTimer repeat(Duration interval, Job job);

  // Jobs waiting, cancelled ones included until their time comes.
  size_t queuedCount() const;

 protected:
  MainQueue() = default;

  // Called, on any thread, when a job became the earliest one; the queue
  // arranges to call runDue by then.
  virtual void wake() = 0;
  // The due time of the earliest job.
  std::optional<TimePoint> nextDue() const;
  // Runs, in order, the jobs due at `now` that were posted before this call;
  // returns how many ran (cancelled ones not counted).
  size_t runDue(TimePoint now);

 private:
  struct Entry {
    TimePoint due;
    uint64_t seq;
    mutable Job job;
    std::shared_ptr<JobHandle::State> state;
    bool operator<(const Entry& other) const {
      return due != other.due ? due < other.due : seq < other.seq;
    }
  };
  void scheduleTimer(const std::shared_ptr<RepeatingTimer::State>& timer, TimePoint due);

  mutable Mutex mu_;
  std::set<Entry> entries_ GUARDED_BY(mu_);
  uint64_t nextSeq_ GUARDED_BY(mu_) = 0;
};

// The process's queue. Throws std::logic_error when none is installed.
MainQueue& mainQueue();
// Installs `queue` (null uninstalls); the caller keeps it alive while
// installed. Install before other threads post.
void setMainQueue(MainQueue* queue);

// Installs a queue for one scope and restores the previous one.
class ScopedMainQueue {
 public:
  explicit ScopedMainQueue(MainQueue& queue);
  ~ScopedMainQueue();
  ScopedMainQueue(const ScopedMainQueue&) = delete;
  ScopedMainQueue& operator=(const ScopedMainQueue&) = delete;

 private:
  MainQueue* previous_;
};

}  // namespace zanvo

#endif  // ZANVO_PLATFORM_IMHOST_MAIN_QUEUE_H_
