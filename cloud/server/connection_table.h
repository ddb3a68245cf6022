// ConnectionTable: the server's open connections, counted all together, per
// address and per account, so that no one address, no one account, and no
// crowd of idle sockets keeps others out.
//
// Two pools: all maxConnections, and each address's maxPerAddress. When a
// pool is full, the holder that holds the most of it gives way (see
// fair_share.h): a connection belongs to its account once a request on it
// authenticated (claim), and until then to its address. Of holders holding
// as much, an address's goes before an account's, then the one whose
// connection idled longest. The holder's connection idle longest is closed
// for the newcomer (an idle one waits for its first head, or for the next
// request on a kept-alive connection), however short its wait; when none
// of its connections idles, one busy with a request closes once its
// request is answered. A newcomer whose account holds as much as the most
// is refused. No grace protects an account's connection: whoever holds the
// most gives way, and no other holder's. (Of the connections no account
// holds yet, one that waits for its first request goes only once it said
// nothing for a second; a younger one is read first, and judged as a
// newcomer.)
//
// Only a silent or idle connection is closed for room, and its socket is
// asked at the moment of choosing: one with bytes of a request waiting is
// passed over (and a closer that finds a request begun since leaves it to
// be answered), and one whose client has sent nothing at all within a
// second of its admission is young, never taken for a silent socket.
//
// Whose a newcomer is shows only in its request, so a newcomer that finds
// a pool full is admitted beyond it (on probation: at most as many again
// as the pool holds), its head is read, and claim() settles its place by
// the rule above: its request is served, or answered 503 and its
// connection closed. A connection on probation whose request authenticates
// nobody takes no place: it closes after its answer. When a pool holds
// twice its size, not counting those leaving, an address's connections
// whose peer left count no more there (gone: only the table's own bound,
// of descriptors, counts them), then the newcomer's holder's silent
// connection waiting longest goes; if none may, the newcomer is turned
// away: leaving from its admission, its request answered 503. Only at
// four times the pool's size, counting those leaving, is a newcomer
// refused unread.
//
// A connection that answered its last request and reads out what its
// client still sends (so that the client reads the answer, not a reset)
// is leaving: it counts against the pool's fourfold bound, not against the
// pool, and is never closed for a newcomer (its own reading is bounded in
// time). Connections chosen to give way are leaving too.
//
// An account holds at most `accountShare` connections: the request of an
// account at its share is refused (it closes none of its own).
//
// A connection from a trusted proxy counts under no address until its
// request names the client behind it (moveTo); then it counts under that
// address, with the same rule.
//
// Addresses count as themselves, IPv6 addresses by their /64 network (one
// host usually holds a whole /64).
//
// Thread-safety: any thread. A connection's closer is called without the
// table's lock held, from the thread that needed the room.
#ifndef ZANVO_CLOUD_SERVER_CONNECTION_TABLE_H_
#define ZANVO_CLOUD_SERVER_CONNECTION_TABLE_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "base/mutex.h"

namespace zanvo {

class ConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;

  // `accountShare` of 0: accounts are not limited. A connection that said
  // nothing of its first request for `silentAfter` is a silent socket (see
  // above).
  ConnectionTable(int maxConnections, int maxPerAddress, int accountShare = 0,
                  Clock::duration silentAfter = std::chrono::seconds(1));

  // The key a peer's connections are counted under.
  static std::string addressKey(const boost::asio::ip::address& address);

  // Admits a connection from `addressKey` (empty: not counted under an
  // address yet): its id, or 0 when a pool is at its fourfold bound
  // (above); at twice, turned away. It may close an idle connection of the
  // holder that holds the most.
  uint64_t admit(const std::string& addressKey);
  // Whether the connection was turned away at its admission (see above):
  // its request is answered 503 as it comes.
  bool turnedAway(uint64_t id) const;
  // How the table closes the connection if it must make room, and its
  // socket (`fd`), which the table asks at the moment of choosing whether
  // a request waits unread or its peer left; until the closer is given,
  // the connection is never chosen. The closer must not close a
  // connection on which a request came since (it closes after its answer).
  void setCloser(uint64_t id, std::function<void()> closer, int fd = -1);
  // The connection waits for a request's head, or is busy with a request,
  // or is leaving (see above).
  void idle(uint64_t id);
  void busy(uint64_t id);
  void leaving(uint64_t id);
  void remove(uint64_t id);

  // The connection's request comes from `addressKey` (the client behind a
  // trusted proxy): it counts there from now on, on probation if that
  // address is full. False, and nothing changed, when that address is at
  // its bound.
  bool moveTo(uint64_t id, const std::string& addressKey);

  enum class Claim {
    kHeld,     // the connection is the account's
    kAtShare,  // the account holds its share already
    kNoRoom,   // on probation, and its account holds the most of a full pool
  };
  // The connection's request is `account`'s. Refused: nothing changed but
  // that the connection is leaving.
  Claim claim(uint64_t id, const std::string& account);
  // Whether the connection must close once its request is answered: it
  // gives way to another, or its request took no place in a full pool.
  bool mustClose(uint64_t id) const;

