#include "ZanvoMac3/core/learning_queue.h"

#include <cstdio>
#include <exception>

namespace zanvo {

LearningQueue::LearningQueue(Executor& base) : serial_(base, 1) {}

LearningQueue::~LearningQueue() { drain(); }

void LearningQueue::submit(Write write) {
  {
    std::lock_guard lock(mu_);
    ++pending_;
  }
  serial_.execute([this, write = std::move(write)] {
    try {
      write();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "learning write failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "learning write failed\n");
    }
    std::lock_guard lock(mu_);
    if (--pending_ == 0) idle_.notify_all();
  });
}

void LearningQueue::drain() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [this] { return pending_ == 0; });
}

bool LearningQueue::drainFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return idle_.wait_for(lock, limit, [this] { return pending_ == 0; });
}

size_t LearningQueue::pending() const {
  std::lock_guard lock(mu_);
  return pending_;
}

}  // namespace zanvo
