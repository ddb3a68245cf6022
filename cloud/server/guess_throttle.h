// GuessThrottle: how long a token lookup from an address waits, so that
// tokens the database refuses cannot keep it and the threads busy for
// everyone else.
//
// Each address has a bucket of `burst` lookups that refills at `perSecond`.
// Only a lookup that failed (the database refused its token) takes one
// from it, after the fact; a lookup of a valid token takes nothing, so
// clients with valid tokens never drain their address. A lookup waits only
// while its address's bucket holds less than one, and one that would wait
// longer than `longestWait` is refused at once. A bucket owes at most
// `longestWait` of refills, however many lookups failed at once. Addresses
// whose buckets are full again are forgotten.
//
// With a `serverBurst`, every failed lookup also takes one from a bucket
// that all addresses share (refilled at `serverPerSecond`), and a lookup
// waits for that one too, so that failures spread over many addresses
// reach the database no faster than that either.
//
// Thread-safety: any thread.
#ifndef ZANVO_CLOUD_SERVER_GUESS_THROTTLE_H_
#define ZANVO_CLOUD_SERVER_GUESS_THROTTLE_H_

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/mutex.h"

namespace zanvo {

class GuessThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  GuessThrottle(double burst, double perSecond, Clock::duration longestWait, double serverBurst = 0,
                double serverPerSecond = 0)
      : burst_(burst), perSecond_(perSecond), longestWait_(longestWait), serverBurst_(serverBurst),
        serverPerSecond_(serverPerSecond), server_{serverBurst, Clock::time_point{}} {}

  // How long a lookup for `address` waits before it goes, or nothing when
  // it is refused. Takes nothing.
  std::optional<Clock::duration> wait(const std::string& address, Clock::time_point now = Clock::now());
  // A lookup for `address` failed: it takes one from its buckets.
  void charge(const std::string& address, Clock::time_point now = Clock::now());

  size_t addresses() const;

 private:
  struct Bucket {
    double lookups;
    Clock::time_point at;
  };
  // Under mu_: the bucket refilled to `now`.
  Bucket& refilled(const std::string& address, Clock::time_point now) REQUIRES(mu_);
  static void refill(Bucket& bucket, double burst, double perSecond, Clock::time_point now);
  static Clock::duration waitFor(const Bucket& bucket, double perSecond);
  // One lookup taken, the debt bounded by the longest wait.
  void takeOne(Bucket& bucket, double perSecond) const;
  void forgetFull(Clock::time_point now) REQUIRES(mu_);

  const double burst_;
  const double perSecond_;
  const Clock::duration longestWait_;
  const double serverBurst_;
  const double serverPerSecond_;
  mutable Mutex mu_;
  std::unordered_map<std::string, Bucket> buckets_ GUARDED_BY(mu_);
  Bucket server_ GUARDED_BY(mu_);  // all addresses' (with a serverBurst)
  Clock::time_point lastSweep_ GUARDED_BY(mu_){};
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_GUESS_THROTTLE_H_
