/*
 * Wraps each write in a task for a one-slot executor and counts it in pending_ from submit until
 * it has ended, which is what drain and drainFor wait on.
 */
#include "ZanvoMac3/core/learning_queue.h"

#include <cstdio>
#include <exception>

namespace zanvo {

LearningQueue::LearningQueue(Executor& base) : serial_(base, 1) {}

LearningQueue::~LearningQueue() { drain(); }

void LearningQueue::submit(Write write) {
  {
    MutexLock lock(mu_);
    ++pending_;
  }
  serial_.execute([this, write = std::move(write)] {
    // Caught here so that the decrement below is reached and drain can return.
    try {
      write();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "learning write failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "learning write failed\n");
    }
    MutexLock lock(mu_);
    if (--pending_ == 0) idle_.notifyAll();
  });
}

void LearningQueue::drain() {
  MutexLock lock(mu_);
  while (pending_ != 0) idle_.wait(mu_);
}

bool LearningQueue::drainFor(std::chrono::milliseconds limit) {
  MutexLock lock(mu_);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pending_ != 0) {
    // A timeout may coincide with the last write's end, so the count decides.
    if (!idle_.waitUntil(mu_, deadline)) return pending_ == 0;
  }
  return true;
}

size_t LearningQueue::pending() const {
  MutexLock lock(mu_);
  return pending_;
}

}  // namespace zanvo
