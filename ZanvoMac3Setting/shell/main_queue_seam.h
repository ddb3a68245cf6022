// The settings program's delayed steps (routing a URL 0.5 s later, the 3.0 s
// probe, the theme refresh, the ends of animations) go through this queue,
// so that tests run them on a manual clock.
//
// This is a stand-in with the names and behaviour of the host layer's
// MainQueue (post, postAfter, JobHandle::cancel; ManualMainQueue::advance and
// runPending) until that layer is part of the build; then it gives way to it.
//
// Order: jobs run on the main thread one at a time, by due time, and in
// posting order at equal times; never inside the call that posts them.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_SHELL_MAIN_QUEUE_SEAM_H_
#define ZANVO_ZANVOMAC3SETTING_SHELL_MAIN_QUEUE_SEAM_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

class QObject;

namespace zanvo::setting {

class JobHandle {
 public:
  JobHandle() = default;
  void cancel() {
    if (state_) state_->cancelled = true;
  }
  bool isPending() const { return state_ && !state_->cancelled && !state_->started; }

 private:
  friend class MainQueue;
  struct State {
    bool cancelled = false;
    bool started = false;
  };
  explicit JobHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

class MainQueue {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = Clock::duration;
  using Job = std::function<void()>;

  virtual ~MainQueue() = default;
  virtual TimePoint now() const = 0;

  JobHandle post(Job job) { return postAfter(Duration::zero(), std::move(job)); }
  JobHandle postAfter(Duration delay, Job job);

  size_t queuedCount() const { return entries_.size(); }

 protected:
  // Called when a job was queued; the queue arranges to call runDue by its time.
  virtual void wake(TimePoint due) = 0;
  // Runs, in order, the jobs due at `now`; returns how many ran.
  size_t runDue(TimePoint now);
  bool nextDue(TimePoint* due) const;

 private:
  struct Entry {
    Job job;
    std::shared_ptr<JobHandle::State> state;
  };
  std::multimap<std::pair<TimePoint, uint64_t>, Entry> entries_;
  uint64_t nextSeq_ = 0;
};

// On the Qt event loop of the thread that made it.
class QtMainQueue final : public MainQueue {
 public:
  QtMainQueue();
  ~QtMainQueue() override;
  TimePoint now() const override { return Clock::now(); }

 protected:
  void wake(TimePoint due) override;

 private:
  QObject* context_;
};

// A clock that moves only when the test moves it.
class ManualMainQueue final : public MainQueue {
 public:
  TimePoint now() const override { return now_; }
  // Runs the jobs due now, those they post for now included.
  size_t runPending();
  // Moves the clock forward, running each job at its due time.
  size_t advance(Duration by);

 protected:
  void wake(TimePoint) override {}

 private:
  TimePoint now_ = TimePoint(std::chrono::hours(1));
};

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_SHELL_MAIN_QUEUE_SEAM_H_
