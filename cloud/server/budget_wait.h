// BudgetWait: one connection's wait in a SharedBudget's queue, bounded in
// time. A request that finds its budget taken waits for the bytes, holding
// no thread and reading nothing, at most `limit`; then it goes on with the
// bytes, or without them (the server answers 503 with Retry-After).
//
// Invariants: one wait at a time; `next` runs exactly once for a wait that
// began, on the executor, with the charge raised (true) or as it was
// (false, nothing taken). Bytes granted after the connection went are
// given back to the budget.
//
// Thread-safety: used on the executor's strand only. The budget may grant
// from any thread; the grant is posted to the executor.
#ifndef ZANVO_CLOUD_SERVER_BUDGET_WAIT_H_
#define ZANVO_CLOUD_SERVER_BUDGET_WAIT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "cloud/server/shared_budget.h"

namespace zanvo {

class BudgetWait {
 public:
  explicit BudgetWait(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

  // Waits for `more` bytes beyond `charge` (SharedBudget::wait, with
  // `mayPassShare`), then next(true) with them adopted by `charge`, or
  // next(false) once `limit` passed. False, and nothing runs, when the
  // queue is full. `owner` holds this object and `charge`: it is kept
  // alive while the wait lasts.
  bool wait(BudgetCharge& charge, int64_t more, const std::shared_ptr<void>& owner,
            std::chrono::steady_clock::duration limit, std::function<void(bool)> next, bool mayPassShare = false);

 private:
  void granted(int64_t more);

  boost::asio::any_io_executor executor_;
  std::optional<boost::asio::steady_timer> timer_;  // made at the first wait: most connections never wait
  uint64_t ticket_ = 0;  // 0: no wait
  BudgetCharge* charge_ = nullptr;
  std::function<void(bool)> next_;
  // The owner, from a timeout that found the bytes given until granted()
  // runs.
  std::shared_ptr<void> grantedOwner_;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_BUDGET_WAIT_H_
