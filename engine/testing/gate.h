// Gate: a one-way barrier for tests that need a task to stay running (or
// pending) until the test lets it go. Thread-safe.
#ifndef ZANVO_ENGINE_TESTING_GATE_H_
#define ZANVO_ENGINE_TESTING_GATE_H_

#include <chrono>
#include <functional>
#include <thread>

#include "base/mutex.h"
#include "engine/testing/wait_limit.h"

namespace zanvo::testing {

class Gate {
 public:
  void open() {
    MutexLock lock(mu_);
    open_ = true;
    cv_.notifyAll();
  }
  void wait() {
    MutexLock lock(mu_);
    while (!open_) cv_.wait(mu_);
  }

 private:
  Mutex mu_;
  CondVar cv_;
  bool open_ GUARDED_BY(mu_) = false;
};

// Polls `condition` until it holds or `limit` passes; answers whether it held.
// A child process under a sanitizer on a loaded machine can take more than
// ten seconds to reach its first file.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(kWaitLimitMs)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_GATE_H_
