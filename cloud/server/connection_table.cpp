#include "cloud/server/connection_table.h"

#include <utility>

namespace zanvo {

ConnectionTable::ConnectionTable(int maxConnections, int maxPerAddress)
    : maxConnections_(maxConnections), maxPerAddress_(maxPerAddress) {}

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

uint64_t ConnectionTable::admit(const std::string& addressKey) {
  std::function<void()> closer;
  uint64_t id = 0;
  {
    std::lock_guard lock(mu_);
    int& fromAddress = perAddress_[addressKey];
    if (fromAddress >= maxPerAddress_) return 0;
    if (static_cast<int>(entries_.size()) >= maxConnections_) {
      // Make room: the one that has waited longest without finishing a
      // request. It counts until it is gone, a moment after its closer runs.
      auto& pool = idle_[0];
      if (pool.empty()) {
        if (fromAddress == 0) perAddress_.erase(addressKey);
        return 0;
      }
      Entry& victim = entries_.at(pool.begin()->second);
      leaveIdle(victim);
      closer = std::move(victim.closer);
    }
    ++fromAddress;
    id = nextId_++;
    entries_[id].address = addressKey;
  }
  if (closer) closer();
  return id;
}

void ConnectionTable::setCloser(uint64_t id, std::function<void()> closer) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(id);
  if (it != entries_.end()) it->second.closer = std::move(closer);
}

void ConnectionTable::leaveIdle(Entry& entry) {
  if (entry.idleClass >= 0) idle_[entry.idleClass].erase(entry.idleSince);
  entry.idleClass = -1;
}

void ConnectionTable::idle(uint64_t id, bool spokeBefore) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end() || !it->second.closer) return;
  leaveIdle(it->second);
  it->second.idleClass = spokeBefore ? 1 : 0;
  it->second.idleSince = nextTick_++;
  idle_[it->second.idleClass][it->second.idleSince] = id;
}

void ConnectionTable::busy(uint64_t id) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(id);
  if (it != entries_.end()) leaveIdle(it->second);
}

void ConnectionTable::remove(uint64_t id) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  leaveIdle(it->second);
  auto address = perAddress_.find(it->second.address);
  if (address != perAddress_.end() && --address->second <= 0) perAddress_.erase(address);
  entries_.erase(it);
}

bool ConnectionTable::crowded() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(entries_.size()) * 4 >= maxConnections_ * 3;
}

int ConnectionTable::open() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(entries_.size());
}

}  // namespace zanvo
