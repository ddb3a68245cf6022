// GuessThrottle: how long an address waits before its next token is looked
// up, so that clients guessing tokens cannot keep the database and the
// threads busy for everyone's new connections.
//
// Each address has a bucket of `burst` lookups that refills at `perSecond`.
// A lookup takes one before it goes to the database, waiting for it when
// the bucket is empty; a token that turns out valid gives it back, so an
// address whose clients hold valid tokens never waits. A lookup that would
// wait longer than `longestWait` is refused at once. Addresses whose
// buckets are full again are forgotten.
//
// With a `serverBurst`, every lookup also takes one from a bucket that all
// addresses share (refilled at `serverPerSecond`), so that guesses spread
// over many addresses reach the database no faster than that either.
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

  // Takes a lookup for `address`: how long to wait before it, or nothing
  // when it is refused (nothing taken).
  std::optional<Clock::duration> take(const std::string& address, Clock::time_point now = Clock::now());
  // The token was valid: the lookup goes back.
  void giveBack(const std::string& address, Clock::time_point now = Clock::now());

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