  bool crowded() const;
  int open() const;

  // Whether a connection from `addressKey` admitted now would find a pool
  // at its bound (admit would close one unread).
  bool atBound(const std::string& addressKey) const;

  // The process needs a descriptor: an idle connection of the holder
  // holding the most of the table closes, as for a newcomer. False when
  // that holder has none that may go.
  bool freeOne();

 private:
  struct Entry {
    std::string address;
    std::string account;
    std::function<void()> closer;
    uint64_t idleSince = 0;  // 0: not idle
    Clock::time_point idleAt;
    bool leaving = false;
    bool onProbation = false;
    bool turnedAway = false;
    bool firstRequest = true;  // no head came yet
    bool gone = false;         // its peer left: counted only by the table
    Clock::time_point admittedAt;
    int fd = -1;
    uint64_t inode = 0;
  };
  // What a connection's socket shows at the moment of choosing.
  enum class Wire {
    kQuiet,  // nothing waits: a silent or idle connection
    kYoung,  // new, and its client has sent nothing yet
    kAsked,  // bytes of a request wait unread
    kGone,   // its peer left, or the socket closed
  };
  // Connections counted under one key: an address, a holder of the table
  // (an account, or an address for what no account holds), or a holder
  // within an address. The idle ones by when they began to wait.
  struct Group {
    int count = 0;
    int leaving = 0;
    std::set<uint64_t> members;
    std::map<uint64_t, uint64_t> idle;
    int held() const { return count - leaving; }
  };
  using Groups = std::map<std::string, Group>;
  // A pool: its groups of holders (those whose keys start with `prefix`),
  // its size, and what it holds.
  struct Pool {
    Groups* holders;
    std::string prefix;
    int size;
    int count;
    int held;
  };

  static std::string holderOf(const Entry& entry);
  std::vector<Groups::iterator> groupsOf(const Entry& entry) REQUIRES(mu_);
  void attach(uint64_t id, Entry& entry) REQUIRES(mu_);
  void detach(uint64_t id, Entry& entry) REQUIRES(mu_);
  // The table's pool (`ofAddress` false) or its address's, when `entry` is
  // in it and it holds more than its size.
  std::optional<Pool> fullPool(const Entry& entry, bool ofAddress) REQUIRES(mu_);
  // The rule: the holder of `pool` holding the most gives way to `id`'s
  // holder, unless that one holds as much (then false). `identified`: the
  // newcomer's holder is known (it authenticated, or is its address's for
  // good); otherwise a holder that may be the newcomer's own account is
  // not asked to give way (false).
  bool makeRoom(const Pool& pool, uint64_t id, bool identified, std::vector<std::function<void()>>& closers)
      REQUIRES(mu_);
  // The holder's connection idle longest goes, else (`busyToo`) its busy
  // one closes after its request, or one whose request has not said whose
  // it is is judged when it does; false when it has none that may go.
  bool giveWay(Group& holder, uint64_t except, bool busyToo, std::vector<std::function<void()>>& closers)
      REQUIRES(mu_);
  void setLeaving(uint64_t id, Entry& entry) REQUIRES(mu_);
  // Settles a connection that came into full pools (admit, moveTo).
  void settleNewcomer(uint64_t id, Entry& entry, std::vector<std::function<void()>>& closers) REQUIRES(mu_);
  bool beyondBound(const Entry& entry) REQUIRES(mu_);
  bool beyondCeiling(const Entry& entry) REQUIRES(mu_);
  Wire wireOf(const Entry& entry, Clock::time_point now) const REQUIRES(mu_);
  // Connections of `address` whose peer left count no more there, and
  // are closed.
  void forgetGone(const std::string& address, std::vector<std::function<void()>>& closers) REQUIRES(mu_);
  // Closes the connection of `entry`'s holder that waited longest and is
  // silent now (Wire::kQuiet).
  bool closeSilentOf(const Entry& entry, std::vector<std::function<void()>>& closers) REQUIRES(mu_);

  const int maxConnections_;
  const int maxPerAddress_;
  const int accountShare_;
  const Clock::duration silentAfter_;
  mutable Mutex mu_;
  uint64_t nextId_ GUARDED_BY(mu_) = 1;
  uint64_t nextTick_ GUARDED_BY(mu_) = 1;
  int leaving_ GUARDED_BY(mu_) = 0;
  std::unordered_map<uint64_t, Entry> entries_ GUARDED_BY(mu_);
  Groups addresses_ GUARDED_BY(mu_);
  Groups holders_ GUARDED_BY(mu_);  // the table's holders
  Groups local_ GUARDED_BY(mu_);    // "address\nholder": an address's holders
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_CONNECTION_TABLE_H_
