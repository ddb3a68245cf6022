#include "engine/utils/executor.h"

#include <algorithm>
#include <system_error>

namespace zanvo {
namespace {

// Pops the front job and runs it with `mu` released; the job and its
// captures are gone before `mu` is taken again.
void runFront(Mutex& mu, std::deque<Executor::Job>& queue) REQUIRES(mu) {
  Executor::Job job = std::move(queue.front());
  queue.pop_front();
  mu.unlock();
  job();
  job = nullptr;
  mu.lock();
}

}  // namespace

ThreadPool::ThreadPool(size_t maxThreads) : maxThreads_(std::max<size_t>(maxThreads, 1)) {}

ThreadPool::~ThreadPool() {
  {
    MutexLock lock(mu_);
    stopping_ = true;
  }
  wake_.notifyAll();
  for (auto& t : threads_) t.join();
}

void ThreadPool::execute(Job job) {
  MutexLock lock(mu_);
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
  wake_.notifyOne();
}

size_t ThreadPool::threadCount() const {
  MutexLock lock(mu_);
  return threads_.size();
}

void ThreadPool::workerLoop() {
  MutexLock lock(mu_);
  for (;;) {
    while (queue_.empty() && !stopping_) {
      ++idle_;
      wake_.wait(mu_);
      --idle_;
    }
    if (queue_.empty()) return;
    runFront(mu_, queue_);
  }
}

ThreadPool& generalPool() {
  static auto* pool = new ThreadPool(kGeneralPoolThreads);
  return *pool;
}

LimitedExecutor::LimitedExecutor(Executor& base, size_t maxRunning)
    : base_(base), maxRunning_(std::max<size_t>(maxRunning, 1)) {}

LimitedExecutor::~LimitedExecutor() {
  MutexLock lock(mu_);
  while (slots_ != 0) idle_.wait(mu_);
}

void LimitedExecutor::execute(Job job) {
  {
    MutexLock lock(mu_);
    queue_.push_back(std::move(job));
    if (slots_ >= maxRunning_) return;
    ++slots_;
  }
  try {
    base_.execute([this] { drain(); });
  } catch (...) {
    // The job stays queued for the next slot; its caller ends its task.
    MutexLock lock(mu_);
    --slots_;
    idle_.notifyAll();
    throw;
  }
}

size_t LimitedExecutor::pendingCount() const {
  MutexLock lock(mu_);
  return queue_.size();
}

void LimitedExecutor::drain() {
  MutexLock lock(mu_);
  while (!queue_.empty()) runFront(mu_, queue_);
  --slots_;
  idle_.notifyAll();
}

}  // namespace zanvo
