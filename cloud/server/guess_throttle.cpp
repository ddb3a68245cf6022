#include "cloud/server/guess_throttle.h"

#include <algorithm>

namespace zanvo {

void GuessThrottle::refill(Bucket& bucket, double burst, double perSecond, Clock::time_point now) {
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

// Lookups already promised to waiting connections are below zero.
GuessThrottle::Clock::duration GuessThrottle::waitFor(const Bucket& bucket, double perSecond) {
  const double missing = 1.0 - bucket.lookups;
  if (missing <= 0) return Clock::duration::zero();
  return std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(missing / perSecond));
}

// Now and then, not at every lookup: a sweep reads every bucket.
void GuessThrottle::forgetFull(Clock::time_point now) {
  if (now - lastSweep_ < std::chrono::seconds(10)) return;
  lastSweep_ = now;
  std::erase_if(buckets_, [&](const auto& entry) {
    const Bucket& bucket = entry.second;
    return bucket.lookups + std::chrono::duration<double>(now - bucket.at).count() * perSecond_ >= burst_;
  });
}

std::optional<GuessThrottle::Clock::duration> GuessThrottle::take(const std::string& address, Clock::time_point now) {
  MutexLock lock(mu_);
  forgetFull(now);
  Bucket& bucket = refilled(address, now);
  auto wait = waitFor(bucket, perSecond_);
  if (serverBurst_ > 0) {
    refill(server_, serverBurst_, serverPerSecond_, now);
    wait = std::max(wait, waitFor(server_, serverPerSecond_));
  }
  if (wait > longestWait_) return std::nullopt;
  bucket.lookups -= 1.0;
  if (serverBurst_ > 0) server_.lookups -= 1.0;
  return wait;
}

void GuessThrottle::giveBack(const std::string& address, Clock::time_point now) {
  MutexLock lock(mu_);
  Bucket& bucket = refilled(address, now);
  bucket.lookups = std::min(burst_, bucket.lookups + 1.0);
  if (serverBurst_ > 0) {
    refill(server_, serverBurst_, serverPerSecond_, now);
    server_.lookups = std::min(serverBurst_, server_.lookups + 1.0);
  }
}

size_t GuessThrottle::addresses() const {
  MutexLock lock(mu_);
  return buckets_.size();
}

}  // namespace zanvo
