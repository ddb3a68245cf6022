#include "cloud/server/connection_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace zanvo {
namespace {

// Connections admitted from `addresses`, each with a closer that records
// its index in `closed`; all busy.
std::vector<uint64_t> admitAll(ConnectionTable& table, const std::vector<std::string>& addresses,
                               std::vector<int>& closed) {
  std::vector<uint64_t> ids;
  for (size_t i = 0; i < addresses.size(); ++i) {
    ids.push_back(table.admit(addresses[i]));
    EXPECT_NE(ids.back(), 0u) << i;
    table.setCloser(ids.back(), [&closed, i] { closed.push_back(static_cast<int>(i)); });
    table.busy(ids.back());
  }
  return ids;
}

// A full table closes the connection idle longest, whether it waits for
// its first head, for the next request on a kept-alive connection, or
// reads out a refused body; one busy with a request never goes.
TEST(ConnectionTableTest, AFullTableClosesTheConnectionIdleLongest) {
  ConnectionTable table(4, 4);
  std::vector<int> closed;
  const auto ids = admitAll(table, {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}, closed);
  table.idle(ids[2]);
  table.idle(ids[0]);
  table.idle(ids[3]);
  table.idle(ids[2]);  // began to wait again: now the latest
  for (const int expected : {0, 3, 2}) {
    EXPECT_NE(table.admit("127.0.0.7"), 0u);
    ASSERT_EQ(closed.back(), expected);
    table.remove(ids[static_cast<size_t>(expected)]);
  }
  // One busy, three newcomers not yet idle: no room.
  EXPECT_EQ(table.admit("127.0.0.8"), 0u);
  EXPECT_EQ(closed.size(), 3u);
}

// An address at its cap gives room from its own connections, the one idle
// longest first, though another address's idled longer.
TEST(ConnectionTableTest, AnAddressAtItsCapClosesItsOwnIdleConnection) {
  ConnectionTable table(100, 3);
  std::vector<int> closed;
  const auto ids = admitAll(table, {"127.0.0.4", "127.0.0.3", "127.0.0.3", "127.0.0.3"}, closed);
  table.idle(ids[0]);
  table.idle(ids[2]);
  table.idle(ids[1]);
  EXPECT_NE(table.admit("127.0.0.3"), 0u);
  EXPECT_EQ(closed, (std::vector<int>{2}));
  table.remove(ids[2]);
  EXPECT_NE(table.admit("127.0.0.3"), 0u);
  EXPECT_EQ(closed, (std::vector<int>{2, 1}));
  table.remove(ids[1]);
  // Its one left is busy and the newcomers are not idle yet.
  EXPECT_EQ(table.admit("127.0.0.3"), 0u);
  EXPECT_NE(table.admit("127.0.0.5"), 0u);
  EXPECT_EQ(closed, (std::vector<int>{2, 1}));
}

// An account at its share is refused, idle connections of its own or not
// (it trades none of them for the newcomer); another account is not
// touched, and once one of the account's connections goes it may claim.
TEST(ConnectionTableTest, NoAccountHoldsMoreThanItsShare) {
  ConnectionTable table(100, 100, 2);
  std::vector<int> closed;
  const auto ids = admitAll(table, {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}, closed);
  ASSERT_TRUE(table.claim(ids[4], "bob"));
  table.idle(ids[4]);
  ASSERT_TRUE(table.claim(ids[0], "alice"));
  ASSERT_TRUE(table.claim(ids[1], "alice"));
  table.idle(ids[1]);
  table.idle(ids[0]);
  EXPECT_FALSE(table.claim(ids[2], "alice")) << "alice's third traded one of her idle ones";
  EXPECT_TRUE(table.claim(ids[3], "bob"));
  EXPECT_TRUE(closed.empty());
  table.remove(ids[1]);
  EXPECT_TRUE(table.claim(ids[2], "alice"));
  EXPECT_TRUE(closed.empty());
}

// A kept-alive connection idle for less than the grace is not closed for a
// newcomer, whichever limit the newcomer meets; past it, it is. One that
// waits for its first request has no grace.
TEST(ConnectionTableTest, AConnectionIdleWithinTheGraceIsNeverClosed) {
  struct Case {
    const char* limit;
    int maxConnections, maxPerAddress;
    std::vector<std::string> open;  // all idle
    std::string newcomer;
    bool byMove;  // the newcomer comes through a proxy
  };
  const Case cases[] = {
      {"the table", 2, 100, {"127.0.0.3", "127.0.0.4"}, "127.0.0.5", false},
      {"an address's cap", 100, 2, {"127.0.0.3", "127.0.0.3"}, "127.0.0.3", false},
      {"a client's cap behind a proxy", 100, 2, {"127.0.0.3", "127.0.0.3"}, "127.0.0.3", true},
  };
  for (const Case& c : cases)
    for (const bool pastGrace : {false, true}) {
      ConnectionTable table(c.maxConnections, c.maxPerAddress, 0,
                            pastGrace ? ConnectionTable::Clock::duration::zero() : std::chrono::hours(1));
      std::vector<int> closed;
      const auto ids = admitAll(table, c.open, closed);
      for (uint64_t id : ids) table.idle(id, true);
      bool admitted;
      if (c.byMove) {
        const uint64_t id = table.admit("");
        admitted = id != 0 && table.moveTo(id, c.newcomer);
      } else {
        admitted = table.admit(c.newcomer) != 0;
      }
      EXPECT_EQ(admitted, pastGrace) << c.limit << (pastGrace ? ", past the grace" : ", within the grace");
      EXPECT_EQ(closed.size(), pastGrace ? 1u : 0u) << c.limit;
    }
  ConnectionTable table(2, 100, 0, std::chrono::hours(1));
  std::vector<int> closed;
  const auto ids = admitAll(table, {"127.0.0.3", "127.0.0.4"}, closed);
  table.idle(ids[0], true);
  table.idle(ids[1]);
  EXPECT_NE(table.admit("127.0.0.5"), 0u);
  EXPECT_EQ(closed, (std::vector<int>{1})) << "a socket that never asked held its place";
}

// A trusted proxy's connections count under no address until they name
// their client; then that client's cap holds.
TEST(ConnectionTableTest, AProxysConnectionsCountUnderTheClientTheyName) {
  ConnectionTable table(100, 2);
  std::vector<int> closed;
  const auto ids = admitAll(table, {"", "", "", ""}, closed);
  EXPECT_TRUE(table.moveTo(ids[0], "127.0.0.7"));
  EXPECT_TRUE(table.moveTo(ids[1], "127.0.0.7"));
  EXPECT_FALSE(table.moveTo(ids[2], "127.0.0.7"));
  EXPECT_TRUE(table.moveTo(ids[2], "127.0.0.8"));
  EXPECT_EQ(table.admit("127.0.0.7"), 0u);
  table.idle(ids[0]);
  EXPECT_TRUE(table.moveTo(ids[3], "127.0.0.7"));
  EXPECT_EQ(closed, (std::vector<int>{0}));
}

}  // namespace
}  // namespace zanvo
