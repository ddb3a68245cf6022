/*
 * Keeps a bounded, mutex-guarded map from hash to string, evicting the hash least recently added;
 * lookups leave the order alone.
 */
#include "cloud/server/recent_tokens.h"

namespace zanvo {

bool RecentTokens::contains(const std::string& hash) const {
  MutexLock lock(mu_);
  return index_.count(hash) > 0;
}

std::optional<std::string> RecentTokens::find(const std::string& hash) const {
  MutexLock lock(mu_);
  auto it = index_.find(hash);
  if (it == index_.end()) return std::nullopt;
  return it->second.said;
}

void RecentTokens::add(const std::string& hash, const std::string& said) {
  MutexLock lock(mu_);
  if (auto it = index_.find(hash); it != index_.end()) {
    it->second.said = said;
    // Splicing relinks the node, so the iterator kept in `at` stays valid.
    order_.splice(order_.begin(), order_, it->second.at);
    return;
  }
  // With capacity zero, back() below would run on an empty list.
  if (capacity_ == 0) return;
  if (index_.size() >= capacity_) {
    // Erase from the index first: pop_back() destroys the key.
    index_.erase(order_.back());
    order_.pop_back();
  }
  order_.push_front(hash);
  index_[hash] = Known{said, order_.begin()};
}

void RecentTokens::remove(const std::string& hash) {
  MutexLock lock(mu_);
  auto it = index_.find(hash);
  if (it == index_.end()) return;
  // Needs `it`, so it precedes the index erase.
  order_.erase(it->second.at);
  index_.erase(it);
}

size_t RecentTokens::size() const {
  MutexLock lock(mu_);
  return index_.size();
}

}  // namespace zanvo
