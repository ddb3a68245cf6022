// RecentTokens: the hashes of tokens that authenticated lately, so that
// their lookups skip the guess throttle: a valid token never waits behind
// the guesses of others at its address. Only a lookup that succeeded adds
// a hash, so guessing cannot fill it; each lookup still goes to the
// database, so a revoked token is refused at once (and leaves). At most
// `capacity` hashes, the least recently used going first.
//
// Thread-safety: any thread.
#ifndef ZANVO_CLOUD_SERVER_RECENT_TOKENS_H_
#define ZANVO_CLOUD_SERVER_RECENT_TOKENS_H_

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "base/mutex.h"

namespace zanvo {

class RecentTokens {
 public:
  explicit RecentTokens(size_t capacity) : capacity_(capacity) {}

  bool contains(const std::string& hash) const;
  // The token authenticated now.
  void add(const std::string& hash);
  // The token was refused.
  void remove(const std::string& hash);
  size_t size() const;

 private:
  const size_t capacity_;
  mutable Mutex mu_;
  std::list<std::string> order_ GUARDED_BY(mu_);  // most recently used first
  std::unordered_map<std::string, std::list<std::string>::iterator> index_ GUARDED_BY(mu_);
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_RECENT_TOKENS_H_
