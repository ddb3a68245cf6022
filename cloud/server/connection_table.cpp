/*
 * Keeps count of a server's open connections and picks which of them closes when the whole table,
 * or one address, holds more than its size. Each entry is counted under its holder (the account,
 * or the address until one is claimed) and, if it has an address, under that address and under the
 * pair of both. Fields that form those keys or counts change only between detach and attach, under
 * mu_. A connection comes in through admit, gets its closer from setCloser, alternates between
 * idle and busy, may name its account in claim, is asked about with mustClose, and ends in remove.
 * Closers are gathered under the lock and run after it is released, so one that calls back into
 * the table finds mu_ free.
 */
#include "cloud/server/connection_table.h"

#include <utility>

#include "cloud/server/fair_share.h"
#include "cloud/server/socket_wire.h"

namespace zanvo {

namespace {

// Both prefixes are two characters long, and makeRoom compares exactly two to tell the kinds
// apart. They also keep an account spelled like an address from sharing that address's key.
constexpr char kAccount[] = "a ";
constexpr char kAddress[] = "u ";
// Ages that order holders holding as much (fair_share.h): idle ticks are
// far below both.
constexpr uint64_t kAccountLast = uint64_t{1} << 63;
// Stands in for the tick of a holder with nothing idle, so it ranks after those of its kind that
// have an idle connection.
constexpr uint64_t kNeverIdle = uint64_t{1} << 62;

}  // namespace

ConnectionTable::ConnectionTable(int maxConnections, int maxPerAddress, int accountShare, Clock::duration silentAfter)
    : maxConnections_(maxConnections), maxPerAddress_(maxPerAddress), accountShare_(accountShare),
      silentAfter_(silentAfter) {}

// An IPv6 client counts by its first eight bytes, so changing the lower half brings no fresh
// allowance: ::1 becomes ::/64.
std::string ConnectionTable::addressKey(const boost::asio::ip::address& address) {
  if (address.is_v6()) {
    const auto v6 = address.to_v6();
    // Mapped IPv4 addresses differ only in their last four bytes; without this step they would all
    // fall into ::/64 and share one limit.
    if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    auto bytes = v6.to_bytes();
    for (size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
  }
  return address.to_string();
}

std::string ConnectionTable::holderOf(const Entry& entry) {
  return entry.account.empty() ? kAddress + entry.address : kAccount + entry.account;
}

// Creates the groups that are missing. The newline key puts an address's holders side by side in
// local_, where makeRoom walks them by prefix.
std::vector<ConnectionTable::Groups::iterator> ConnectionTable::groupsOf(const Entry& entry) {
  std::vector<Groups::iterator> groups;
  const std::string holder = holderOf(entry);
  groups.push_back(holders_.try_emplace(holder).first);
  if (!entry.address.empty()) {
    groups.push_back(addresses_.try_emplace(entry.address).first);
    groups.push_back(local_.try_emplace(entry.address + "\n" + holder).first);
  }
  return groups;
}

// A gone entry belongs to no group but still adds to leaving_, because entries_ counts it until
// remove; the difference of the two stays right.
void ConnectionTable::attach(uint64_t id, Entry& entry) {
  if (entry.leaving) ++leaving_;
  if (entry.gone) return;
  for (auto group : groupsOf(entry)) {
    ++group->second.count;
    if (entry.leaving) ++group->second.leaving;
    group->second.members.insert(id);
    // Ticks are handed out once each, so they serve as unique keys, and begin() is the connection
    // idle longest. Zero means not idle.
    if (entry.idleSince) group->second.idle[entry.idleSince] = id;
  }
}

// Finds the groups again from the entry's present fields, so it must run before any of them
// changes; otherwise the old groups keep a stale count.
void ConnectionTable::detach(uint64_t id, Entry& entry) {
  if (entry.leaving) --leaving_;
  if (entry.gone) return;
  for (auto [groups, key] : {std::pair{&holders_, holderOf(entry)}, std::pair{&addresses_, entry.address},
                             std::pair{&local_, entry.address + "\n" + holderOf(entry)}}) {
    if (groups != &holders_ && entry.address.empty()) continue;
    auto group = groups->find(key);
    if (group == groups->end()) continue;
    if (entry.leaving) --group->second.leaving;
    group->second.members.erase(id);
    if (entry.idleSince) group->second.idle.erase(entry.idleSince);
    // An emptied group is erased, which ends references and iterators to it.
    if (--group->second.count <= 0) groups->erase(group);
  }
}

// The newcomer is already attached, so a pool is full only above its size: at a size of 100, 103
// entries with 3 leaving still fit, and one more held does not.
std::optional<ConnectionTable::Pool> ConnectionTable::fullPool(const Entry& entry, bool ofAddress) {
  if (!ofAddress) {
    const int count = static_cast<int>(entries_.size());
    if (count - leaving_ <= maxConnections_) return std::nullopt;
    return Pool{&holders_, "", maxConnections_, count, count - leaving_};
  }
  if (entry.address.empty()) return std::nullopt;
  auto group = addresses_.find(entry.address);
  if (group == addresses_.end() || group->second.held() <= maxPerAddress_) return std::nullopt;
  return Pool{&local_, entry.address + "\n", maxPerAddress_, group->second.count, group->second.held()};
}

// The entry stays counted until remove but can no longer be picked as idle. Groups may be erased
// and created anew here, so a loop over a group's idle or members must stop right after this call.
void ConnectionTable::setLeaving(uint64_t id, Entry& entry) {
  if (entry.leaving) return;
  detach(id, entry);
  entry.leaving = true;
  entry.idleSince = 0;
  attach(id, entry);
}

// Closes the longest idle connection that qualifies; failing that, and if busyToo, marks a busy
// one to close later. True means that some connection other than except gives way.
bool ConnectionTable::giveWay(Group& holder, uint64_t except, bool busyToo,
                              std::vector<std::function<void()>>& closers) {
  const auto now = Clock::now();
  const auto silentSince = now - silentAfter_;
  for (const auto& [since, id] : holder.idle) {
    if (id == except) continue;
    Entry& victim = entries_.at(id);
    // An idle connection without an account is spared until it has idled for silentAfter_; one
    // with an account can go at once.
    if (!victim.closer || (victim.account.empty() && victim.idleAt > silentSince)) continue;
    // A request that came is read and answered, not closed unread.
    const Wire wire = wireOf(victim, now);
    if (wire == Wire::kAsked || wire == Wire::kYoung) continue;
    // It counts until it is gone, a moment after its closer runs.
    closers.push_back(std::move(victim.closer));
    setLeaving(id, victim);
    return true;
  }
  if (!busyToo) return false;
  // A request that has not said whose it is yet is judged when it does;
  // another closes once it is answered.
  bool judged = false;
  for (const uint64_t id : holder.members) {
    if (id == except) continue;
    Entry& victim = entries_.at(id);
    if (victim.leaving) continue;
    if (victim.account.empty()) {
      // One already on probation is passed over in search of another to mark, but if no other is
      // found it still counts as giving way.
      judged = judged || victim.onProbation;
      if (victim.onProbation) continue;
      victim.onProbation = true;
    } else {
      setLeaving(id, victim);
    }
    return true;
  }
  return judged;
}

// Finds the holder with the most connections in the pool and takes one from it. False means the
// newcomer has to yield or wait, which the caller records.
bool ConnectionTable::makeRoom(const Pool& pool, uint64_t id, bool identified,
                               std::vector<std::function<void()>>& closers) {
  const Entry& newcomer = entries_.at(id);
  const std::string own = pool.prefix + holderOf(newcomer);
  MostHolder<std::string> most;
  int64_t ownHeld = 0;
  for (auto it = pool.holders->lower_bound(pool.prefix);
       it != pool.holders->end() && it->first.compare(0, pool.prefix.size(), pool.prefix) == 0; ++it) {
    int64_t held = it->second.held();
    // The newcomer is weighed by what its holder had before it: a holder with 4 including the
    // newcomer is offered as 3.
    if (it->first == own) {
      if (!newcomer.leaving) --held;
      ownHeld = held;
    }
    // Of holders holding as much, what no account holds goes first, then
    // the holder whose connection idled longest.
    const bool account = it->first.compare(pool.prefix.size(), 2, kAccount) == 0;
    // An account idle since tick 7 offers 2^63 + 7, an address with nothing idle 2^62, so at equal
    // counts the address still ranks ahead.
    const uint64_t idleSince = it->second.idle.empty() ? kNeverIdle : it->second.idle.begin()->first;
    most.offer(it->first, held, (account ? kAccountLast : 0) | idleSince);
  }
  if (!most.found()) return false;
  if (!identified) {
    // Its request may be the account's that holds the most: it waits to
    // say, and so do busy ones that have not said yet.
    if (most.key().compare(pool.prefix.size(), 2, kAccount) == 0) return false;
    return giveWay(pool.holders->at(most.key()), id, false, closers);
  }
  if (most.newcomerGivesWay(ownHeld)) return false;
  return giveWay(pool.holders->at(most.key()), id, true, closers);
}

// Finding no room does not refuse the entry here: probation leaves the decision to claim, and
// mustClose answers true in the meantime.
void ConnectionTable::settleNewcomer(uint64_t id, Entry& entry, std::vector<std::function<void()>>& closers) {
  // The address comes first because a connection closed there also lowers the table's held count,
  // which may leave the second pass nothing to do.
  for (const bool ofAddress : {true, false}) {
    const auto pool = fullPool(entry, ofAddress);
    if (pool && !makeRoom(*pool, id, !entry.account.empty(), closers)) entry.onProbation = true;
  }
}

// Twice the pool's size, not counting those leaving, whose time is bounded
// on its own; with them, four times.
bool ConnectionTable::beyondBound(const Entry& entry) {
  // The newcomer is already in entries_: with maxConnections_ at 100, the 201st held or the 401st
  // in all goes beyond.
  const int64_t count = static_cast<int64_t>(entries_.size());
  if (count - leaving_ > 2 * int64_t{maxConnections_} || count > 4 * int64_t{maxConnections_}) return true;
  if (entry.address.empty()) return false;
  auto group = addresses_.find(entry.address);
  return group != addresses_.end() &&
         (group->second.held() > 2 * maxPerAddress_ || group->second.count > 4 * maxPerAddress_);
}

ConnectionTable::Wire ConnectionTable::wireOf(const Entry& entry, Clock::time_point now) const {
  // A new connection whose client has sent nothing yet is no silent socket
  // for a while: the client may be as starved of processor time as the
  // server. One that sent part of a head and nothing since is.
  const bool young = entry.firstRequest && now - entry.admittedAt < silentAfter_;
  // Without a descriptor there is nothing to look at, so age alone decides.
  if (entry.fd < 0) return young ? Wire::kYoung : Wire::kQuiet;
  const SocketWire wire = socketWire(entry.fd, entry.inode);
  // Waiting data is tested before closing, so a client that sent its request and then closed its
  // side counts as asking.
  if (wire.waiting) return Wire::kAsked;
  if (wire.closed) return Wire::kGone;
  return young && !wire.heard ? Wire::kYoung : Wire::kQuiet;
}

// Drops from the address's groups the connections whose peer has left. They stay in entries_ until
// remove, so the table's total does not fall, only its held count.
void ConnectionTable::forgetGone(const std::string& address, std::vector<std::function<void()>>& closers) {
  auto group = addresses_.find(address);
  if (group == addresses_.end()) return;
  const auto now = Clock::now();
  // A copy, since detach below takes ids out of the set and may erase the group itself.
  const std::vector<uint64_t> members(group->second.members.begin(), group->second.members.end());
  for (const uint64_t id : members) {
    Entry& entry = entries_.at(id);
    if (wireOf(entry, now) != Wire::kGone) continue;
    if (entry.closer) closers.push_back(std::move(entry.closer));
    entry.closer = nullptr;
    detach(id, entry);
    entry.gone = true;
    entry.leaving = true;
    entry.idleSince = 0;
    attach(id, entry);
  }
}

// Four times the pool's size counting those leaving (the table's counts
// every descriptor; an address's, those whose peer is still there).
bool ConnectionTable::beyondCeiling(const Entry& entry) {
  if (static_cast<int64_t>(entries_.size()) > 4 * int64_t{maxConnections_}) return true;
  if (entry.address.empty()) return false;
  auto group = addresses_.find(entry.address);
  return group != addresses_.end() && group->second.count > 4 * maxPerAddress_;
}

// Closes at most one idle connection of the entry's holder. Unlike giveWay it does not ask how
// long the connection has idled, only what its socket shows.
bool ConnectionTable::closeSilentOf(const Entry& entry, std::vector<std::function<void()>>& closers) {
  auto group = holders_.find(holderOf(entry));
  if (group == holders_.end()) return false;
  const auto now = Clock::now();
  for (const auto& [since, id] : group->second.idle) {
    Entry& victim = entries_.at(id);
    // Without a closer it cannot be closed from here, so it is treated like one with a request and
    // skipped.
    const Wire wire = victim.closer ? wireOf(victim, now) : Wire::kAsked;
    if (wire == Wire::kAsked || wire == Wire::kYoung) continue;
    closers.push_back(std::move(victim.closer));
    setLeaving(id, victim);
    return true;
  }
  return false;
}

// Returns 0 when the connection is not kept at all. A nonzero id may still be turned away, which
// turnedAway tells.
uint64_t ConnectionTable::admit(const std::string& addressKey) {
  std::vector<std::function<void()>> closers;
  uint64_t id = 0;
  {
    MutexLock lock(mu_);
    id = nextId_++;
    Entry& entry = entries_[id];
    entry.address = addressKey;
    entry.admittedAt = Clock::now();
    attach(id, entry);
    // At the bound, what no longer counts is forgotten, and the address's
    // own socket waiting longest for its first request goes if it is
    // silent now; else the newcomer is turned away, its request answered.
    if (beyondBound(entry)) {
      if (!entry.address.empty()) forgetGone(entry.address, closers);
      // The bound is tested again after each remedy, so a silent socket is closed only if
      // forgetting was not enough.
      if (beyondBound(entry) && !(closeSilentOf(entry, closers) && !beyondBound(entry))) {
        // With maxConnections_ at 100 and 201 held of 250, the newcomer stays, marked leaving,
        // long enough to be answered; as the 401st entry it is dropped.
        if (beyondCeiling(entry)) {
          detach(id, entry);
          entries_.erase(id);
          id = 0;
        } else {
          setLeaving(id, entry);
          entry.turnedAway = true;
        }
      }
    }
    if (id && !entry.turnedAway) settleNewcomer(id, entry, closers);
  }
  for (auto& closer : closers)
    if (closer) closer();
  return id;
}

// An unknown id counts as turned away, as does the 0 that admit returns for a dropped connection.
bool ConnectionTable::turnedAway(uint64_t id) const {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  return it == entries_.end() || it->second.turnedAway;
}

// Until this is called, idle does nothing, so an entry that nobody can close is never listed as
// idle.
void ConnectionTable::setCloser(uint64_t id, std::function<void()> closer, int fd) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.gone) return;
  it->second.closer = std::move(closer);
  // Descriptor and inode are stored together or not at all; the number alone could later belong to
  // another socket.
  if (const auto inode = socketInode(fd)) {
    it->second.fd = fd;
    it->second.inode = *inode;
  }
}

