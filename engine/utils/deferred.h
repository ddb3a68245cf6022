// Deferred<T>: the result of a task that runs on an Executor (see
// executor.h), delivered later to whoever waits for it.
//
// A task ends in exactly one of three ways: it returns a value, it throws, or
// it is cancelled before it started. Waiting comes in two forms:
//   - get() waits without limit; it returns the value or rethrows the task's
//     exception (TaskCancelled for a task cancelled before it ran).
//   - getFor(limit) / waitFor(limit) wait at most `limit` and then give up on
//     the result. Giving up never cancels the task: it runs on, and its result
//     is dropped unless someone waits again. A timed wait never runs other
//     work, so it never holds its caller past its limit.
// cancel() drops a task that has not started yet; a running task always
// finishes. Destroying a Deferred neither waits nor cancels.
//
// The value is taken once: get() or a successful getFor() moves it out, and a
// second take throws std::logic_error.
//
// Thread-safety: a Deferred object is used by one thread at a time (like any
// value); the task it observes runs on another thread, and all waiting,
// cancelling and completing between the two is synchronized.
#ifndef ZANVO_ENGINE_UTILS_DEFERRED_H_
#define ZANVO_ENGINE_UTILS_DEFERRED_H_

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/mutex.h"

namespace zanvo {

// What get() throws for a task that was cancelled before it started.
class TaskCancelled : public std::runtime_error {
 public:
  TaskCancelled() : std::runtime_error("Task was cancelled before it started") {}
};

namespace detail {

// The part of a task's shared state that does not depend on its value type.
class TaskState {
 public:
  // Called once, on the thread that ends the task, after waiters are woken.
  // `error` is null for a value; `cancelled` tells a cancellation from a throw.
  using DoneHook = std::function<void(const std::exception_ptr& error, bool cancelled)>;

  // Set before the task is handed to an executor.
  void setDoneHook(DoneHook hook) { hook_ = std::move(hook); }

  // Pending -> Running. False when the task was cancelled: do not run it.
  bool tryStart() {
    MutexLock lock(mu_);
    if (phase_ != Phase::Pending) return false;
    phase_ = Phase::Running;
    return true;
  }

  // Pending -> Done with `reason` as its error. False when the task had
  // already started or ended.
  bool cancel(std::exception_ptr reason) {
    {
      MutexLock lock(mu_);
      if (phase_ != Phase::Pending) return false;
      phase_ = Phase::Done;
      error_ = std::move(reason);
      cancelled_ = true;
    }
    done_.notifyAll();
    runHook();
    return true;
  }

  // Running -> Done. The value, if any, is stored before this call.
  void finish(std::exception_ptr error) {
    {
      MutexLock lock(mu_);
      phase_ = Phase::Done;
      error_ = std::move(error);
    }
    done_.notifyAll();
    runHook();
  }

  void wait() {
    MutexLock lock(mu_);
    while (phase_ != Phase::Done) done_.wait(mu_);
  }

  bool waitUntil(std::chrono::steady_clock::time_point deadline) {
    MutexLock lock(mu_);
    while (phase_ != Phase::Done) {
      if (!done_.waitUntil(mu_, deadline)) return phase_ == Phase::Done;
    }
    return true;
  }

  bool isDone() {
    MutexLock lock(mu_);
    return phase_ == Phase::Done;
  }

  // Only after the task is done.
  const std::exception_ptr& error() const { return error_; }

 private:
  enum class Phase { Pending, Running, Done };

  void runHook() {
    // Moved out so that the hook's captures die here, once.
    DoneHook hook = std::move(hook_);
    if (hook) hook(error_, cancelled_);
  }

  Mutex mu_;
  CondVar done_;
  Phase phase_ GUARDED_BY(mu_) = Phase::Pending;
  // Written once, under mu_, as the phase becomes Done; read only after.
  std::exception_ptr error_;
  bool cancelled_ = false;
  // Set before the task is handed on; taken once, by the thread that ends it.
  DoneHook hook_;
};

template <class T>
class ValueTaskState : public TaskState {
 public:
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  // Written by the task before finish(); read by the waiter after isDone().
  std::optional<Stored> value;
  bool taken = false;
};

}  // namespace detail

template <class T>
class Deferred {
 public:
  // An empty Deferred; valid() is false and nothing else may be called.
  Deferred() = default;
  explicit Deferred(std::shared_ptr<detail::ValueTaskState<T>> state) : state_(std::move(state)) {}

  Deferred(Deferred&&) noexcept = default;
  Deferred& operator=(Deferred&&) noexcept = default;
  Deferred(const Deferred&) = delete;
  Deferred& operator=(const Deferred&) = delete;

  bool valid() const { return state_ != nullptr; }

  // True once the task has returned, thrown or been cancelled.
  bool isReady() const { return state_->isDone(); }

  // Waits without limit; does not throw.
  void wait() const { state_->wait(); }

  // Waits at most `limit`; true when the task has ended. Does not throw.
  template <class Rep, class Period>
  bool waitFor(const std::chrono::duration<Rep, Period>& limit) const {
    return state_->waitUntil(std::chrono::steady_clock::now() + limit);
  }

  // Waits without limit, then returns the value or rethrows the task's error.
  T get() {
    state_->wait();
    return take();
  }

  // Waits at most `limit`. None when the task is still pending or running
  // (it runs on); otherwise the value, or the task's error rethrown.
  template <class Rep, class Period, class U = T>
  requires(!std::is_void_v<U>) std::optional<U> getFor(
      const std::chrono::duration<Rep, Period>& limit) {
    if (!waitFor(limit)) return std::nullopt;
    return take();
  }

  // Drops the task if it has not started: it will never run, and get()
  // throws TaskCancelled. False when it had already started or ended.
  bool cancel() { return state_->cancel(std::make_exception_ptr(TaskCancelled())); }

 private:
  T take() {
    if (state_->error()) std::rethrow_exception(state_->error());
    if (state_->taken) throw std::logic_error("Deferred result already taken");
    state_->taken = true;
    if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
  }

  std::shared_ptr<detail::ValueTaskState<T>> state_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_DEFERRED_H_
