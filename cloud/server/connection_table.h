// ConnectionTable: the server's open connections, counted all together, per
// address and per account, so that no one address, no one account, and no
// crowd of idle sockets keeps others out.
//
// A connection is idle while it waits: for its first request's head (it may
// have sent part of it), for the next request on a kept-alive connection,
// or while the server reads what a client still sends after an answer that
// closes the connection. When room is needed, the connection idle longest
// is closed for the newcomer (as nginx closes its idle connections when it
// runs out): when all maxConnections are open, the longest idle of all;
// when the newcomer's address has maxPerAddress open, the longest idle of
// that address's own. A connection in the middle of a request (its head
// read, its body, its answer) is never closed for another, nor a kept-alive
// one idle between requests for less than `idleGrace` (its client may be
// sending its next request on it right now); when none may go, the
// newcomer is refused. One that waits for its first request has no grace:
// sockets that say nothing would otherwise hold their places against
// newcomers.
//
// A connection belongs to an account once a request on it authenticated
// (claim). An account holds at most `accountShare` connections: the
// request of an account at its share is refused (it closes none of its
// own, or a crowd would trade its connections as fast as it opens them).
//
// A connection from a trusted proxy counts under no address until its
// request names the client behind it (moveTo); then it counts under that
// address, with the same cap.
//
// Addresses count as themselves, IPv6 addresses by their /64 network (one
// host usually holds a whole /64).
//
// Thread-safety: any thread. A connection's closer is called without the
// table's lock held, from the thread that needed the room.
#ifndef ZANVO_CLOUD_SERVER_CONNECTION_TABLE_H_
#define ZANVO_CLOUD_SERVER_CONNECTION_TABLE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include <chrono>

#include <boost/asio/ip/address.hpp>

#include "base/mutex.h"

namespace zanvo {

class ConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;

  // `accountShare` of 0: accounts are not limited.
  ConnectionTable(int maxConnections, int maxPerAddress, int accountShare = 0,
                  Clock::duration idleGrace = Clock::duration::zero());

  // The key a peer's connections are counted under.
  static std::string addressKey(const boost::asio::ip::address& address);

  // Admits a connection from `addressKey` (empty: not counted under an
  // address yet): its id, or 0 when it is refused. It may close an idle
  // connection to make room.
  uint64_t admit(const std::string& addressKey);
  // How the table closes the connection if it must make room; until it is
  // given, the connection is never chosen.
  void setCloser(uint64_t id, std::function<void()> closer);
  // The connection is idle (see above), or busy with a request.
  // `betweenRequests`: kept alive after an answer, so it has the grace.
  void idle(uint64_t id, bool betweenRequests = false);
  void busy(uint64_t id);
  void remove(uint64_t id);

  // The connection's request comes from `addressKey` (the client behind a
  // trusted proxy): it counts there from now on. False, and nothing
  // changed, when that address is at its cap and none of its connections
  // idles.
  bool moveTo(uint64_t id, const std::string& addressKey);
  // The connection's request is `account`'s. False, and nothing changed,
  // when the account holds its limit.
  bool claim(uint64_t id, const std::string& account);

  bool crowded() const;
  int open() const;

 private:
  struct Entry {
    std::string address;
    std::string account;
    std::function<void()> closer;
    uint64_t idleSince = 0;  // 0: busy
    Clock::time_point idleAt;
    bool graced = false;  // idle between requests
  };
  // Connections counted under one address or account; the idle ones by the
  // time they began to wait.
  struct Group {
    int count = 0;
    std::map<uint64_t, uint64_t> idle;
  };
  using Groups = std::unordered_map<std::string, Group>;

  void leaveIdle(Entry& entry) REQUIRES(mu_);
  void join(Groups& groups, const std::string& key) REQUIRES(mu_);
  void leave(Groups& groups, const std::string& key, const Entry& entry) REQUIRES(mu_);
  // Takes the longest idle of `pool` (other than `except`) out of the idle
  // ones and hands its closer over; empty when none idles past the grace.
  std::function<void()> evict(const std::map<uint64_t, uint64_t>& pool, uint64_t except = 0) REQUIRES(mu_);

  const int maxConnections_;
  const int maxPerAddress_;
  const int accountShare_;
  const Clock::duration idleGrace_;
  mutable Mutex mu_;
  uint64_t nextId_ GUARDED_BY(mu_) = 1;
  uint64_t nextTick_ GUARDED_BY(mu_) = 1;
  std::unordered_map<uint64_t, Entry> entries_ GUARDED_BY(mu_);
  Groups addresses_ GUARDED_BY(mu_);
  Groups accounts_ GUARDED_BY(mu_);
  std::map<uint64_t, uint64_t> idle_ GUARDED_BY(mu_);  // every idle connection, by when it began to wait
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_CONNECTION_TABLE_H_
