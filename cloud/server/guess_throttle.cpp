/*
 * Keeps token buckets as a fractional count and the time it was last brought up to date, so
 * refills are computed on demand, without a timer. wait() refills, then turns what is missing into
 * a delay; charge() refills, then subtracts one, possibly below zero. Both sweep full buckets
 * first, under the same mutex.
 */
#include "cloud/server/guess_throttle.h"

#include <algorithm>

namespace zanvo {

void GuessThrottle::refill(Bucket& bucket, double burst, double perSecond, Clock::time_point now) {
  // A caller may read its clock before another thread gets the lock; moving `at` back would credit
  // the same time twice.
  if (now <= bucket.at) return;
  const double seconds = std::chrono::duration<double>(now - bucket.at).count();
  bucket.lookups = std::min(burst, bucket.lookups + seconds * perSecond);
  bucket.at = now;
}

GuessThrottle::Bucket& GuessThrottle::refilled(const std::string& address, Clock::time_point now) {
  auto [it, added] = buckets_.try_emplace(address, Bucket{burst_, now});
  if (!added) refill(it->second, burst_, perSecond_, now);
  return it->second;
}

// Lookups that failed beyond the bucket are owed below zero.
GuessThrottle::Clock::duration GuessThrottle::waitFor(const Bucket& bucket, double perSecond) {
  const double missing = 1.0 - bucket.lookups;
  if (missing <= 0) return Clock::duration::zero();
  // At 10 per second, a bucket at -1 lacks 2 and waits 200 ms; rounding up keeps the wait from
  // ending short of one lookup.
  return std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(missing / perSecond));
}

// Now and then, not at every lookup: a sweep reads every bucket.
void GuessThrottle::forgetFull(Clock::time_point now) {
  if (now - lastSweep_ < std::chrono::seconds(10)) return;
  lastSweep_ = now;
  std::erase_if(buckets_, [&](const auto& entry) {
    const Bucket& bucket = entry.second;
    // Dropping a full bucket loses nothing, since refilled() recreates it at `burst_`.
    return bucket.lookups + std::chrono::duration<double>(now - bucket.at).count() * perSecond_ >= burst_;
  });
}

void GuessThrottle::takeOne(Bucket& bucket, double perSecond) const {
  const double mostOwed = std::chrono::duration<double>(longestWait_).count() * perSecond;
  // With a one-second limit at 10 per second the floor is -10: 11 missing means 1.1 s, refused
  // until 100 ms pass.
  bucket.lookups = std::max(-mostOwed, bucket.lookups - 1.0);
}

std::optional<GuessThrottle::Clock::duration> GuessThrottle::wait(const std::string& address, Clock::time_point now) {
  MutexLock lock(mu_);
  forgetFull(now);
  auto wait = Clock::duration::zero();
  // An address that never failed has no bucket, and gets none here.
  if (auto it = buckets_.find(address); it != buckets_.end()) {
    refill(it->second, burst_, perSecond_, now);
    wait = waitFor(it->second, perSecond_);
  }
  if (serverBurst_ > 0) {
    refill(server_, serverBurst_, serverPerSecond_, now);
    wait = std::max(wait, waitFor(server_, serverPerSecond_));
  }
  if (wait > longestWait_) return std::nullopt;
  return wait;
}

void GuessThrottle::charge(const std::string& address, Clock::time_point now) {
  MutexLock lock(mu_);
  forgetFull(now);
  takeOne(refilled(address, now), perSecond_);
  if (serverBurst_ > 0) {
    refill(server_, serverBurst_, serverPerSecond_, now);
    takeOne(server_, serverPerSecond_);
  }
}

size_t GuessThrottle::addresses() const {
  MutexLock lock(mu_);
  return buckets_.size();
}

}  // namespace zanvo
