// SharedBudget: bytes that the requests of all accounts draw on together
// (JSON bodies and their trees, answers waiting for slow readers, uploads on
// their way to disk). Nothing is taken beyond `limit` all together, and no
// account takes more than `share` of it. The last `reserve` bytes go only
// to accounts that hold at most `reserveShare` once they took them, and of
// those the last `soleReserve` only to a charge whose account holds
// nothing beside it: most of the time a few accounts that fill their
// shares, or many that each hold a little, leave room for others at once.
//
// When a request cannot take what it needs, the budget follows the rule
// of fair_share.h: the account holding the most gives way to one holding
// less. A charge that can end early (a body being read, an answer waiting
// for its reader) is enrolled with how it ends; a waiter whose account
// holds less than the most asks enrolled charges of the account holding
// the most (counting what was asked of it already; of accounts holding as
// much, the one whose charge is youngest), its youngest first, to end
// (so a long download begun earlier goes on), until what is
// free and what is coming covers what it waits for. An account is asked
// only while its charges that may end come to more than the waiter will
// hold once given its bytes, or it keeps as much as it gives; otherwise
// it is within its fair share beside the waiter and is passed over (the
// waiter may wait for bytes given back). So no reserve, share or number of accounts
// keeps a newcomer that holds less out, and no crowd of newcomers ends a
// light account's one download.
//
// Requests take bytes as they come to need them and give them back when
// done. A request that cannot take what it needs now may wait: waiters are
// handed freed bytes in the order they came (one that does not fit yet
// lets later ones pass), and at most `maxWaiters` wait at once.
//
// BudgetCharge holds what one request took and gives it back when it ends.
//
// Thread-safety: SharedBudget may be used from any thread; a waiter's
// callback and a charge's ending run on the thread that frees the bytes
// or waits, without the budget's lock held. A BudgetCharge is used by one
// thread at a time.
#ifndef ZANVO_CLOUD_SERVER_SHARED_BUDGET_H_
#define ZANVO_CLOUD_SERVER_SHARED_BUDGET_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"

namespace zanvo {

class SharedBudget {
 public:
  SharedBudget(int64_t limit, int64_t share, int64_t reserve = 0, int64_t reserveShare = 0, int64_t soleReserve = 0,
               size_t maxWaiters = 4096)
      : limit_(limit), share_(share), reserve_(reserve), reserveShare_(reserveShare),
        soleReserve_(std::min(soleReserve, reserve)), maxWaiters_(maxWaiters) {}

  // Takes `bytes` for `account`, a charge that holds `own` of what the
  // account holds already; false, and nothing taken, when that would pass
  // the limit, the account's share or the reserve.
  // `holding`: the enrolled charge they are for (0: none).
  bool take(const std::string& account, int64_t bytes, int64_t own = 0, uint64_t holding = 0);
  void give(const std::string& account, int64_t bytes, uint64_t holding = 0);
  // A charge of `account` holding `bytes` that `giveWay` can end early
  // (it gives its bytes back soon after): its id, never 0.
  uint64_t enroll(const std::string& account, int64_t bytes, std::function<void()> giveWay);
  // The charge cannot be ended any more, or ended.
  void withdraw(uint64_t holding);

  // Whether one request could ever hold `bytes`: an account's share, once
  // the account's other requests gave theirs back.
  bool couldEverHold(int64_t bytes) const { return bytes <= std::min(share_, limit_); }
  // Waits until `account` can take `bytes`, then takes them and calls
  // `granted`. Its ticket (never 0), or 0 when too many wait already.
  // With `mayPassShare`, the waiter may take them beyond the account's
  // share (at most a share beyond, never into the reserve) when no other
  // request of the account is beyond it: requests that each hold part of
  // the share (bodies read) and wait for more (to read them) would
  // otherwise wait for one another.
  uint64_t wait(const std::string& account, int64_t bytes, std::function<void()> granted, bool mayPassShare = false,
                int64_t own = 0, uint64_t holding = 0);
  // Stops a wait: true when it was still waiting (nothing taken, `granted`
  // never runs); false when the bytes were given (`granted` runs or ran).
  bool cancel(uint64_t ticket);

