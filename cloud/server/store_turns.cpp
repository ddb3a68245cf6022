/*
 * Counts each account's requests in work and at the store and queues the callbacks of those that
 * must wait, all under one mutex. A turn comes from takeOrWait() and goes back through done(),
 * which counts the next waiters in before it runs their callbacks. An entry is erased once both
 * counts and its queue are empty.
 */
#include "cloud/server/store_turns.h"

#include <vector>

namespace zanvo {

bool StoreTurns::enter(const std::string& account) {
  MutexLock lock(mu_);
  auto [it, fresh] = accounts_.try_emplace(account);
  if (it->second.requests >= maxRequests_) {
    // With maxRequests 0 even a first request is refused, and the entry just made for it must go.
    if (fresh) accounts_.erase(it);
    return false;
  }
  ++it->second.requests;
  return true;
}

void StoreTurns::leave(const std::string& account) {
  MutexLock lock(mu_);
  auto it = accounts_.find(account);
  if (it == accounts_.end()) return;
  --it->second.requests;
  forgetIfIdle(it);
}

void StoreTurns::forgetIfIdle(Accounts::iterator it) {
  if (it->second.requests <= 0 && it->second.atStore <= 0 && it->second.waiting.empty()) accounts_.erase(it);
}

bool StoreTurns::takeOrWait(const std::string& account, std::function<void()> later) {
  MutexLock lock(mu_);
  Work& mine = accounts_[account];
  // One that comes after its account's waiters waits behind them.
  if (!mine.waiting.empty() || !mayGo(mine)) {
    mine.waiting.emplace_back(arrivals_++, std::move(later));
    return false;
  }
  ++mine.atStore;
  ++atStore_;
  return true;
}

void StoreTurns::done(const std::string& account) {
  std::vector<std::function<void()>> next;
  {
    MutexLock lock(mu_);
    auto it = accounts_.find(account);
    if (it == accounts_.end()) return;
    --it->second.atStore;
    --atStore_;
    // Each turn given changes what mayGo() answers, so the table is scanned afresh. Share 2, crowd
    // 3, one each of a and b left there: b2 makes it 3, then a2 is barred but c2 goes, c having
    // none.
    for (;;) {
      Work* oldest = nullptr;
      for (auto& [name, work] : accounts_)
        if (!work.waiting.empty() && mayGo(work) &&
            (!oldest || work.waiting.front().first < oldest->waiting.front().first))
          oldest = &work;
      if (!oldest) break;
      next.push_back(std::move(oldest->waiting.front().second));
      oldest->waiting.pop_front();
      ++oldest->atStore;
      ++atStore_;
    }
    // Accounts let in above have a turn and stay, so only this one can be idle.
    forgetIfIdle(it);
  }
  for (auto& go : next) go();
}

int StoreTurns::atStore() const {
  MutexLock lock(mu_);
  return atStore_;
}

int StoreTurns::atStore(const std::string& account) const {
  MutexLock lock(mu_);
  auto it = accounts_.find(account);
  return it == accounts_.end() ? 0 : it->second.atStore;
}

size_t StoreTurns::accounts() const {
  MutexLock lock(mu_);
  return accounts_.size();
}

}  // namespace zanvo
