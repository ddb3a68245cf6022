#include "cloud/server/recent_tokens.h"

namespace zanvo {

bool RecentTokens::contains(const std::string& hash) const {
  MutexLock lock(mu_);
  return index_.count(hash) > 0;
}

void RecentTokens::add(const std::string& hash) {
  MutexLock lock(mu_);
  if (auto it = index_.find(hash); it != index_.end()) {
    order_.splice(order_.begin(), order_, it->second);
    return;
  }
  if (capacity_ == 0) return;
  if (index_.size() >= capacity_) {
    index_.erase(order_.back());
    order_.pop_back();
  }
  order_.push_front(hash);
  index_[hash] = order_.begin();
}

void RecentTokens::remove(const std::string& hash) {
  MutexLock lock(mu_);
  auto it = index_.find(hash);
  if (it == index_.end()) return;
  order_.erase(it->second);
  index_.erase(it);
}

size_t RecentTokens::size() const {
  MutexLock lock(mu_);
  return index_.size();
}

}  // namespace zanvo
