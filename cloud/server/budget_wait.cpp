/*
 * Races a budget's grant against a timer, with `ticket_` deciding the winner: the grant is posted
 * to the executor and adopted by the charge, while the timeout cancels the ticket and goes on
 * without bytes. A timeout whose cancel fails leaves the finish to the grant already on its way.
 */
#include "cloud/server/budget_wait.h"

#include <string>

#include <boost/asio/post.hpp>

namespace zanvo {

bool BudgetWait::wait(BudgetCharge& charge, int64_t more, const std::shared_ptr<void>& owner,
                      std::chrono::steady_clock::duration limit, std::function<void(bool)> next, bool mayPassShare) {
  SharedBudget* budget = charge.budget();
  std::string account = charge.account();
  std::weak_ptr<void> weak = owner;
  auto executor = executor_;
  const int64_t own = charge.bytes();
  const uint64_t ticket = budget->wait(account, more, [this, weak, executor, budget, account, more] {
    boost::asio::post(executor, [this, weak, budget, account, more] {
      auto alive = weak.lock();
      // The charge went with its owner, so the bytes return through the copied budget and account.
      if (!alive) return budget->give(account, more);
      granted(more);
    });
  }, mayPassShare, own, charge.holding());
  if (ticket == 0) return false;
  charge_ = &charge;
  next_ = std::move(next);
  ticket_ = ticket;
  if (!timer_) timer_.emplace(executor_);
  timer_->expires_after(limit);
  timer_->async_wait([this, alive = owner, ticket](boost::system::error_code ec) {
    if (ec || ticket_ != ticket) return;
    // Given meanwhile: granted() comes, and the connection must live until
    // it does (its post holds only a weak reference).
    if (!charge_->budget()->cancel(ticket)) {
      grantedOwner_ = alive;
      return;
    }
    ticket_ = 0;
    auto next = std::move(next_);
    next(false);
  });
  return true;
}

void BudgetWait::granted(int64_t more) {
  // Held to the end of this call: it may be the last reference to the owner.
  auto keep = std::move(grantedOwner_);
  ticket_ = 0;
  timer_->cancel();
  charge_->adopt(more);
  auto next = std::move(next_);
  next(true);
}

}  // namespace zanvo
