#include "cloud/server/shared_budget.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "cloud/server/fair_share.h"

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

int64_t SharedBudget::unaskedLocked(const std::string& account) const {
  auto asked = asked_.find(account);
  return heldLocked(account) - (asked == asked_.end() ? 0 : asked->second);
}

void SharedBudget::takeLocked(const std::string& account, int64_t bytes, uint64_t holding) {
  accounts_[account] += bytes;
  used_ += bytes;
  if (auto it = holdings_.find(holding); it != holdings_.end()) it->second.bytes += bytes;
}

bool SharedBudget::take(const std::string& account, int64_t bytes, int64_t own, uint64_t holding) {
  if (bytes <= 0) return true;
  MutexLock lock(mu_);
  if (!fits(heldLocked(account), bytes, own)) return false;
  takeLocked(account, bytes, holding);
  return true;
}

uint64_t SharedBudget::enroll(const std::string& account, int64_t bytes, std::function<void()> giveWay) {
  MutexLock lock(mu_);
  const uint64_t id = nextHolding_++;
  holdings_[id] = Holding{account, bytes, std::move(giveWay), 0};
  return id;
}

void SharedBudget::withdraw(uint64_t holding) {
  std::vector<std::function<void()>> granted;
  {
    MutexLock lock(mu_);
    auto it = holdings_.find(holding);
    if (it == holdings_.end()) return;
    if (it->second.askedBy) {
      const int64_t asked = it->second.askedBytes;
      if ((asked_[it->second.account] -= asked) <= 0) asked_.erase(it->second.account);
      for (Waiter& waiter : waiters_)
        if (waiter.ticket == it->second.askedBy) waiter.coming -= asked;
    }
    holdings_.erase(it);
    // What was coming for a waiter may not come now: it asks again.
    handOutLocked(granted);
  }
  for (auto& callback : granted) callback();
}

void SharedBudget::give(const std::string& account, int64_t bytes, uint64_t holding) {
  if (bytes <= 0) return;
  std::vector<std::function<void()>> granted;
  {
    MutexLock lock(mu_);
    if (auto it = holdings_.find(holding); it != holdings_.end()) it->second.bytes -= bytes;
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
// lets later ones pass, and asks the account holding the most to give way.
// (The endings run with the grants, outside the lock.)
void SharedBudget::handOutLocked(std::vector<std::function<void()>>& granted) {
  // A few waiters ask at a time (the oldest first), so that a long queue
  // costs each hand-out little.
  int asking = 4;
  for (auto w = waiters_.begin(); w != waiters_.end();) {
    const int64_t held = heldLocked(w->account);
    if (!fits(held, w->bytes, w->own)) {
      if (!mayPass(*w)) {
        if (asking > 0 && askToGiveWay(*w, granted)) --asking;
        ++w;
        continue;
      }
      if (held + w->bytes > share_) passing_[w->account] = true;
    }
    takeLocked(w->account, w->bytes, w->holding);
    granted.push_back(std::move(w->granted));
    w = waiters_.erase(w);
  }
}

bool SharedBudget::askToGiveWay(Waiter& waiter, std::vector<std::function<void()>>& endings) {
  // Within its share only: past it, the waiter itself holds too much. The
  // room it waits for is what the reserve lets it take.
  const int64_t held = heldLocked(waiter.account);
  if (held + waiter.bytes > share_) return false;
  const int64_t top = held + waiter.bytes > reserveShare_ ? limit_ - reserve_
                      : held == waiter.own                 ? limit_
                                                           : limit_ - soleReserve_;
  if (top - used_ + waiter.coming >= waiter.bytes) return false;
  while (top - used_ + waiter.coming < waiter.bytes) {
    // By the holding to end: the account's youngest that may, and of
    // accounts holding as much, the youngest holding; a long transfer
    // begun earlier goes on. An account is asked only while its charges
    // that may end come to more than the waiter will hold once given its
    // bytes, or it keeps as much as it gives: so a light user's one
    // download (beside a listing being built, or a small answer) never
    // goes for a newcomer that would then hold as much. Between such
    // accounts ending one for another's makes nothing fairer, and the
    // youngest, the light user's short download most often, would go.
    const int64_t waiterHolds = unaskedLocked(waiter.account);
    struct Endable {
      uint64_t youngest = 0;
      int64_t bytes = 0;
    };
    std::unordered_map<std::string, Endable> endable;
    for (auto it = holdings_.rbegin(); it != holdings_.rend(); ++it) {
      const auto& [id, holding] = *it;
      if (holding.askedBy || holding.bytes <= 0 || holding.account == waiter.account) continue;
      Endable& charges = endable[holding.account];
      if (!charges.youngest) charges.youngest = id;
      charges.bytes += holding.bytes;
    }
    MostHolder<uint64_t> most;
    for (const auto& [account, charges] : endable) {
      const int64_t holds = unaskedLocked(account);
      const int64_t ending = holdings_.at(charges.youngest).bytes;
      if (charges.bytes <= waiterHolds + waiter.bytes && charges.bytes - ending < ending) continue;
      most.offer(charges.youngest, holds, ~charges.youngest);
    }
    if (!most.found() || most.newcomerGivesWay(waiterHolds)) return true;
    Holding& holding = holdings_.at(most.key());
    holding.askedBy = waiter.ticket;
    holding.askedBytes = holding.bytes;
    asked_[holding.account] += holding.bytes;
    waiter.coming += holding.bytes;
    endings.push_back(holding.giveWay);
  }
  return true;
}

uint64_t SharedBudget::wait(const std::string& account, int64_t bytes, std::function<void()> granted,
                            bool mayPassShare, int64_t own, uint64_t holding) {
  std::vector<std::function<void()>> given;
  uint64_t ticket = 0;
  {
    MutexLock lock(mu_);
    if (waiters_.size() >= maxWaiters_) return 0;
    ticket = nextTicket_++;
    waiters_.push_back(Waiter{ticket, account, bytes, std::move(granted), mayPassShare, own, holding});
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
    holding_ = std::exchange(other.holding_, 0);
  }
  return *this;
}

bool BudgetCharge::growTo(int64_t bytes) {
  if (bytes <= bytes_) return true;
  if (!budget_ || !budget_->take(account_, bytes - bytes_, bytes_, holding_)) return false;
  bytes_ = bytes;
  return true;
}

void BudgetCharge::shrinkTo(int64_t bytes) {
  if (bytes >= bytes_) return;
  if (budget_) budget_->give(account_, bytes_ - bytes, holding_);
  bytes_ = std::max<int64_t>(0, bytes);
}

void BudgetCharge::enroll(std::function<void()> giveWay) {
  if (budget_ && !holding_) holding_ = budget_->enroll(account_, bytes_, std::move(giveWay));
}

void BudgetCharge::withdraw() {
  if (budget_ && holding_) budget_->withdraw(std::exchange(holding_, 0));
}

}  // namespace zanvo
