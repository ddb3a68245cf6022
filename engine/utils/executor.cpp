#include "engine/utils/executor.h"

#include <algorithm>
#include <system_error>

namespace zanvo {
namespace {

// Pops the front job and runs it with `lock` released; the job and its
// captures are gone before the lock is taken again.
void runFront(std::unique_lock<std::mutex>& lock, std::deque<Executor::Job>& queue) {
  Executor::Job job = std::move(queue.front());
  queue.pop_front();
  lock.unlock();
  job();
  job = nullptr;
  lock.lock();
}

}  // namespace

ThreadPool::ThreadPool(size_t maxThreads) : maxThreads_(std::max<size_t>(maxThreads, 1)) {}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::execute(Job job) {
  std::unique_lock lock(mu_);
  queue_.push_back(std::move(job));
  // A woken worker counts as idle until it runs, so this errs towards
  // starting a thread, never towards leaving a job without one.
  if (queue_.size() > idle_ && threads_.size() < maxThreads_) {
    try {
      threads_.emplace_back([this] { workerLoop(); });
      return;
    } catch (const std::system_error&) {
      if (threads_.empty()) {
        queue_.pop_back();
        throw;
      }
      // The running workers will get to the job.
    }
  }
  lock.unlock();
  wake_.notify_one();
}

size_t ThreadPool::threadCount() const {
  std::lock_guard lock(mu_);
  return threads_.size();
}

void ThreadPool::workerLoop() {
  std::unique_lock lock(mu_);
  for (;;) {
    while (queue_.empty() && !stopping_) {
      ++idle_;
      wake_.wait(lock);
      --idle_;
    }
    if (queue_.empty()) return;
    runFront(lock, queue_);
  }
}

ThreadPool& generalPool() {
  static auto* pool = new ThreadPool(kGeneralPoolThreads);
  return *pool;
}

LimitedExecutor::LimitedExecutor(Executor& base, size_t maxRunning)
    : base_(base), maxRunning_(std::max<size_t>(maxRunning, 1)) {}

LimitedExecutor::~LimitedExecutor() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [this] { return slots_ == 0; });
}

void LimitedExecutor::execute(Job job) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(job));
    if (slots_ >= maxRunning_) return;
    ++slots_;
  }
  try {
    base_.execute([this] { drain(); });
  } catch (...) {
    // The job stays queued for the next slot; its caller ends its task.
    std::lock_guard lock(mu_);
    --slots_;
    idle_.notify_all();
    throw;
  }
}

size_t LimitedExecutor::pendingCount() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

void LimitedExecutor::drain() {
  std::unique_lock lock(mu_);
  while (!queue_.empty()) runFront(lock, queue_);
  --slots_;
  idle_.notify_all();
}

}  // namespace zanvo
