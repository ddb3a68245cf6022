// RecentTokens: the hashes of tokens the database answered for lately, at
// most `capacity` of them, the least recently used going first. The server
// keeps two: tokens that authenticated (their lookups never wait behind
// failed ones; each still goes to the database, so a revoked token is
// refused at once and leaves), and tokens the database refused (asked
// again, they are refused without a lookup). Only the database's answer
// adds a hash, so guessing cannot fill either. With a hash goes what the
// database said of it (the account), so that an account's shares can be
// checked before its token's next lookup.
//
// Thread-safety: any thread.
#ifndef ZANVO_CLOUD_SERVER_RECENT_TOKENS_H_
#define ZANVO_CLOUD_SERVER_RECENT_TOKENS_H_

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/mutex.h"

namespace zanvo {

class RecentTokens {
 public:
  explicit RecentTokens(size_t capacity) : capacity_(capacity) {}

  bool contains(const std::string& hash) const;
  // What was added with the hash, when it is here.
  std::optional<std::string> find(const std::string& hash) const;
  // The database answered for the token now (with `said`).
  void add(const std::string& hash, const std::string& said = {});
  // The database's answer changed: the token is no longer here.
  void remove(const std::string& hash);
  size_t size() const;

 private:
  const size_t capacity_;
  mutable Mutex mu_;
  struct Known {
    std::string said;
    std::list<std::string>::iterator at;
  };
  std::list<std::string> order_ GUARDED_BY(mu_);  // most recently used first
  std::unordered_map<std::string, Known> index_ GUARDED_BY(mu_);
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_RECENT_TOKENS_H_
