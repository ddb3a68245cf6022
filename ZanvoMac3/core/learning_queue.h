// LearningQueue: the user dictionary's learning writes, run one after
// another in the order they were handed, on a single slot of an executor
// (the general pool). A commit hands its write and goes on; nothing on the
// main thread waits for a write, except drain():
//   - an orderly quit drains, so that no choice is lost;
//   - deleting and pinning drain first, so that they never overtake a learn
//     of the same word.
// A write that throws is reported on the console; the ones after it run.
//
// Thread-safety: submit and drain may be called from any thread; drain must
// not be called from inside a write.
#ifndef ZANVO_ZANVOMAC3_CORE_LEARNING_QUEUE_H_
#define ZANVO_ZANVOMAC3_CORE_LEARNING_QUEUE_H_

#include <chrono>
#include <cstddef>
#include <functional>

#include "base/mutex.h"
#include "engine/utils/executor.h"

namespace zanvo {

class LearningQueue {
 public:
  using Write = std::function<void()>;

  // `base` must outlive the queue.
  explicit LearningQueue(Executor& base);
  // Drains.
  ~LearningQueue();
  LearningQueue(const LearningQueue&) = delete;
  LearningQueue& operator=(const LearningQueue&) = delete;

  void submit(Write write);
  // Blocks until every write handed so far has ended.
  void drain();
  // The same, waiting at most `limit`: whether they ended in time.
  bool drainFor(std::chrono::milliseconds limit);
  // Writes handed and not yet ended.
  size_t pending() const;

 private:
  mutable Mutex mu_;
  CondVar idle_;
  size_t pending_ GUARDED_BY(mu_) = 0;
  LimitedExecutor serial_;  // last: destroyed (and waited for) first
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CORE_LEARNING_QUEUE_H_
