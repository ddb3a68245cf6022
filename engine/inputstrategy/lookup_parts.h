// LookupParts: the parallel lookups ("parts") of one step of a request.
//
//   LookupParts parts(Base::kPartWaitLimit);
//   parts.start(ownerPool<Quanpin, 8>(), [=] { return codeTable(); });
//   parts.start(generalPool(), [=] { return emoji(); });
//   std::vector<CodeTableList> answers = parts.collect();
//
// - Each part runs as a task on the executor it is started on (a strategy
//   class's pool of 8 or the general pool); the caller's thread coordinates.
// - collect() waits for the parts in start order, each wait at most the limit
//   counted from the moment that wait begins. A part that has not answered by
//   then answers an empty list: it is left out, never cancelled.
// - collect() (and the destructor) return only after every part has ended,
//   late ones included, so parts may capture the caller's locals by
//   reference when those are declared before the LookupParts. The time limit
//   therefore never bounds the caller: a request lasts as long as its
//   slowest part.
// - A part that throws: collect() still waits for all, then rethrows the
//   first failure (parts not started yet are dropped).
//
// Thread-safety: one thread uses an object; its parts run elsewhere. The
// left-out observer is process-wide: set it only while no request runs.
#ifndef ZANVO_ENGINE_INPUTSTRATEGY_LOOKUP_PARTS_H_
#define ZANVO_ENGINE_INPUTSTRATEGY_LOOKUP_PARTS_H_

#include <chrono>
#include <functional>
#include <vector>

#include "engine/constant/code_table.h"
#include "engine/utils/task_facility.h"

namespace zanvo {

class LookupParts {
 public:
  using Part = std::function<CodeTableList()>;

  explicit LookupParts(std::chrono::milliseconds waitLimit) : waitLimit_(waitLimit) {}
  // Waits for every part that is still running.
  ~LookupParts() = default;

  LookupParts(const LookupParts&) = delete;
  LookupParts& operator=(const LookupParts&) = delete;

  // Starts `part` now; its answer is the next element of collect()'s result.
  void start(Executor& executor, Part part);

  // A part whose answer is known without a lookup (a switched-off one): it
  // takes its place in collect()'s result without a task.
  void known(CodeTableList answer);

  // One answer per part, in start order (see the rules above).
  std::vector<CodeTableList> collect();

  // Called by collect(), on its thread, with the index of each part it
  // leaves out, before it waits for that part to end; empty by default.
  // Tests hold a part back until it is known to be late, so that lateness
  // never depends on how fast a loaded machine runs the other threads.
  using LeftOutObserver = std::function<void(size_t part)>;
  static void setLeftOutObserver(LeftOutObserver observer);

 private:
  std::chrono::milliseconds waitLimit_;
  TaskGroup group_;  // declared before parts_: destroyed after them
  // A task, or an answer known at once.
  struct Slot {
    Deferred<CodeTableList> task;
    CodeTableList answer;
  };
  std::vector<Slot> parts_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_INPUTSTRATEGY_LOOKUP_PARTS_H_
