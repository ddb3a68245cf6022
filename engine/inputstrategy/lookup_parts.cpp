#include "engine/inputstrategy/lookup_parts.h"

#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "engine/utils/executor.h"

namespace zanvo {
namespace {

LookupParts::LeftOutObserver& leftOutObserver() {
  static LookupParts::LeftOutObserver observer;
  return observer;
}

}  // namespace

void PartsInFlight::enter() {
  MutexLock lock(mu_);
  ++running_;
}

void PartsInFlight::leave() {
  MutexLock lock(mu_);
  if (--running_ == 0) none_.notifyAll();
}

void PartsInFlight::waitForNone() {
  MutexLock lock(mu_);
  while (running_ != 0) none_.wait(mu_);
}

// Shared by the request and its lanes; a late lane keeps it alive.
struct LookupParts::Batch {
  Mutex mu;
  CondVar answered;
  std::vector<Part> parts GUARDED_BY(mu);                           // a taken part is moved out
  std::vector<std::optional<CodeTableList>> answers GUARDED_BY(mu);  // set once a part ends
  std::vector<std::exception_ptr> errors GUARDED_BY(mu);
  size_t next GUARDED_BY(mu) = 0;       // the first part not yet taken
  size_t unanswered GUARDED_BY(mu) = 0;
  size_t progress GUARDED_BY(mu) = 0;   // answers so far
  bool closed GUARDED_BY(mu) = false;   // the request is over: take no more parts
  bool waiting GUARDED_BY(mu) = false;  // the request sleeps on `answered`
  // Set with the last answer; the request polls it before it sleeps.
  std::atomic<bool> allAnswered{false};

  // Runs parts until none is left or the request is over.
  void lane() {
    for (;;) {
      size_t index;
      Part part;
      {
        MutexLock lock(mu);
        while (next < parts.size() && !parts[next]) ++next;  // known answers
        if (closed || next == parts.size()) return;
        index = next++;
        part = std::move(parts[index]);
      }
      std::optional<CodeTableList> answer;
      std::exception_ptr error;
      try {
        answer = part();
      } catch (...) {
        error = std::current_exception();
      }
      part = nullptr;  // the part's captures die before the request hears of it
      MutexLock lock(mu);
      if (error) {
        errors[index] = error;
        answers[index] = CodeTableList{};
      } else {
        answers[index] = std::move(answer);
      }
      ++progress;
      if (--unanswered == 0 && !closed) {
        allAnswered.store(true, std::memory_order_release);
        if (waiting) answered.notifyAll();
      }
    }
  }
};

void LookupParts::setLeftOutObserver(LeftOutObserver observer) { leftOutObserver() = std::move(observer); }

LookupParts::LookupParts(Clock::time_point deadline, std::shared_ptr<PartsInFlight> tracker)
    : deadline_(deadline), tracker_(std::move(tracker)), batch_(std::make_shared<Batch>()) {}

LookupParts::~LookupParts() {
  MutexLock lock(batch_->mu);
  batch_->closed = true;
}

size_t LookupParts::start(Part part) {
  MutexLock lock(batch_->mu);
  batch_->parts.push_back(std::move(part));
  batch_->answers.emplace_back();
  batch_->errors.emplace_back();
  ++batch_->unanswered;
  return batch_->parts.size() - 1;
}

size_t LookupParts::known(CodeTableList answer) {
  MutexLock lock(batch_->mu);
  batch_->parts.emplace_back();
  batch_->answers.emplace_back(std::move(answer));
  batch_->errors.emplace_back();
  return batch_->parts.size() - 1;
}

std::vector<CodeTableList> LookupParts::collect() {
  Batch& batch = *batch_;
  size_t lanes = 0;
  auto addLane = [&] {
    if (tracker_) tracker_->enter();
    try {
      generalPool().execute([batch = batch_, tracker = tracker_] {
        batch->lane();
        if (tracker) tracker->leave();
      });
      ++lanes;
    } catch (...) {
      if (tracker_) tracker_->leave();  // no thread for it; the others go on
    }
  };

  // Most requests are answered well within a millisecond: waiting for that
  // awake costs less than being woken, which on an idle processor takes
  // tens of microseconds. The poll yields, so a busy processor's other
  // threads (the lanes among them) lose nothing to it.
  auto pollBriefly = [&] {
    const auto until = Clock::now() + kPoll;
    while (!batch.allAnswered.load(std::memory_order_acquire) && Clock::now() < until) {
      std::this_thread::yield();
    }
  };

  MutexLock lock(batch.mu);
  const size_t total = batch.parts.size();
  size_t lastProgress = batch.progress;
  while (batch.unanswered > 0) {
    if (lanes == 0 || (lanes < kMaxLanes && batch.progress == lastProgress && batch.next < total)) {
      lock.unlock();
      addLane();
      lock.lock();
      if (lanes == 0) break;  // the pool took no lane
    }
    lastProgress = batch.progress;
    if (lanes == 1 && batch.progress == 0) {
      lock.unlock();
      pollBriefly();
      lock.lock();
      if (batch.unanswered == 0) break;
    }
    const auto wake = std::min(deadline_, Clock::now() + kStallStep);
    batch.waiting = true;
    while (batch.unanswered != 0 && batch.answered.waitUntil(batch.mu, wake)) {
    }
    batch.waiting = false;
    if (batch.unanswered > 0 && Clock::now() >= deadline_) break;
  }
  batch.closed = true;

  std::vector<CodeTableList> answers(total);
  std::vector<size_t> leftOut;
  std::exception_ptr firstError;
  for (size_t i = 0; i < total; ++i) {
    if (batch.answers[i]) {
      answers[i] = std::move(*batch.answers[i]);
      batch.answers[i].reset();
      if (batch.errors[i] && !firstError) firstError = batch.errors[i];
    } else {
      leftOut.push_back(i);
    }
  }
  lock.unlock();
  if (leftOutObserver()) {
    for (size_t i : leftOut) leftOutObserver()(i);
  }
  if (firstError) std::rethrow_exception(firstError);
  return answers;
}

}  // namespace zanvo
