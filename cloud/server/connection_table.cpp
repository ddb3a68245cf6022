#include "cloud/server/connection_table.h"

#include <utility>

namespace zanvo {

ConnectionTable::ConnectionTable(int maxConnections, int maxPerAddress, int accountShare, Clock::duration idleGrace)
    : maxConnections_(maxConnections), maxPerAddress_(maxPerAddress), accountShare_(accountShare),
      idleGrace_(idleGrace) {}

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

std::function<void()> ConnectionTable::evict(const std::map<uint64_t, uint64_t>& pool, uint64_t except) {
  const auto graceEnd = Clock::now() - idleGrace_;
  for (const auto& [since, id] : pool) {
    if (id == except) continue;
    if (entries_.at(id).graced && entries_.at(id).idleAt > graceEnd) continue;
    // It counts until it is gone, a moment after its closer runs; without
    // its closer it is never chosen again.
    Entry& victim = entries_.at(id);
    leaveIdle(victim);
    return std::move(victim.closer);
  }
  return {};
}

void ConnectionTable::join(Groups& groups, const std::string& key) {
  if (!key.empty()) ++groups[key].count;
}

void ConnectionTable::leave(Groups& groups, const std::string& key, const Entry& entry) {
  if (key.empty()) return;
  auto it = groups.find(key);
  if (it == groups.end()) return;
  if (entry.idleSince) it->second.idle.erase(entry.idleSince);
  if (--it->second.count <= 0) groups.erase(it);
}

uint64_t ConnectionTable::admit(const std::string& addressKey) {
  std::function<void()> closers[2];
  uint64_t id = 0;
  {
    MutexLock lock(mu_);
    // A victim counts until it is gone, a moment after its closer runs.
    int leaving = 0;
    if (!addressKey.empty()) {
      auto group = addresses_.find(addressKey);
      if (group != addresses_.end() && group->second.count >= maxPerAddress_) {
        closers[0] = evict(group->second.idle);
        if (!closers[0]) return 0;
        leaving = 1;
      }
    }
    if (static_cast<int>(entries_.size()) - leaving >= maxConnections_) {
      closers[1] = evict(idle_);
      // The address's own victim makes room enough.
      if (!closers[1] && !leaving) return 0;
    }
    id = nextId_++;
    Entry& entry = entries_[id];
    entry.address = addressKey;
    join(addresses_, addressKey);
  }
  for (auto& closer : closers)
    if (closer) closer();
  return id;
}

void ConnectionTable::setCloser(uint64_t id, std::function<void()> closer) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it != entries_.end()) it->second.closer = std::move(closer);
}

void ConnectionTable::leaveIdle(Entry& entry) {
  if (!entry.idleSince) return;
  idle_.erase(entry.idleSince);
  if (!entry.address.empty())
    if (auto group = addresses_.find(entry.address); group != addresses_.end()) group->second.idle.erase(entry.idleSince);
  if (!entry.account.empty())
    if (auto group = accounts_.find(entry.account); group != accounts_.end()) group->second.idle.erase(entry.idleSince);
  entry.idleSince = 0;
}

void ConnectionTable::idle(uint64_t id, bool betweenRequests) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end() || !it->second.closer) return;
  Entry& entry = it->second;
  leaveIdle(entry);
  entry.idleSince = nextTick_++;
  entry.idleAt = Clock::now();
  entry.graced = betweenRequests;
  idle_[entry.idleSince] = id;
  if (!entry.address.empty()) addresses_[entry.address].idle[entry.idleSince] = id;
  if (!entry.account.empty()) accounts_[entry.account].idle[entry.idleSince] = id;
}

void ConnectionTable::busy(uint64_t id) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it != entries_.end()) leaveIdle(it->second);
}

void ConnectionTable::remove(uint64_t id) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  leaveIdle(it->second);
  leave(addresses_, it->second.address, it->second);
  leave(accounts_, it->second.account, it->second);
  entries_.erase(it);
}

bool ConnectionTable::moveTo(uint64_t id, const std::string& addressKey) {
  std::function<void()> closer;
  {
    MutexLock lock(mu_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    Entry& entry = it->second;
    if (entry.address == addressKey) return true;
    auto group = addresses_.find(addressKey);
    if (group != addresses_.end() && group->second.count >= maxPerAddress_) {
      closer = evict(group->second.idle, id);
      if (!closer) return false;
    }
    leaveIdle(entry);
    leave(addresses_, entry.address, entry);
    entry.address = addressKey;
    join(addresses_, addressKey);
  }
  if (closer) closer();
  return true;
}

bool ConnectionTable::claim(uint64_t id, const std::string& account) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  Entry& entry = it->second;
  if (entry.account == account) return true;
  if (accountShare_ > 0) {
    auto group = accounts_.find(account);
    if (group != accounts_.end() && group->second.count >= accountShare_) return false;
  }
  leaveIdle(entry);
  leave(accounts_, entry.account, entry);
  entry.account = account;
  join(accounts_, account);
  return true;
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
