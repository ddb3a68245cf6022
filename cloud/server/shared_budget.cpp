#include "cloud/server/shared_budget.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zanvo {

bool SharedBudget::fits(int64_t held, int64_t bytes, int64_t own) const {
  if (held + bytes > share_ || used_ + bytes > limit_) return false;
  if (used_ + bytes <= limit_ - reserve_) return true;
  if (held + bytes > reserveShare_) return false;
  return used_ + bytes <= limit_ - soleReserve_ || held == own;
}

bool SharedBudget::mayPass(const Waiter& waiter) const {
  return waiter.mayPassShare && !passing_.count(waiter.account) && used_ + waiter.bytes <= limit_ - reserve_ &&
         waiter.bytes <= share_;
}

int64_t SharedBudget::heldLocked(const std::string& account) const {
  auto it = accounts_.find(account);
  return it == accounts_.end() ? 0 : it->second;
}

void SharedBudget::takeLocked(const std::string& account, int64_t bytes) {
  accounts_[account] += bytes;
  used_ += bytes;
}

bool SharedBudget::take(const std::string& account, int64_t bytes, int64_t own) {
  if (bytes <= 0) return true;
  MutexLock lock(mu_);
  if (!fits(heldLocked(account), bytes, own)) return false;
  takeLocked(account, bytes);
  return true;
}

void SharedBudget::give(const std::string& account, int64_t bytes) {
  if (bytes <= 0) return;
  std::vector<std::function<void()>> granted;
  {
    MutexLock lock(mu_);
    used_ -= bytes;
    auto it = accounts_.find(account);
    const int64_t held = it == accounts_.end() ? 0 : (it->second -= bytes);
    if (it != accounts_.end() && held <= 0) accounts_.erase(it);
    if (held <= share_) passing_.erase(account);
    handOutLocked(granted);
  }
  for (auto& callback : granted) callback();
}

// Bytes go to the waiters that fit, oldest first; one that does not fit
// lets later ones pass.
void SharedBudget::handOutLocked(std::vector<std::function<void()>>& granted) {
  for (auto w = waiters_.begin(); w != waiters_.end();) {
    const int64_t held = heldLocked(w->account);
    if (!fits(held, w->bytes, w->own)) {
      if (!mayPass(*w)) {
        ++w;
        continue;
      }
      if (held + w->bytes > share_) passing_[w->account] = true;
    }
    takeLocked(w->account, w->bytes);
    granted.push_back(std::move(w->granted));
    w = waiters_.erase(w);
  }
}

uint64_t SharedBudget::wait(const std::string& account, int64_t bytes, std::function<void()> granted,
                            bool mayPassShare, int64_t own) {
  std::vector<std::function<void()>> given;
  uint64_t ticket = 0;
  {
    MutexLock lock(mu_);
    if (waiters_.size() >= maxWaiters_) return 0;
    ticket = nextTicket_++;
    waiters_.push_back(Waiter{ticket, account, bytes, std::move(granted), mayPassShare, own});
    handOutLocked(given);
  }
  for (auto& callback : given) callback();
  return ticket;
}

bool SharedBudget::cancel(uint64_t ticket) {
  MutexLock lock(mu_);
  auto it = std::find_if(waiters_.begin(), waiters_.end(), [&](const Waiter& w) { return w.ticket == ticket; });
  if (it == waiters_.end()) return false;
  waiters_.erase(it);
  return true;
}

int64_t SharedBudget::used() const {
  MutexLock lock(mu_);
  return used_;
}

int64_t SharedBudget::usedBy(const std::string& account) const {
  MutexLock lock(mu_);
  return heldLocked(account);
}

BudgetCharge& BudgetCharge::operator=(BudgetCharge&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    account_ = std::move(other.account_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

bool BudgetCharge::growTo(int64_t bytes) {
  if (bytes <= bytes_) return true;
  if (!budget_ || !budget_->take(account_, bytes - bytes_, bytes_)) return false;
  bytes_ = bytes;
  return true;
}

void BudgetCharge::shrinkTo(int64_t bytes) {
  if (bytes >= bytes_) return;
  if (budget_) budget_->give(account_, bytes_ - bytes);
  bytes_ = std::max<int64_t>(0, bytes);
}

}  // namespace zanvo
