// StoreTurns: which requests go to the store now and which wait their turn.
//
// The store's work blocks the I/O thread it runs on, and requests that wait
// for the database (for their account's share of its connections, or a
// lock) would otherwise hold every thread, for everyone. So:
//  - an account has at most `maxRequests` requests in work at once
//    (enter() refuses more: the server answers 429);
//  - at most `share` of them are at the store at once;
//  - once `crowd` requests of all accounts are at the store, only accounts
//    that have none there go in, so the last threads are kept for them;
//  - the rest wait, holding no thread, and go in arrival order (across all
//    accounts) as turns end, each as soon as the rules above let it.
// An account's entry lives while it has a request in work, at the store or
// waiting.
//
// Thread-safety: any thread. A waiter's `later` runs on the thread that
// ends a turn (done()), without the table's lock held; it must not block.
#ifndef ZANVO_CLOUD_SERVER_STORE_TURNS_H_
#define ZANVO_CLOUD_SERVER_STORE_TURNS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/mutex.h"

namespace zanvo {

class StoreTurns {
 public:
  StoreTurns(int maxRequests, int share, int crowd) : maxRequests_(maxRequests), share_(share), crowd_(crowd) {}

  // Counts a request of `account` in; false when it has maxRequests already.
  bool enter(const std::string& account);
  // Counts it out again, after done() (a download's pieces go to the store
  // after it left).
  void leave(const std::string& account);

  // For a request counted in: true when it may go to the store now (its
  // turn is taken: the caller works, then calls done()); else false, and
  // `later` runs when its turn comes (the turn taken for it).
  bool takeOrWait(const std::string& account, std::function<void()> later);
  // A turn of `account` ends: the waiters that may go now go, the oldest
  // first.
  void done(const std::string& account);

  // Requests at the store now, all together and of `account`.
  int atStore() const;
  int atStore(const std::string& account) const;
  // Accounts with an entry: those with a request in work.
  size_t accounts() const;

 private:
  struct Work {
    int requests = 0;
    int atStore = 0;
    std::deque<std::pair<uint64_t, std::function<void()>>> waiting;  // by arrival
  };
  using Accounts = std::unordered_map<std::string, Work>;
  // Under mu_.
  bool mayGo(const Work& work) const REQUIRES(mu_) { return work.atStore < share_ && (atStore_ < crowd_ || work.atStore == 0); }
  void forgetIfIdle(Accounts::iterator it) REQUIRES(mu_);

  const int maxRequests_;
  const int share_;
  const int crowd_;
  mutable Mutex mu_;
  Accounts accounts_ GUARDED_BY(mu_);
  int atStore_ GUARDED_BY(mu_) = 0;
  uint64_t arrivals_ GUARDED_BY(mu_) = 0;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_STORE_TURNS_H_
