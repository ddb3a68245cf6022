// The engine's asynchronous task facility in one include:
//   Deferred<T>        a task's result: get(), getFor(limit), cancel()
//   generalPool()      the process-wide worker pool
//   ownerPool<O, N>()  at most N running tasks of owner O on that pool
//   TaskGroup          waits for a group of tasks; a failure cancels the rest
//   NonReentrantMutex  the lock of shared engine state
// See deferred.h, executor.h and task_group.h for the rules.
#ifndef ZANVO_ENGINE_UTILS_TASK_FACILITY_H_
#define ZANVO_ENGINE_UTILS_TASK_FACILITY_H_


#include "base/mutex.h"
#include "engine/utils/deferred.h"
#include "engine/utils/executor.h"
#include "engine/utils/task_group.h"

namespace zanvo {

// Locking it twice on one thread deadlocks; keep critical sections free of
// calls that could come back to the same lock.
using NonReentrantMutex = Mutex;

}  // namespace zanvo

#endif  // ZANVO_ENGINE_UTILS_TASK_FACILITY_H_
