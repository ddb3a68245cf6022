#include "engine/utils/task_group.h"

namespace zanvo {

// Shared with the tasks' end hooks, so that a hook that runs while the group
// is being destroyed still finds it.
class TaskGroup::State {
 public:
  void follow(const std::shared_ptr<State>& self, const std::shared_ptr<detail::TaskState>& task) {
    // The hook goes in before the task is listed: a failing sibling may
    // cancel every listed task at once, and a cancel without a hook would
    // never count the task as ended.
    task->setDoneHook(
        [self](const std::exception_ptr& error, bool cancelled) { self->ended(error, cancelled); });
    bool failed;
    {
      MutexLock lock(mu_);
      ++running_;
      tasks_.push_back(task);
      failed = firstError_ != nullptr;
    }
    // A task added after a failure never runs.
    if (failed) task->cancel(firstError());
  }

  void wait() EXCLUDES(mu_) {
    MutexLock lock(mu_);
    while (running_ != 0) allEnded_.wait(mu_);
  }

  void cancelPending(const std::exception_ptr& reason) {
    for (auto& task : snapshot()) task->cancel(reason);
  }

  std::exception_ptr firstError() {
    MutexLock lock(mu_);
    return firstError_;
  }

 private:
  void ended(const std::exception_ptr& error, bool cancelled) {
    bool firstFailure = false;
    {
      MutexLock lock(mu_);
      if (error && !cancelled && !firstError_) {
        firstError_ = error;
        firstFailure = true;
      }
    }
    if (firstFailure) cancelPending(error);
    MutexLock lock(mu_);
    if (--running_ == 0) allEnded_.notifyAll();
  }

  std::vector<std::shared_ptr<detail::TaskState>> snapshot() {
    MutexLock lock(mu_);
    std::vector<std::shared_ptr<detail::TaskState>> live;
    for (auto& weak : tasks_) {
      if (auto task = weak.lock()) live.push_back(std::move(task));
    }
    return live;
  }

  Mutex mu_;
  CondVar allEnded_;
  size_t running_ GUARDED_BY(mu_) = 0;
  std::exception_ptr firstError_ GUARDED_BY(mu_);
  std::vector<std::weak_ptr<detail::TaskState>> tasks_ GUARDED_BY(mu_);
};

TaskGroup::TaskGroup() : state_(std::make_shared<State>()) {}

TaskGroup::~TaskGroup() { state_->wait(); }

void TaskGroup::follow(const std::shared_ptr<detail::TaskState>& task) {
  state_->follow(state_, task);
}

void TaskGroup::wait() {
  state_->wait();
  if (auto error = state_->firstError()) std::rethrow_exception(error);
}

void TaskGroup::cancelPending() { state_->cancelPending(std::make_exception_ptr(TaskCancelled())); }

}  // namespace zanvo
