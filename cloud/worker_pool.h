// WorkerPool: a fixed set of threads that run jobs in the order they were
// posted, each job on one of the threads. A job learns the index of its
// thread, so a store can give every thread a connection of its own. The
// stores run their operations, and so their callbacks, here.
//
// Thread-safety: post() from any thread, jobs included. stop() (and the
// destructor, which calls it) runs every job posted until the queue is
// empty, follow-ups that jobs post meanwhile included, then joins; it must
// not run on a worker.
#ifndef ZANVO_CLOUD_WORKER_POOL_H_
#define ZANVO_CLOUD_WORKER_POOL_H_

#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "base/mutex.h"

namespace zanvo {

class WorkerPool {
 public:
  using Job = std::function<void(int worker)>;

  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return static_cast<int>(threads_.size()); }
  void post(Job job);
  void stop();

 private:
  void run(int worker);

  Mutex mu_;
  CondVar ready_;
  std::deque<Job> jobs_ GUARDED_BY(mu_);
  bool stopping_ GUARDED_BY(mu_) = false;
  std::vector<std::thread> threads_;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_WORKER_POOL_H_