// Each call takes a new tick, moving the connection to the back of the order. The tick ranks it;
// idleAt measures the time for giveWay.
void ConnectionTable::idle(uint64_t id) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end() || !it->second.closer || it->second.leaving) return;
  detach(id, it->second);
  it->second.idleSince = nextTick_++;
  it->second.idleAt = Clock::now();
  attach(id, it->second);
}

void ConnectionTable::busy(uint64_t id) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  // Set even if the connection was not idle, because it ends the grace wireOf gives a new one.
  it->second.firstRequest = false;
  if (!it->second.idleSince) return;
  detach(id, it->second);
  it->second.idleSince = 0;
  attach(id, it->second);
}

void ConnectionTable::leaving(uint64_t id) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it != entries_.end()) setLeaving(id, it->second);
}

void ConnectionTable::remove(uint64_t id) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  detach(id, it->second);
  entries_.erase(it);
}

// Moves the entry's counts to another address and then settles it there like a newcomer. False
// means an unknown id or no space within the bound.
bool ConnectionTable::moveTo(uint64_t id, const std::string& addressKey) {
  std::vector<std::function<void()>> closers;
  {
    MutexLock lock(mu_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    Entry& entry = it->second;
    if (entry.address == addressKey) return true;
    const std::string before = entry.address;
    detach(id, entry);
    entry.address = addressKey;
    attach(id, entry);
    // The bound can only be tested with the entry counted at the new address, so a refusal puts
    // the old one back.
    if (beyondBound(entry)) {
      detach(id, entry);
      entry.address = before;
      attach(id, entry);
      return false;
    }
    settleNewcomer(id, entry, closers);
  }
  for (auto& closer : closers)
    if (closer) closer();
  return true;
}

// Names the connection's account and settles a pending probation, now that its holder is known.
ConnectionTable::Claim ConnectionTable::claim(uint64_t id, const std::string& account) {
  std::vector<std::function<void()>> closers;
  Claim result = Claim::kHeld;
  {
    MutexLock lock(mu_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return Claim::kNoRoom;
    Entry& entry = it->second;
    if (entry.account != account) {
      if (accountShare_ > 0) {
        auto group = holders_.find(kAccount + account);
        // Refused before anything changes, so the entry keeps its former holder and its probation.
        // With a share of 10, ten held refuse the eleventh; those leaving do not count, and a
        // share of zero or less turns the test off.
        if (group != holders_.end() && group->second.held() >= accountShare_) return Claim::kAtShare;
      }
      detach(id, entry);
      entry.account = account;
      attach(id, entry);
    }
    if (entry.onProbation) {
      entry.onProbation = false;
      for (const bool ofAddress : {true, false}) {
        const auto pool = fullPool(entry, ofAddress);
        if (!pool || makeRoom(*pool, id, true, closers)) continue;
        // The entry itself gives way, already counted under the new account, and remains until
        // remove.
        setLeaving(id, entry);
        result = Claim::kNoRoom;
        break;
      }
    }
  }
  for (auto& closer : closers)
    if (closer) closer();
  return result;
}

// A connection still on probation after its request must close too, since no claim has settled its
// place.
bool ConnectionTable::mustClose(uint64_t id) const {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  return it == entries_.end() || it->second.leaving || it->second.onProbation;
}

bool ConnectionTable::crowded() const {
  MutexLock lock(mu_);
  // Three quarters full, leaving ones included, without rounding from division: at a size of 10, 8
  // is crowded (32 against 30) and 7 is not.
  return static_cast<int>(entries_.size()) * 4 >= maxConnections_ * 3;
}

int ConnectionTable::open() const {
  MutexLock lock(mu_);
  return static_cast<int>(entries_.size());
}

// Asks beyondBound's question before admission, hence the added one for the connection to come.
// The key must be in addressKey's form to match a group.
bool ConnectionTable::atBound(const std::string& addressKey) const {
  MutexLock lock(mu_);
  const int64_t count = static_cast<int64_t>(entries_.size()) + 1;
  if (count - leaving_ > 2 * int64_t{maxConnections_} || count > 4 * int64_t{maxConnections_}) return true;
  if (addressKey.empty()) return false;
  auto group = addresses_.find(addressKey);
  return group != addresses_.end() &&
         (group->second.held() + 1 > 2 * maxPerAddress_ || group->second.count + 1 > 4 * maxPerAddress_);
}

// Works even when no pool is full: takes an idle connection from the largest holder that has one.
// Ties go by idle tick alone, without favouring accounts.
bool ConnectionTable::freeOne() {
  std::vector<std::function<void()>> closers;
  {
    MutexLock lock(mu_);
    MostHolder<std::string> most;
    for (const auto& [key, group] : holders_)
      if (!group.idle.empty()) most.offer(key, group.held(), group.idle.begin()->first);
    // If that holder's idle connections are all spared, the result is false and no other holder is
    // tried.
    if (!most.found() || !giveWay(holders_.at(most.key()), 0, false, closers)) return false;
  }
  for (auto& closer : closers)
    if (closer) closer();
  return true;
}

}  // namespace zanvo
