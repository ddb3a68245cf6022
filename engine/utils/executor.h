// Executors: where the engine's background tasks run.
//
//   Executor         the interface: execute(job) runs a job once, later, on
//                    some other thread; submit(f) wraps f into a task and
//                    gives back its Deferred result.
//   ThreadPool       worker threads that are started on demand, up to a cap,
//                    and live until the pool is destroyed.
//   generalPool()    the process-wide ThreadPool every engine task runs on.
//   LimitedExecutor  a view of another executor that lets at most N of its
//                    own jobs run at once and queues the rest in submission
//                    order (8 per input strategy class, 2 for SQLite).
//
// Waiting inside a task. A task that blocks on other tasks holds its worker
// thread meanwhile. The general pool starts a new thread whenever a job finds
// every worker busy, up to kGeneralPoolThreads, so tasks nested a few levels
// deep never starve it. Two rules remain for callers:
//   - coordinate a request (start its tasks, wait for them) on the caller's
//     own thread, not in a task of the pool;
//   - never wait, inside a job of a LimitedExecutor, for another job of the
//     same LimitedExecutor: all N slots could be held by such waiters.
//
// Thread-safety: every member of these classes may be called from any thread
// at once. Jobs must not throw (submit's wrapper catches everything).
#ifndef ZANVO_ENGINE_UTILS_EXECUTOR_H_
#define ZANVO_ENGINE_UTILS_EXECUTOR_H_

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "engine/utils/deferred.h"

namespace zanvo {

class Executor {
 public:
  using Job = std::function<void()>;

  virtual ~Executor() = default;

  // Runs `job` once on another thread; never runs it inside this call.
  virtual void execute(Job job) = 0;

  // Runs f() as a task and returns its result. The task can be cancelled
  // through the Deferred until it starts.
  template <class F>
  auto submit(F&& f) -> Deferred<std::invoke_result_t<std::decay_t<F>&>>;
};

namespace detail {

// Hands `f` to `executor` as a task. `prepare` (may be empty) sees the task's
// state before the executor does; TaskGroup uses it to follow the task.
template <class F>
auto launchTask(Executor& executor, F&& f,
                const std::function<void(const std::shared_ptr<detail::TaskState>&)>& prepare)
    -> Deferred<std::invoke_result_t<std::decay_t<F>&>> {
  using Fn = std::decay_t<F>;
  using R = std::invoke_result_t<Fn&>;
  auto state = std::make_shared<detail::ValueTaskState<R>>();
  if (prepare) prepare(state);
  // Behind a shared_ptr so that the job stays copyable for std::function
  // even when f holds move-only captures.
  auto fn = std::make_shared<Fn>(std::forward<F>(f));
  Executor::Job job = [state, fn]() mutable {
    if (!state->tryStart()) return;
    try {
      if constexpr (std::is_void_v<R>) {
        (*fn)();
        state->value.emplace();
      } else {
        state->value.emplace((*fn)());
      }
      fn.reset();  // the task's captures die before its waiter wakes
      state->finish(nullptr);
    } catch (...) {
      fn.reset();
      state->finish(std::current_exception());
    }
  };
  try {
    executor.execute(std::move(job));
  } catch (...) {
    // The executor could not take the job; end the task with that error.
    state->cancel(std::current_exception());
  }
  return Deferred<R>(std::move(state));
}

}  // namespace detail

template <class F>
auto Executor::submit(F&& f) -> Deferred<std::invoke_result_t<std::decay_t<F>&>> {
  return detail::launchTask(*this, std::forward<F>(f), nullptr);
}

class ThreadPool : public Executor {
 public:
  // Starts no thread until the first job; at most `maxThreads` (at least 1).
  explicit ThreadPool(size_t maxThreads);
  // Runs every job already queued, then joins the workers. Jobs must not be
  // submitted while the pool is being destroyed.
  ~ThreadPool() override;

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void execute(Job job) override;

  // Worker threads started so far.
  size_t threadCount() const;

 private:
  void workerLoop() EXCLUDES(mu_);

  const size_t maxThreads_;
  mutable Mutex mu_;
  CondVar wake_;
  std::deque<Job> queue_ GUARDED_BY(mu_);
  std::vector<std::thread> threads_ GUARDED_BY(mu_);
  size_t idle_ GUARDED_BY(mu_) = 0;
  bool stopping_ GUARDED_BY(mu_) = false;
};

// Threads the general pool may grow to.
inline constexpr size_t kGeneralPoolThreads = 64;

// The process-wide pool, created on first use and never destroyed (late tasks
// may still run while the process exits).
ThreadPool& generalPool();

class LimitedExecutor : public Executor {
 public:
  // `base` must outlive this view; `maxRunning` is at least 1.
  LimitedExecutor(Executor& base, size_t maxRunning);
  // Waits until every job handed to this view has run or been skipped.
  ~LimitedExecutor() override;

  LimitedExecutor(const LimitedExecutor&) = delete;
  LimitedExecutor& operator=(const LimitedExecutor&) = delete;

  void execute(Job job) override;

  size_t maxRunning() const { return maxRunning_; }
  // Jobs waiting for a slot.
  size_t pendingCount() const;

 private:
  // Runs queued jobs one after another in one slot of the base executor.
  void drain() EXCLUDES(mu_);

  Executor& base_;
  const size_t maxRunning_;
  mutable Mutex mu_;
  CondVar idle_;
  std::deque<Job> queue_ GUARDED_BY(mu_);
  size_t slots_ GUARDED_BY(mu_) = 0;  // drain loops handed to base_, at most maxRunning_
};

// The view of the general pool for one owner type (an input strategy class,
// the SQLite client), created on first use and never destroyed:
//   auto d = ownerPool<Quanpin, 8>().submit([&] { return lookUp(); });
template <class Owner, size_t MaxRunning>
LimitedExecutor& ownerPool() {
  static auto* pool = new LimitedExecutor(generalPool(), MaxRunning);
  return *pool;
}

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_EXECUTOR_H_
