// TrustedProxies: the proxies (a TLS proxy in front of zanvo-cloudd) whose
// connections name the client behind them in X-Forwarded-For. For such a
// connection that client's address is the one every per-address rule and
// the log use; the header from anyone else is ignored.
//
// A list is addresses and networks ("127.0.0.1,10.1.0.0/16,::1"). The client
// is the last address of the header that is not itself a trusted proxy, so
// that addresses a client wrote into the header itself never count: nginx's
// $proxy_add_x_forwarded_for appends the peer it saw to whatever came.
//
// Thread-safety: immutable once made; any thread may read it.
#ifndef ZANVO_CLOUD_SERVER_TRUSTED_PROXIES_H_
#define ZANVO_CLOUD_SERVER_TRUSTED_PROXIES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace zanvo {

class TrustedProxies {
 public:
  TrustedProxies() = default;
  // None when a part is neither an address nor an address/bits network.
  static std::optional<TrustedProxies> parse(std::string_view list);

  bool empty() const { return networks_.empty(); }
  bool trusts(const boost::asio::ip::address& address) const;
  // The client that X-Forwarded-For (`header`, its lines joined by commas)
  // names; none when it names none, or when a part it must read is not an
  // address.
  std::optional<boost::asio::ip::address> forwardedClient(std::string_view header) const;

 private:
  struct Network {
    boost::asio::ip::address address;
    int bits = 0;
  };
  std::vector<Network> networks_;
};

// An IPv4 address mapped into IPv6 as the IPv4 address; others as they are.
boost::asio::ip::address plainAddress(const boost::asio::ip::address& address);

}  // namespace zanvo

#endif  // ZANVO_CLOUD_SERVER_TRUSTED_PROXIES_H_
