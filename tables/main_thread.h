// MainThread: the thread that owns a program's windows. Background jobs
// reach it only through post() and runAndWait().
//
// InlineMainThread runs every task at once on the caller (unit tests).
// ManualMainThread is a queue that one thread drains, the way a program's
// event loop does (the threaded tests, and tools without Qt). Qt programs
// use QtMainThread (qt_main_thread.h).
//
// Thread-safety: post and runAndWait may be called from any thread.
#ifndef ZANVO_TABLES_MAIN_THREAD_H_
#define ZANVO_TABLES_MAIN_THREAD_H_

#include <deque>
#include <functional>
#include <thread>

#include "base/mutex.h"

namespace zanvo::tables {

class MainThread {
 public:
  using Task = std::function<void()>;
  virtual ~MainThread() = default;

  // Queues `task`; returns at once. Tasks run in the order they were posted.
  virtual void post(Task task) = 0;
  // Runs `task` on the main thread and returns after it has run; on the main
  // thread itself it runs at once.
  virtual void runAndWait(Task task) = 0;
};

class InlineMainThread final : public MainThread {
 public:
  void post(Task task) override { task(); }
  void runAndWait(Task task) override { task(); }
};

class ManualMainThread final : public MainThread {
 public:
  // The constructing thread is the main thread.
  ManualMainThread() : owner_(std::this_thread::get_id()) {}

  void post(Task task) override;
  void runAndWait(Task task) override;

  // On the main thread: runs the queued tasks, those they post included.
  // Answers how many ran.
  int runPending();
  // On the main thread: runs tasks as they arrive until `done()` holds
  // (checked after each task and before waiting).
  void runUntil(const std::function<bool()>& done);

 private:
  std::thread::id owner_;
  Mutex mu_;
  CondVar arrived_;
  std::deque<Task> queue_ GUARDED_BY(mu_);
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_MAIN_THREAD_H_
