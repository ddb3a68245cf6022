// Compiled, not run, by the tests in base/CMakeLists.txt: with MISTAKE
// undefined it must compile cleanly under the build's thread-safety flags
// (the right forms pass); with MISTAKE=n, case n must fail to compile.
#include <chrono>

#include "base/mutex.h"

namespace zanvo {

class Counter {
 public:
  void add() {
    MutexLock lock(mu_);
    ++count_;
    bump();
  }
  // Lets go of the lock for slow work and takes it again.
  void addAfterWork() {
    MutexLock lock(mu_);
    lock.unlock();
    lock.lock();
    ++count_;
  }
  void waitForSome() {
    MutexLock lock(mu_);
    while (count_ == 0) ready_.wait(mu_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    while (count_ == 1 && ready_.waitUntil(mu_, deadline)) {
    }
  }
#if MISTAKE == 1
  int read() const { return count_; }
#elif MISTAKE == 2
  void callUnlocked() { bump(); }
#elif MISTAKE == 3
  void writeAfterUnlock() {
    MutexLock lock(mu_);
    lock.unlock();
    ++count_;
  }
#elif MISTAKE == 4
  void waitUnlocked() { ready_.wait(mu_); }
#endif

 private:
  void bump() REQUIRES(mu_) { ++count_; }

  mutable Mutex mu_;
  CondVar ready_;
  int count_ GUARDED_BY(mu_) = 0;
};

// Readers share the lock; only a writer changes what it guards.
class SharedCounter {
 public:
  int read() const {
    ReaderMutexLock lock(mu_);
    return count_;
  }
  void add() {
    WriterMutexLock lock(mu_);
    ++count_;
  }
#if MISTAKE == 5
  void addAsReader() {
    ReaderMutexLock lock(mu_);
    ++count_;
  }
#endif

 private:
  mutable SharedMutex mu_;
  int count_ GUARDED_BY(mu_) = 0;
};

}  // namespace zanvo
