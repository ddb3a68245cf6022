// TaskGroup: a scope for the tasks of one request or one load.
//
//   TaskGroup group;
//   auto words = group.submit(ownerPool<Quanpin, 8>(), [&] { return lookUp(); });
//   auto hints = group.submit(generalPool(), [&] { return hint(); });
//   auto w = words.getFor(std::chrono::milliseconds(1000)).value_or(List{});
//   ...
//   group.wait();  // every task has ended; rethrows the first failure
//
// - The group ends only when all its tasks have ended: wait() and the
//   destructor block until then, so tasks may capture the caller's locals by
//   reference. A late task is never cancelled by a timed wait.
// - When a task throws, the group cancels its tasks that have not started yet
//   (and any submitted later); their get() rethrows that first failure.
// - cancelPending() cancels the tasks that have not started yet.
//
// Thread-safety: submit, wait and cancelPending may be called from any thread
// at once. The executors of its tasks must outlive the group.
#ifndef ZANVO_ENGINE_UTILS_TASK_GROUP_H_
#define ZANVO_ENGINE_UTILS_TASK_GROUP_H_

#include <memory>
#include <type_traits>
#include <utility>

#include "engine/utils/deferred.h"
#include "engine/utils/executor.h"

namespace zanvo {

class TaskGroup {
 public:
  TaskGroup();
  // Waits for every task; never throws.
  ~TaskGroup();

  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  template <class F>
  auto submit(Executor& executor, F&& f) -> Deferred<std::invoke_result_t<std::decay_t<F>&>> {
    return detail::launchTask(
        executor, std::forward<F>(f),
        [this](const std::shared_ptr<detail::TaskState>& task) { follow(task); });
  }

  // Blocks until every task has ended, then rethrows the first failure of a
  // task (in the order they failed), if any.
  void wait();

  // Cancels every task that has not started.
  void cancelPending();

 private:
  class State;

  // Counts the task and has its end reported to the group.
  void follow(const std::shared_ptr<detail::TaskState>& task);

  std::shared_ptr<State> state_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_TASK_GROUP_H_
