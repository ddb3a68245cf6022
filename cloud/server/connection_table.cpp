#include "cloud/server/connection_table.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "cloud/server/fair_share.h"

namespace zanvo {

namespace {

constexpr char kAccount[] = "a ";
constexpr char kAddress[] = "u ";
// How many idle connections are asked whether a request came on them
// before the oldest goes anyway (a syscall each, under the table's lock).
constexpr int kProbes = 8;
// Of holders that hold as much, what no account holds comes first.
constexpr uint64_t kAccountTie = uint64_t{1} << 63;

}  // namespace

ConnectionTable::ConnectionTable(int maxConnections, int maxPerAddress, int accountShare, Clock::duration silentAfter)
    : maxConnections_(maxConnections), maxPerAddress_(maxPerAddress), accountShare_(accountShare),
      silentAfter_(silentAfter) {}

std::string ConnectionTable::addressKey(const boost::asio::ip::address& address) {
  if (address.is_v6()) {
    const auto v6 = address.to_v6();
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

// Of holders that hold as much: what no account holds first, then the one
// whose connection idled longest.
uint64_t ConnectionTable::tieOrder(std::string_view holder, const Group& group) {
  const uint64_t idle = group.idle.empty() ? kAccountTie - 1 : std::min(group.idle.begin()->first, kAccountTie - 1);
  return holder.compare(0, 2, kAccount) == 0 ? kAccountTie | idle : idle;
}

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

void ConnectionTable::attach(uint64_t id, Entry& entry) {
  if (entry.leaving) ++leaving_;
  for (auto group : groupsOf(entry)) {
    ++group->second.count;
    if (entry.turnedAway) ++group->second.turnedAway;
    if (entry.leaving) ++group->second.leaving;
    group->second.members.insert(id);
    if (entry.idleSince) group->second.idle[entry.idleSince] = id;
  }
}

void ConnectionTable::detach(uint64_t id, Entry& entry) {
  if (entry.leaving) --leaving_;
  for (auto [groups, key] : {std::pair{&holders_, holderOf(entry)}, std::pair{&addresses_, entry.address},
                             std::pair{&local_, entry.address + "\n" + holderOf(entry)}}) {
    if (groups != &holders_ && entry.address.empty()) continue;
    auto group = groups->find(key);
    if (group == groups->end()) continue;
    if (entry.leaving) --group->second.leaving;
    if (entry.turnedAway) --group->second.turnedAway;
    group->second.members.erase(id);
    if (entry.idleSince) group->second.idle.erase(entry.idleSince);
    if (--group->second.count <= 0) groups->erase(group);
  }
}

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

void ConnectionTable::setLeaving(uint64_t id, Entry& entry) {
  if (entry.leaving) return;
  detach(id, entry);
  entry.leaving = true;
  entry.idleSince = 0;
  attach(id, entry);
}

bool ConnectionTable::young(const Entry& entry, Clock::time_point now) const {
  return !entry.asked && entry.idleAt > now - silentAfter_;
}

template <class Ids, class MayGo>
uint64_t ConnectionTable::chooseIdle(const Ids& ids, MayGo mayGo) {
  const auto now = Clock::now();
  uint64_t first = 0;
  int probes = 0;
  for (const auto& [since, id] : ids) {
    Entry& candidate = entries_.at(id);
    if (!candidate.closer || young(candidate, now) || !mayGo(id, candidate)) continue;
    if (!first) first = id;
    if (!candidate.unread || !candidate.unread()) return id;
    if (++probes >= kProbes) break;
  }
  return first;
}

void ConnectionTable::close(uint64_t id, std::vector<std::function<void()>>& closers) {
  Entry& victim = entries_.at(id);
  // It counts until it is gone, a moment after its closer runs.
  closers.push_back(std::move(victim.closer));
  setLeaving(id, victim);
}

bool ConnectionTable::giveWay(Group& holder, uint64_t except, bool busyToo,
                              std::vector<std::function<void()>>& closers) {
  const uint64_t chosen = chooseIdle(holder.idle, [&](uint64_t id, const Entry&) { return id != except; });
  if (chosen) {
    close(chosen, closers);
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

bool ConnectionTable::makeRoom(const Pool& pool, uint64_t id, bool identified,
                               std::vector<std::function<void()>>& closers) {
  const Entry& newcomer = entries_.at(id);
  const std::string own = pool.prefix + holderOf(newcomer);
  MostHolder<std::string> most;
  int64_t ownHeld = 0;
  for (auto it = pool.holders->lower_bound(pool.prefix);
       it != pool.holders->end() && it->first.compare(0, pool.prefix.size(), pool.prefix) == 0; ++it) {
    int64_t held = it->second.held();
    if (it->first == own) {
      if (!newcomer.leaving) --held;
      ownHeld = held;
    }
    most.offer(it->first, held, tieOrder(it->first.substr(pool.prefix.size()), it->second));
  }
  if (!most.found()) return false;
  if (!identified) {
    // Its request may be the account's that holds the most: it waits to
    // say, and so do busy ones that have not said yet.
    if (most.key().compare(pool.prefix.size(), 2, kAccount) == 0) return false;
    return giveWay(pool.holders->at(most.key()), id, false, closers);
  }
  // On a tie, what no account holds gives way to an account's newcomer.
  const bool mostHasNoAccount = most.key().compare(pool.prefix.size(), 2, kAddress) == 0;
  if (most.newcomerGivesWay(ownHeld) &&
      !(ownHeld == most.held() && mostHasNoAccount && !newcomer.account.empty()))
    return false;
  return giveWay(pool.holders->at(most.key()), id, true, closers);
}

void ConnectionTable::settleNewcomer(uint64_t id, Entry& entry, std::vector<std::function<void()>>& closers) {
  for (const bool ofAddress : {true, false}) {
    const auto pool = fullPool(entry, ofAddress);
    if (pool && !makeRoom(*pool, id, !entry.account.empty(), closers)) entry.onProbation = true;
  }
}

std::optional<ConnectionTable::Pool> ConnectionTable::poolAtBound(const Entry& entry, bool ofAddress) {
  if (!ofAddress) {
    const int count = static_cast<int>(entries_.size());
    if (count - leaving_ <= 2 * maxConnections_) return std::nullopt;
    return Pool{&holders_, "", maxConnections_, count, count - leaving_};
  }
  if (entry.address.empty()) return std::nullopt;
  auto group = addresses_.find(entry.address);
  if (group == addresses_.end() || group->second.held() <= 2 * maxPerAddress_) return std::nullopt;
  return Pool{&local_, entry.address + "\n", maxPerAddress_, group->second.count, group->second.held()};
}

bool ConnectionTable::addressBeyondFourfold(const Entry& entry) {
  if (entry.address.empty()) return false;
  auto group = addresses_.find(entry.address);
  return group != addresses_.end() && group->second.count > 4 * maxPerAddress_;
}

bool ConnectionTable::beyondCeiling(const Entry& entry) {
  if (static_cast<int64_t>(entries_.size()) > 4 * int64_t{maxConnections_}) return true;
  if (!addressBeyondFourfold(entry)) return false;
  return addresses_.at(entry.address).turnedAway >= maxPerAddress_;
}

bool ConnectionTable::closeIdleOf(const Pool& pool, std::vector<std::function<void()>>& closers) {
  // Heaviest first; of holders as heavy, in the tie order.
  std::vector<std::tuple<int64_t, uint64_t, Group*>> holders;
  for (auto it = pool.holders->lower_bound(pool.prefix);
       it != pool.holders->end() && it->first.compare(0, pool.prefix.size(), pool.prefix) == 0; ++it)
    if (!it->second.idle.empty())
      holders.emplace_back(-int64_t{it->second.held()}, tieOrder(it->first.substr(pool.prefix.size()), it->second),
                           &it->second);
  std::sort(holders.begin(), holders.end());
  for (const auto& [minusHeld, order, group] : holders) {
    const uint64_t chosen = chooseIdle(group->idle, [](uint64_t, const Entry&) { return true; });
    if (!chosen) continue;
    close(chosen, closers);
    return true;
  }
  return false;
}

bool ConnectionTable::freeOne() {
  std::vector<std::function<void()>> closers;
  {
    MutexLock lock(mu_);
    const int count = static_cast<int>(entries_.size());
    if (!closeIdleOf(Pool{&holders_, "", maxConnections_, count, count - leaving_}, closers)) return false;
  }
  for (auto& closer : closers)
    if (closer) closer();
  return true;
}

uint64_t ConnectionTable::admit(const std::string& addressKey) {
  std::vector<std::function<void()>> closers;
  uint64_t id = 0;
  {
    MutexLock lock(mu_);
    id = nextId_++;
    Entry& entry = entries_[id];
    entry.address = addressKey;
    // It waits for its first request from now: connections are chosen in
    // the order they came, whichever thread begins to read each.
    entry.idleSince = nextTick_++;
    entry.idleAt = Clock::now();
    attach(id, entry);
    if (beyondCeiling(entry)) {
      detach(id, entry);
      entries_.erase(id);
      return 0;
    }
    // At twice a pool's size an idle connection of its heaviest holder
    // goes; if none may, the newcomer is answered 503 and leaves.
    bool turnAway = addressBeyondFourfold(entry);
    for (const bool ofAddress : {true, false}) {
      const auto pool = poolAtBound(entry, ofAddress);
      if (pool && !turnAway && !closeIdleOf(*pool, closers)) turnAway = true;
    }
    if (turnAway) {
      detach(id, entry);
      entry.turnedAway = true;
      entry.leaving = true;
      entry.idleSince = 0;
      attach(id, entry);
    } else {
      settleNewcomer(id, entry, closers);
    }
  }
  for (auto& closer : closers)
    if (closer) closer();
  return id;
}

void ConnectionTable::setCloser(uint64_t id, std::function<void()> closer, std::function<bool()> unread) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  it->second.closer = std::move(closer);
  it->second.unread = std::move(unread);
}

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
  it->second.asked = true;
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
    if (beyondCeiling(entry) || poolAtBound(entry, true) || poolAtBound(entry, false)) {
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

bool ConnectionTable::turnedAway(uint64_t id) const {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  return it != entries_.end() && it->second.turnedAway;
}

bool ConnectionTable::mustClose(uint64_t id) const {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  return it == entries_.end() || it->second.leaving || it->second.onProbation;
}

bool ConnectionTable::crowded() const {
  MutexLock lock(mu_);
  return static_cast<int>(entries_.size()) * 4 >= maxConnections_ * 3;
}

int ConnectionTable::open() const {
  MutexLock lock(mu_);
  return static_cast<int>(entries_.size());
}

}  // namespace zanvo
