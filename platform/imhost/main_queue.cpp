/*
 * Keeps posted jobs in a set ordered by due time, then posting number, and hands them to the main
 * thread through runDue. Every post ends in postAt, which calls wake when the new job is the
 * earliest. A repeating timer is a chain of single jobs, each run posting the next through
 * scheduleTimer. A job and its handles share one state object with atomic flags.
 */
#include "platform/imhost/main_queue.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace zanvo {

// ---- JobHandle ----

void JobHandle::cancel() {
  if (state_) state_->cancelled.store(true);
}

bool JobHandle::isCancelled() const { return state_ && state_->cancelled.load(); }

bool JobHandle::isPending() const {
  return state_ && !state_->cancelled.load() && !state_->started.load();
}

// ---- RepeatingTimer ----

struct RepeatingTimer::State {
  MainQueue* queue;
  MainQueue::Duration interval;
  MainQueue::Job job;
  std::atomic<bool> valid{true};
  Mutex mu;
  JobHandle next GUARDED_BY(mu);
};

RepeatingTimer::~RepeatingTimer() { invalidate(); }

RepeatingTimer& RepeatingTimer::operator=(RepeatingTimer&& other) noexcept {
  if (this != &other) {
    // The queued job holds its own reference to the old state, so replacing state_ alone would
    // leave the old timer running.
    invalidate();
    state_ = std::move(other.state_);
  }
  return *this;
}

void RepeatingTimer::invalidate() {
  if (!state_) return;
  // Clearing valid before taking the lock leaves no gap: scheduleTimer either sees it and posts
  // nothing, or has already stored next, which is then cancelled.
  state_->valid.store(false);
  MutexLock lock(state_->mu);
  state_->next.cancel();
}

bool RepeatingTimer::isValid() const { return state_ && state_->valid.load(); }

// ---- MainQueue ----

MainQueue::~MainQueue() = default;

JobHandle MainQueue::post(Job job) { return postAt(now(), std::move(job)); }

JobHandle MainQueue::postAfter(Duration delay, Job job) {
  if (delay < Duration::zero()) delay = Duration::zero();
  return postAt(now() + delay, std::move(job));
}

JobHandle MainQueue::postAt(TimePoint when, Job job) {
  auto state = std::make_shared<JobHandle::State>();
  bool earliest;
  {
    MutexLock lock(mu_);
    auto it = entries_.insert(Entry{when, nextSeq_++, std::move(job), state}).first;
    earliest = it == entries_.begin();
  }
  // Called after mu_ is released, since wake may take a lock under which another thread calls
  // nextDue, as in ManualMainQueue.
  if (earliest) wake();
  return JobHandle(std::move(state));
}

RepeatingTimer MainQueue::repeat(Duration interval, Job job) {
  auto state = std::make_shared<RepeatingTimer::State>();
  state->queue = this;
  state->interval = std::max<Duration>(interval, std::chrono::milliseconds(1));
  state->job = std::move(job);
  scheduleTimer(state, now() + state->interval);
  return RepeatingTimer(state);
}

void MainQueue::scheduleTimer(const std::shared_ptr<RepeatingTimer::State>& timer, TimePoint due) {
  MutexLock lock(timer->mu);
  if (!timer->valid.load()) return;
  timer->next = postAt(due, [this, timer, due] {
    if (!timer->valid.load()) return;
    timer->job();
    // Skip the runs a late queue missed.
    TimePoint next = due + timer->interval;
    const TimePoint current = now();
    // With a 100 ms interval, a run due at 0 that ends at 350 has next = 100 and adds (250 / 100 +
    // 1) * 100, giving 400.
    if (next <= current) next += ((current - next) / timer->interval + 1) * timer->interval;
    scheduleTimer(timer, next);
  });
}

size_t MainQueue::queuedCount() const {
  MutexLock lock(mu_);
  return entries_.size();
}

std::optional<MainQueue::TimePoint> MainQueue::nextDue() const {
  MutexLock lock(mu_);
  if (entries_.empty()) return std::nullopt;
  return entries_.begin()->due;
}

size_t MainQueue::runDue(TimePoint now) {
  uint64_t limit;
  {
    MutexLock lock(mu_);
    // Jobs posted from here on get a number at or above limit, so a job that keeps posting for now
    // can't hold the caller in this loop.
    limit = nextSeq_;
  }
  size_t ran = 0;
  for (;;) {
    Job job;
    std::shared_ptr<JobHandle::State> state;
    {
      MutexLock lock(mu_);
      auto it = entries_.begin();
      if (it == entries_.end() || it->due > now || it->seq >= limit) break;
      job = std::move(it->job);
      state = it->state;
      entries_.erase(it);
    }
    if (state->cancelled.load()) continue;
    state->started.store(true);
    job();
    ++ran;
  }
  return ran;
}

// ---- The process's queue ----

namespace {
std::atomic<MainQueue*> installed{nullptr};
}  // namespace

MainQueue& mainQueue() {
  MainQueue* queue = installed.load();
  if (!queue) throw std::logic_error("no MainQueue is installed");
  return *queue;
}

void setMainQueue(MainQueue* queue) { installed.store(queue); }

// Nested scopes must end in reverse order, as each restores the queue it found.
ScopedMainQueue::ScopedMainQueue(MainQueue& queue) : previous_(installed.exchange(&queue)) {}

ScopedMainQueue::~ScopedMainQueue() { installed.store(previous_); }

}  // namespace zanvo
