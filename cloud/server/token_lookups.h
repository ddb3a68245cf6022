// Token lookups in the database, off the I/O threads.
//
// A request whose token the server may have issued waits here for its
// lookup, holding no thread. A few workers, each with a database connection
// of its own (PgPool's lookup connections), run the lookups, so no lookup
// waits behind an account's work for a connection, and no I/O thread waits
// for a lookup.
//
// A waiting lookup counts under its holder: the account, when the token
// authenticated lately and so names it without the database, else the
// client's address. At most `capacity` wait. When the line is full the one
// rule (fair_share.h) picks what gives way: the newest waiting lookup of
// the holder with the most waiting, or the newcomer when its holder waits
// as many as the most. A free worker takes the oldest lookup of the holder
// that has the fewest running, of those the one whose last lookup began
// longest ago: holders take turns, so one holder's crowd takes no turn
// from a holder with one lookup, even on a single connection.
//
// Thread-safety: LookupLine is a value of one thread (TokenLookups' lock
// guards it); TokenLookups, any thread. A lookup's `gaveWay` runs on the
// thread of the add() that displaced it, `run` on a worker; neither with a
// lock held, and neither may block for long.
#ifndef ZANVO_CLOUD_SERVER_TOKEN_LOOKUPS_H_
#define ZANVO_CLOUD_SERVER_TOKEN_LOOKUPS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/mutex.h"

namespace zanvo {

struct TokenLookup {
  std::function<void()> run;      // the lookup, and handing on its answer
  std::function<void()> gaveWay;  // it will not run: its client is told to try again
};

class LookupLine {
 public:
  explicit LookupLine(size_t capacity) : capacity_(capacity) {}

  // Adds a lookup of `holder`; false when the line is full and the
  // newcomer is what gives way. A waiting lookup that gives way for it is
  // moved to `gaveWay`.
  bool add(const std::string& holder, TokenLookup lookup, std::vector<TokenLookup>& gaveWay);
  // The lookup to run next (see above), counted as running for its holder
  // until finished(holder); nothing when none waits.
  std::optional<std::pair<std::string, TokenLookup>> next();
  void finished(const std::string& holder);

  size_t waiting() const { return waiting_; }
  size_t waiting(const std::string& holder) const;
  int running(const std::string& holder) const;

 private:
  struct Holder {
    int running = 0;
    uint64_t lastStart = 0;  // when its last lookup began, in starts; 0: none yet
    std::deque<std::pair<uint64_t, TokenLookup>> waiting;  // by arrival
  };
  using Holders = std::unordered_map<std::string, Holder>;
  static bool goesBefore(const Holder& one, const Holder& other);
  void forgetIfIdle(Holders::iterator it);

  const size_t capacity_;
  Holders holders_;
  size_t waiting_ = 0;
  uint64_t arrivals_ = 0;
  uint64_t starts_ = 0;
};

class TokenLookups {
 public:
  // Starts `workers` threads (at least one).
  TokenLookups(int workers, size_t capacity);
  // The running lookups end first; those still waiting are dropped unrun.
  ~TokenLookups();
  TokenLookups(const TokenLookups&) = delete;
  TokenLookups& operator=(const TokenLookups&) = delete;

  // False when the line is full and this lookup gives way (its client is
  // told to try again by the caller); a lookup it displaced is told so.
  bool add(const std::string& holder, TokenLookup lookup);
  size_t waiting() const;

 private:
  void work();

  mutable Mutex mu_;
  CondVar wake_;
  LookupLine line_ GUARDED_BY(mu_);
  bool stopping_ GUARDED_BY(mu_) = false;
  std::vector<std::thread> workers_;
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_TOKEN_LOOKUPS_H_
