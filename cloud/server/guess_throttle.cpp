#include "cloud/server/guess_throttle.h"

#include <algorithm>

namespace zanvo {

GuessThrottle::Bucket& GuessThrottle::refilled(const std::string& address, Clock::time_point now) {
  auto [it, added] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& bucket = it->second;
  if (!added && now > bucket.at) {
    const double seconds = std::chrono::duration<double>(now - bucket.at).count();
    bucket.lookups = std::min(burst_, bucket.lookups + seconds * perSecond_);
    bucket.at = now;
  }
  return bucket;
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
  // Lookups already promised to waiting connections are below zero.
  const double missing = 1.0 - bucket.lookups;
  const auto wait = missing <= 0 ? Clock::duration::zero()
                                 : std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(missing / perSecond_));
  if (wait > longestWait_) return std::nullopt;
  bucket.lookups -= 1.0;
  return wait;
}

void GuessThrottle::giveBack(const std::string& address, Clock::time_point now) {
  MutexLock lock(mu_);
  Bucket& bucket = refilled(address, now);
  bucket.lookups = std::min(burst_, bucket.lookups + 1.0);
}

size_t GuessThrottle::addresses() const {
  MutexLock lock(mu_);
  return buckets_.size();
}

}  // namespace zanvo