  int64_t limit() const { return limit_; }
  int64_t share() const { return share_; }
  int64_t used() const;
  int64_t usedBy(const std::string& account) const;

 private:
  struct Waiter {
    uint64_t ticket;
    std::string account;
    int64_t bytes;
    std::function<void()> granted;
    bool mayPassShare;
    int64_t own;
    uint64_t holding;
    int64_t coming = 0;  // of enrolled charges asked to end for it
  };
  struct Holding {
    std::string account;
    int64_t bytes = 0;
    std::function<void()> giveWay;
    uint64_t askedBy = 0;  // the waiter it was asked to end for
    int64_t askedBytes = 0;  // what it held then
  };
  // Under mu_.
  void handOutLocked(std::vector<std::function<void()>>& granted) REQUIRES(mu_);
  // Asks enrolled charges to end for `waiter` by the rule (fair_share.h);
  // false when it needed not look.
  bool askToGiveWay(Waiter& waiter, std::vector<std::function<void()>>& endings) REQUIRES(mu_);
  bool fits(int64_t held, int64_t bytes, int64_t own) const REQUIRES(mu_);
  bool mayPass(const Waiter& waiter) const REQUIRES(mu_);
  void takeLocked(const std::string& account, int64_t bytes, uint64_t holding) REQUIRES(mu_);
  int64_t heldLocked(const std::string& account) const REQUIRES(mu_);
  // What the account holds that it was not asked to give back.
  int64_t unaskedLocked(const std::string& account) const REQUIRES(mu_);

  const int64_t limit_;
  const int64_t share_;
  const int64_t reserve_;
  const int64_t reserveShare_;
  const int64_t soleReserve_;
  const size_t maxWaiters_;
  mutable Mutex mu_;
  int64_t used_ GUARDED_BY(mu_) = 0;
  std::unordered_map<std::string, int64_t> accounts_ GUARDED_BY(mu_);
  std::unordered_map<std::string, bool> passing_ GUARDED_BY(mu_);  // accounts beyond their share
  std::list<Waiter> waiters_ GUARDED_BY(mu_);  // oldest first
  uint64_t nextTicket_ GUARDED_BY(mu_) = 1;
  std::map<uint64_t, Holding> holdings_ GUARDED_BY(mu_);  // enrolled, oldest first
  std::unordered_map<std::string, int64_t> asked_ GUARDED_BY(mu_);  // of each account's, asked to end
  uint64_t nextHolding_ GUARDED_BY(mu_) = 1;
};

class BudgetCharge {
 public:
  BudgetCharge() = default;
  BudgetCharge(SharedBudget& budget, std::string account) : budget_(&budget), account_(std::move(account)) {}
  BudgetCharge(BudgetCharge&& other) noexcept { *this = std::move(other); }
  BudgetCharge& operator=(BudgetCharge&& other) noexcept;
  ~BudgetCharge() { release(); }

  // The charge can be ended early by `giveWay` (SharedBudget::enroll),
  // until withdraw() or release().
  void enroll(std::function<void()> giveWay);
  void withdraw();
  uint64_t holding() const { return holding_; }

  // Raises the charge to `bytes` (never lowers it); false when the budget
  // cannot give the difference, and the charge stays as it was.
  bool growTo(int64_t bytes);
  // Whether the budget could ever give this charge `bytes`.
  bool couldGrowTo(int64_t bytes) const { return bytes <= bytes_ || (budget_ && budget_->couldEverHold(bytes)); }
  // Counts `bytes` more that the budget gave this charge's account on a
  // wait (SharedBudget::wait).
  void adopt(int64_t bytes) { bytes_ += bytes; }
  // Lowers the charge to `bytes` (never raises it).
  void shrinkTo(int64_t bytes);
  // Gives all back, then withdraws: a waiter it was asked to end for
  // finds the bytes free before it would ask another.
  void release() {
    shrinkTo(0);
    withdraw();
  }
  int64_t bytes() const { return bytes_; }
  SharedBudget* budget() const { return budget_; }
  const std::string& account() const { return account_; }

 private:
  SharedBudget* budget_ = nullptr;
  std::string account_;
  int64_t bytes_ = 0;
  uint64_t holding_ = 0;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_SHARED_BUDGET_H_
