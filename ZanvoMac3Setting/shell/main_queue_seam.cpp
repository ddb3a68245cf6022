/*
 * Keeps delayed jobs in a map ordered by due time and then by posting number, and runs the due
 * ones in rounds. The Qt queue starts a round from a timer per job; the manual queue does so when
 * its clock is moved.
 */
#include "ZanvoMac3Setting/shell/main_queue_seam.h"

#include <QObject>
#include <QTimer>

namespace zanvo::setting {

JobHandle MainQueue::postAfter(Duration delay, Job job) {
  if (delay < Duration::zero()) delay = Duration::zero();
  auto state = std::make_shared<JobHandle::State>();
  const TimePoint due = now() + delay;
  entries_.emplace(std::make_pair(due, nextSeq_++), Entry{std::move(job), state});
  wake(due);
  return JobHandle(state);
}

bool MainQueue::nextDue(TimePoint* due) const {
  if (entries_.empty()) return false;
  *due = entries_.begin()->first.first;
  return true;
}

size_t MainQueue::runDue(TimePoint now) {
  // Only the jobs queued before this round: a job that posts for now runs in
  // the next round.
  const uint64_t limit = nextSeq_;
  size_t ran = 0;
  for (;;) {
    auto it = entries_.begin();
    while (it != entries_.end() && it->first.first <= now && it->first.second >= limit) ++it;
    // The search restarts from the beginning for each job, because a job may post others and
    // change the map.
    if (it == entries_.end() || it->first.first > now) break;
    Entry entry = std::move(it->second);
    entries_.erase(it);
    // Cancelling only sets a flag: the entry stays in queuedCount() until its time and is dropped
    // here, uncounted.
    if (entry.state->cancelled) continue;
    entry.state->started = true;
    entry.job();
    ++ran;
  }
  return ran;
}

QtMainQueue::QtMainQueue() : context_(new QObject) {}

QtMainQueue::~QtMainQueue() { delete context_; }

void QtMainQueue::wake(TimePoint due) {
  // Rounded up, 1.2 ms to 2 ms: a timer that fired early would find nothing due, and no other is
  // set for this job.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now());
  QTimer::singleShot(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)), Qt::PreciseTimer,
                     context_, [this] { runDue(now()); });
}

size_t ManualMainQueue::runPending() {
  size_t ran = 0;
  while (size_t round = runDue(now_)) ran += round;
  return ran;
}

size_t ManualMainQueue::advance(Duration by) {
  const TimePoint target = now_ + by;
  size_t ran = runPending();
  TimePoint due;
  while (nextDue(&due) && due <= target) {
    // Stepping to each due time lets follow-ups fit in: during advance(20 ms), a job at 10 ms that
    // posts 5 ms ahead has that one run at 15 ms.
    if (due > now_) now_ = due;
    const size_t round = runPending();
    if (round == 0 && due <= now_) {
      // Only cancelled jobs were due: they were dropped by runDue.
      if (!nextDue(&due) || due > target) break;
    }
    ran += round;
  }
  now_ = target;
  return ran + runPending();
}

}  // namespace zanvo::setting
