#include "cloud/server/trusted_proxies.h"

#include <cstdlib>

namespace zanvo {

namespace ip = boost::asio::ip;

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<ip::address> addressOf(std::string_view text) {
  // Some proxies write IPv6 addresses in brackets.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  boost::system::error_code ec;
  const ip::address address = ip::make_address(std::string(text), ec);
  if (ec) return std::nullopt;
  return plainAddress(address);
}

bool sameBits(const ip::address& a, const ip::address& b, int bits) {
  if (a.is_v4() != b.is_v4()) return false;
  const auto bytesOf = [](const ip::address& address) {
    std::array<unsigned char, 16> bytes{};
    if (address.is_v4()) {
      const auto v4 = address.to_v4().to_bytes();
      std::copy(v4.begin(), v4.end(), bytes.begin());
    } else {
      bytes = address.to_v6().to_bytes();
    }
    return bytes;
  };
  const auto x = bytesOf(a), y = bytesOf(b);
  for (int i = 0; i < bits / 8; ++i)
    if (x[i] != y[i]) return false;
  if (bits % 8 == 0) return true;
  const unsigned mask = 0xffu << (8 - bits % 8);
  return ((x[bits / 8] ^ y[bits / 8]) & mask) == 0;
}

}  // namespace

ip::address plainAddress(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  return address;
}

std::optional<TrustedProxies> TrustedProxies::parse(std::string_view list) {
  TrustedProxies proxies;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view part = trimmed(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (part.empty()) continue;
    const size_t slash = part.find('/');
    auto address = addressOf(part.substr(0, slash));
    if (!address) return std::nullopt;
    const int widest = address->is_v4() ? 32 : 128;
    int bits = widest;
    if (slash != std::string_view::npos) {
      const std::string digits(part.substr(slash + 1));
      char* end = nullptr;
      const long value = std::strtol(digits.c_str(), &end, 10);
      if (digits.empty() || *end != '\0' || value < 0 || value > widest) return std::nullopt;
      bits = static_cast<int>(value);
    }
    proxies.networks_.push_back({*address, bits});
  }
  return proxies;
}

bool TrustedProxies::trusts(const ip::address& address) const {
  const ip::address plain = plainAddress(address);
  for (const Network& network : networks_)
    if (sameBits(plain, network.address, network.bits)) return true;
  return false;
}

std::optional<ip::address> TrustedProxies::forwardedClient(std::string_view header) const {
  std::optional<ip::address> last;
  while (true) {
    const size_t comma = header.rfind(',');
    const std::string_view part = trimmed(comma == std::string_view::npos ? header : header.substr(comma + 1));
    if (!part.empty()) {
      auto address = addressOf(part);
      if (!address) return std::nullopt;
      if (!trusts(*address)) return address;
      last = address;
    }
    if (comma == std::string_view::npos) break;
    header = header.substr(0, comma);
  }
  // Proxies all the way: the first of them is the client as far as anyone
  // can tell.
  return last;
}

}  // namespace zanvo
