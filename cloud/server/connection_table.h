// ConnectionTable: the server's open connections, counted all together and
// per address, so that no one address, and no crowd of idle sockets, keeps
// others out.
//
// A connection from an address that has maxPerAddress open already is
// refused. When all maxConnections are open, the connection that has waited
// longest without finishing a request (one that said nothing yet, or only
// part of its first request's head) is closed for the new one; one that
// finished a request is never closed for a newcomer, which has not. When no
// such connection is open, the new one is refused. Connections wait for a
// request's head a shorter time once the table is crowded (three quarters
// full).
//
// Addresses count as themselves, IPv6 addresses by their /64 network (one
// host usually holds a whole /64).
//
// Thread-safety: any thread. A connection's closer is called without the
// table's lock held, from the thread that admits another.
#ifndef ZANVO_CLOUD_SERVER_CONNECTION_TABLE_H_
#define ZANVO_CLOUD_SERVER_CONNECTION_TABLE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/asio/ip/address.hpp>

namespace zanvo {

class ConnectionTable {
 public:
  ConnectionTable(int maxConnections, int maxPerAddress);

  // The key a peer's connections are counted under.
  static std::string addressKey(const boost::asio::ip::address& address);

  // Admits a connection from `addressKey`: its id, or 0 when it is refused.
  // It may close an idle connection to make room.
  uint64_t admit(const std::string& addressKey);
  // How the table closes the connection if it must make room; until it is
  // given, the connection is never chosen.
  void setCloser(uint64_t id, std::function<void()> closer);
  // The connection waits for a request's head (`spokeBefore`: after a
  // request of its own), or has its head whole.
  void idle(uint64_t id, bool spokeBefore);
  void busy(uint64_t id);
  void remove(uint64_t id);

  bool crowded() const;
  int open() const;

 private:
  struct Entry {
    std::string address;
    std::function<void()> closer;
    int idleClass = -1;  // -1 busy, else the index into idle_
    uint64_t idleSince = 0;
  };
  void leaveIdle(Entry& entry);

  const int maxConnections_;
  const int maxPerAddress_;
  mutable std::mutex mu_;
  uint64_t nextId_ = 1;
  uint64_t nextTick_ = 1;
  std::unordered_map<uint64_t, Entry> entries_;
  std::unordered_map<std::string, int> perAddress_;
  // Connections waiting for a head, by the time they began to wait: [0]
  // never finished a request (those may make room), [1] between requests.
  std::map<uint64_t, uint64_t> idle_[2];
};

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_CONNECTION_TABLE_H_
