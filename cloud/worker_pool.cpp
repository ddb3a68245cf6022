/*
 * Workers share one queue and a stop flag, both guarded by mu_, and sleep on ready_ until either
 * changes. Stopping wakes them all, and each leaves only on finding the queue empty.
 */
#include "cloud/worker_pool.h"

namespace zanvo {

WorkerPool::WorkerPool(int threads) {
  if (threads < 1) threads = 1;
  threads_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this, i] { run(i); });
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
  {
    MutexLock lock(mu_);
    stopping_ = true;
  }
  ready_.notifyAll();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void WorkerPool::post(Job job) {
  {
    MutexLock lock(mu_);
    jobs_.push_back(std::move(job));
  }
  ready_.notifyOne();
}

void WorkerPool::run(int worker) {
  for (;;) {
    Job job;
    {
      MutexLock lock(mu_);
      while (!stopping_ && jobs_.empty()) ready_.wait(mu_);
      if (jobs_.empty()) return;  // stopping, and nothing left to run
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the lock, so the job can call post() itself.
    job(worker);
  }
}

}  // namespace zanvo
