// LookupParts: the lookups ("parts") of one request, run together under one
// deadline.
//
//   LookupParts parts(deadline, tracker);
//   size_t words = parts.start([self = this, request] { return self->words(*request); });
//   parts.known({});  // a switched-off lookup
//   std::vector<CodeTableList> answers = parts.collect();
//
// - start() only lists a part; collect() runs them all at once on worker
//   "lanes" of the general pool. A lane takes the next part not yet taken,
//   runs it, publishes its answer and takes the next. One lane starts at
//   first (each hand-off to another thread costs more than a typical lookup,
//   and a busy processor makes hand-offs dearer still); while no part
//   answers for kStallStep another lane joins, up to kMaxLanes, so that one
//   slow part never holds the others back.
// - collect() returns when every part has answered or the deadline has
//   passed, whichever comes first; a part without an answer by then answers
//   an empty list. It never waits past the deadline.
// - Late parts run on: a part already running finishes on its own (it may
//   fill caches for the next request); a part not yet taken never runs. The
//   answers of late parts are dropped. So a part must own everything it
//   reads (values, shared pointers): it may outlive the request and the
//   caller's stack. Parts that use an object of longer life (a strategy)
//   count themselves on that object's PartsInFlight, whose owner waits for
//   them before it dies.
// - A part that throws answers empty; collect() rethrows the first such
//   failure (in start order) among the parts that ended by the deadline.
//
// Thread-safety: one thread uses an object; its parts run elsewhere. The
// left-out observer is process-wide: set it only while no request runs.
#ifndef ZANVO_ENGINE_INPUTSTRATEGY_LOOKUP_PARTS_H_
#define ZANVO_ENGINE_INPUTSTRATEGY_LOOKUP_PARTS_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "base/mutex.h"
#include "engine/constant/code_table.h"

namespace zanvo {

// Counts the lanes that may still use an object; its owner calls
// waitForNone() before the object dies. Thread-safe.
class PartsInFlight {
 public:
  void enter();
  void leave();
  // Blocks until every lane that entered has left.
  void waitForNone();

 private:
  Mutex mu_;
  CondVar none_;
  size_t running_ GUARDED_BY(mu_) = 0;
};

class LookupParts {
 public:
  using Clock = std::chrono::steady_clock;
  using Part = std::function<CodeTableList()>;

  // Lanes of one request at most.
  static constexpr size_t kMaxLanes = 8;
  // How long the lanes may go without an answer before another lane joins.
  static constexpr std::chrono::milliseconds kStallStep{4};
  // How long collect() polls for the answers before it sleeps.
  static constexpr std::chrono::microseconds kPoll{1000};

  // `tracker` (may be null) counts the lanes while they run; it must outlive
  // them, which its owner ensures by waiting for it.
  LookupParts(Clock::time_point deadline, std::shared_ptr<PartsInFlight> tracker = nullptr);
  // Parts not yet taken never run; running ones finish on their own.
  ~LookupParts();

  LookupParts(const LookupParts&) = delete;
  LookupParts& operator=(const LookupParts&) = delete;

  // Lists `part`; answers its index in collect()'s result.
  size_t start(Part part);
  // A part whose answer is known without a lookup (a switched-off one).
  size_t known(CodeTableList answer);

  // One answer per part, in start order (see the rules above). Call once.
  std::vector<CodeTableList> collect();

  // Called by collect(), on its thread, with the index of each part it
  // leaves out at the deadline; empty by default. Tests hold a part back
  // until it is known to be late, so that lateness never depends on how
  // fast a loaded machine runs the other threads.
  using LeftOutObserver = std::function<void(size_t part)>;
  static void setLeftOutObserver(LeftOutObserver observer);

 private:
  struct Batch;

  Clock::time_point deadline_;
  std::shared_ptr<PartsInFlight> tracker_;
  std::shared_ptr<Batch> batch_;
};

}  // namespace zanvo

#endif  // ZANVO_ENGINE_INPUTSTRATEGY_LOOKUP_PARTS_H_
