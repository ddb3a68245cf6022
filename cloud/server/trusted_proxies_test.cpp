#include "cloud/server/trusted_proxies.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

TEST(TrustedProxiesTest, ListsOfAddressesAndNetworks) {
  auto proxies = TrustedProxies::parse("127.0.0.50, 10.1.0.0/16,::1,fd00::/8");
  ASSERT_TRUE(proxies);
  struct Case {
    const char* address;
    bool trusted;
  };
  for (const Case& c : {Case{"127.0.0.50", true}, Case{"127.0.0.51", false}, Case{"10.1.200.3", true},
                        Case{"10.2.0.1", false}, Case{"::1", true}, Case{"fd12::5", true}, Case{"fe80::1", false},
                        Case{"::ffff:127.0.0.50", true}})
    EXPECT_EQ(proxies->trusts(boost::asio::ip::make_address(c.address)), c.trusted) << c.address;
  for (const char* bad : {"127.0.0", "10.0.0.0/33", "10.0.0.0/", "host.example", "::1/129"})
    EXPECT_FALSE(TrustedProxies::parse(bad)) << bad;
}

// The client is the last address not itself a trusted proxy: what a
// client wrote into the header before the proxy appended its peer never
// counts.
TEST(TrustedProxiesTest, TheClientIsTheLastAddressNotATrustedProxy) {
  const auto proxies = *TrustedProxies::parse("127.0.0.50,127.0.0.51");
  struct Case {
    const char* header;
    const char* client;  // "" for none
  };
  for (const Case& c : {Case{"127.0.0.8", "127.0.0.8"}, Case{"127.0.0.7, 127.0.0.8", "127.0.0.8"},
                        Case{"127.0.0.8,127.0.0.51", "127.0.0.8"}, Case{"[2001:db8::5]", "2001:db8::5"},
                        Case{"127.0.0.51", "127.0.0.51"}, Case{"", ""}, Case{"unknown, 127.0.0.8", "127.0.0.8"},
                        Case{"127.0.0.8, junk", ""}}) {
    const auto client = proxies.forwardedClient(c.header);
    EXPECT_EQ(client ? client->to_string() : "", c.client) << c.header;
  }
}

}  // namespace
}  // namespace zanvo
