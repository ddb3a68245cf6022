#include "cloud/server/shared_budget.h"

#include <algorithm>
#include <utility>

namespace zanvo {

bool SharedBudget::take(const std::string& account, int64_t bytes) {
  if (bytes <= 0) return true;
  std::lock_guard lock(mu_);
  if (used_ + bytes > limit_) return false;
  auto [it, fresh] = accounts_.try_emplace(account, 0);
  if (it->second + bytes > share_) {
    if (fresh) accounts_.erase(it);
    return false;
  }
  it->second += bytes;
  used_ += bytes;
  return true;
}

void SharedBudget::give(const std::string& account, int64_t bytes) {
  if (bytes <= 0) return;
  std::lock_guard lock(mu_);
  used_ -= bytes;
  auto it = accounts_.find(account);
  if (it != accounts_.end() && (it->second -= bytes) <= 0) accounts_.erase(it);
}

int64_t SharedBudget::used() const {
  std::lock_guard lock(mu_);
  return used_;
}

int64_t SharedBudget::usedBy(const std::string& account) const {
  std::lock_guard lock(mu_);
  auto it = accounts_.find(account);
  return it == accounts_.end() ? 0 : it->second;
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
  if (!budget_ || !budget_->take(account_, bytes - bytes_)) return false;
  bytes_ = bytes;
  return true;
}

void BudgetCharge::shrinkTo(int64_t bytes) {
  if (bytes >= bytes_) return;
  if (budget_) budget_->give(account_, bytes_ - bytes);
  bytes_ = std::max<int64_t>(0, bytes);
}

}  // namespace zanvo
