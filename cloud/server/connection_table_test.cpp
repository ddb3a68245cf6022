#include "cloud/server/connection_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace zanvo {
namespace {

using Claim = ConnectionTable::Claim;

// Connections admitted from `addresses`, each with a closer that records
// its index in `closed`; all busy.
std::vector<uint64_t> admitAll(ConnectionTable& table, const std::vector<std::string>& addresses,
                               std::vector<int>& closed, int first = 0) {
  std::vector<uint64_t> ids;
  for (size_t i = 0; i < addresses.size(); ++i) {
    ids.push_back(table.admit(addresses[i]));
    EXPECT_NE(ids.back(), 0u) << i;
    table.setCloser(ids.back(), [&closed, i, first] { closed.push_back(first + static_cast<int>(i)); });
    table.busy(ids.back());
  }
  return ids;
}

// A full table closes an idle connection of the holder that holds the
// most, of holders that hold as much the one idle longest, however short
// its wait: it waits for its first head (here taken for a silent socket at
// once), or for the next request on a kept-alive connection.
TEST(ConnectionTableTest, AFullTableClosesTheIdleConnectionOfTheHolderThatHoldsTheMost) {
  ConnectionTable table(4, 4, 0, std::chrono::seconds(0));
  std::vector<int> closed;
  const auto ids = admitAll(table, {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}, closed);
  table.idle(ids[2]);
  table.idle(ids[0]);
  table.idle(ids[3]);
  table.idle(ids[2]);  // began to wait again: now the latest
  int next = 7;
  for (const int expected : {0, 3, 2}) {
    EXPECT_NE(table.admit("127.0.0." + std::to_string(next++)), 0u);
    ASSERT_FALSE(closed.empty());
    ASSERT_EQ(closed.back(), expected);
    table.remove(ids[static_cast<size_t>(expected)]);
  }
  // An account holding two gives way, though another's idled longer.
  ConnectionTable accounts(4, 4);
  closed.clear();
  const auto held = admitAll(accounts, {"127.0.0.3", "127.0.0.4", "127.0.0.4", "127.0.0.5"}, closed);
  const char* owners[] = {"bob", "alice", "alice", "carol"};
  for (size_t i = 0; i < held.size(); ++i) ASSERT_EQ(accounts.claim(held[i], owners[i]), Claim::kHeld);
  for (uint64_t id : held) accounts.idle(id);
  const uint64_t dave = accounts.admit("127.0.0.6");
  ASSERT_NE(dave, 0u);
  EXPECT_TRUE(closed.empty()) << "closed before the newcomer said whose it is";
  EXPECT_EQ(accounts.claim(dave, "dave"), Claim::kHeld);
  EXPECT_EQ(closed, (std::vector<int>{1}));
}

// At a full address a newcomer is admitted beyond it and its request says
// whose it is: another account's request closes an idle connection of the
// account holding the most there, idle for a moment or not; that
// account's own request is refused and closes none of its; a request that
// authenticates nobody closes after its answer. A light account's
// kept-alive connection is never closed for a heavier one's newcomer.
TEST(ConnectionTableTest, AnAccountHoldingTheMostOfAnAddressGivesWayToAnotherAccount) {
  ConnectionTable table(100, 4);
  std::vector<int> closed;
  const auto ids = admitAll(table, {"127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.3"}, closed);
  for (size_t i = 0; i < 3; ++i) ASSERT_EQ(table.claim(ids[i], "alice"), Claim::kHeld);
  ASSERT_EQ(table.claim(ids[3], "bob"), Claim::kHeld);
  for (uint64_t id : ids) table.idle(id);

  const uint64_t aliceAgain = table.admit("127.0.0.3");
  ASSERT_NE(aliceAgain, 0u);
  EXPECT_EQ(table.claim(aliceAgain, "alice"), Claim::kNoRoom);
  EXPECT_TRUE(table.mustClose(aliceAgain));
  table.remove(aliceAgain);

  const uint64_t guesser = table.admit("127.0.0.3");
  ASSERT_NE(guesser, 0u);
  EXPECT_TRUE(table.mustClose(guesser)) << "a request of nobody's took a place";
  table.remove(guesser);

  const uint64_t carol = table.admit("127.0.0.3");
  EXPECT_EQ(table.claim(carol, "carol"), Claim::kHeld);
  EXPECT_EQ(closed, (std::vector<int>{0}));
  EXPECT_FALSE(table.mustClose(carol));
  table.setCloser(carol, [&closed] { closed.push_back(100); });
  table.idle(carol);
  table.remove(ids[0]);

  // Alice holds two, bob and carol one each: bob's second closes alice's.
  const uint64_t bob = table.admit("127.0.0.3");
  EXPECT_EQ(table.claim(bob, "bob"), Claim::kHeld);
  EXPECT_EQ(closed, (std::vector<int>{0, 1}));
  table.remove(ids[1]);
  // Now bob holds two: alice's newcomer (she holds one) closes his, not
  // carol's.
  const uint64_t alice = table.admit("127.0.0.3");
  EXPECT_EQ(table.claim(alice, "alice"), Claim::kHeld);
  EXPECT_EQ(closed, (std::vector<int>{0, 1, 3}));
}

// When the holder that holds the most has no idle connection, one of its
// requests closes once answered, and the newcomer is served meanwhile; a
// connection reading out a refused body is never closed for another. At a
// pool that holds twice its size, not counting those leaving, a newcomer
// is turned away (its request answered 503); at four times, counting
// those leaving, it is refused unread.
TEST(ConnectionTableTest, ABusyHolderClosesAfterItsRequestAndTheBoundIsTwice) {
  ConnectionTable table(100, 2);
  std::vector<int> closed;
  const auto ids = admitAll(table, {"127.0.0.3", "127.0.0.3"}, closed);
  ASSERT_EQ(table.claim(ids[0], "alice"), Claim::kHeld);
  ASSERT_EQ(table.claim(ids[1], "alice"), Claim::kHeld);
  const uint64_t bob = table.admit("127.0.0.3");
  EXPECT_EQ(table.claim(bob, "bob"), Claim::kHeld);
  EXPECT_TRUE(closed.empty());
  EXPECT_EQ(table.mustClose(ids[0]) + table.mustClose(ids[1]), 1) << "not one of alice's requests gave way";
  EXPECT_FALSE(table.mustClose(bob));

  ConnectionTable bounded(100, 2);
  closed.clear();
  // Four requests that have not said whose they are: two on probation.
  const auto first = admitAll(bounded, {"127.0.0.4", "127.0.0.4", "127.0.0.4", "127.0.0.4"}, closed);
  EXPECT_EQ(bounded.mustClose(first[0]) + bounded.mustClose(first[3]), 1);
  const uint64_t turned = bounded.admit("127.0.0.4");
  ASSERT_NE(turned, 0u);
  EXPECT_TRUE(bounded.turnedAway(turned));
  EXPECT_TRUE(bounded.mustClose(turned));
  EXPECT_FALSE(bounded.turnedAway(first[3]));
  for (uint64_t id : first) bounded.leaving(id);
  const auto more = admitAll(bounded, {"127.0.0.4", "127.0.0.4", "127.0.0.4"}, closed, 4);
  EXPECT_TRUE(closed.empty()) << "a connection reading out a refused body was closed";
  EXPECT_EQ(bounded.admit("127.0.0.4"), 0u);
  EXPECT_NE(bounded.admit("127.0.0.5"), 0u);
}

// Four accounts each at their share fill the table; a fifth account's
// newcomer is served and one of theirs goes.
TEST(ConnectionTableTest, NoFewAccountsHoldTheWholeTable) {
  ConnectionTable table(8, 100, 2);
  std::vector<int> closed;
  const auto ids = admitAll(table, {"127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4", "127.0.0.5", "127.0.0.5",
                                    "127.0.0.6", "127.0.0.6"},
                            closed);
  const char* owners[] = {"a", "a", "b", "b", "c", "c", "d", "d"};
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(table.claim(ids[i], owners[i]), Claim::kHeld);
  for (uint64_t id : ids) table.idle(id);
  const uint64_t newcomer = table.admit("127.0.0.7");
  EXPECT_EQ(table.claim(newcomer, "e"), Claim::kHeld);
  EXPECT_EQ(closed, (std::vector<int>{0}));
}

// An account at its share is refused, idle connections of its own or not
// (it trades none of them for the newcomer); another account is not
// touched, and once one of the account's connections goes it may claim.
TEST(ConnectionTableTest, NoAccountHoldsMoreThanItsShare) {
  ConnectionTable table(100, 100, 2);
  std::vector<int> closed;
  const auto ids = admitAll(table, {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}, closed);
  ASSERT_EQ(table.claim(ids[4], "bob"), Claim::kHeld);
  table.idle(ids[4]);
  ASSERT_EQ(table.claim(ids[0], "alice"), Claim::kHeld);
  ASSERT_EQ(table.claim(ids[1], "alice"), Claim::kHeld);
  table.idle(ids[1]);
  table.idle(ids[0]);
  EXPECT_EQ(table.claim(ids[2], "alice"), Claim::kAtShare) << "alice's third traded one of her idle ones";
  EXPECT_EQ(table.claim(ids[3], "bob"), Claim::kHeld);
  EXPECT_TRUE(closed.empty());
  table.remove(ids[1]);
  EXPECT_EQ(table.claim(ids[2], "alice"), Claim::kHeld);
  EXPECT_TRUE(closed.empty());
}

// Sockets that never asked, all of one address, give way from their own,
// the one waiting longest first.
TEST(ConnectionTableTest, AnAddressOfSilentSocketsClosesItsOwnWaitingLongest) {
  ConnectionTable table(100, 3, 0, std::chrono::seconds(0));
  std::vector<int> closed;
  const auto ids = admitAll(table, {"127.0.0.4", "127.0.0.3", "127.0.0.3", "127.0.0.3"}, closed);
  table.idle(ids[0]);
  table.idle(ids[2]);
  table.idle(ids[1]);
  table.idle(ids[3]);
  EXPECT_NE(table.admit("127.0.0.3"), 0u);
  EXPECT_EQ(closed, (std::vector<int>{2}));
  EXPECT_NE(table.admit("127.0.0.3"), 0u);
  EXPECT_EQ(closed, (std::vector<int>{2, 1}));
  // Young ones are read first: the newcomer waits on probation.
  ConnectionTable young(100, 2);
  closed.clear();
  for (uint64_t id : admitAll(young, {"127.0.0.3", "127.0.0.3"}, closed)) young.idle(id);
  const uint64_t newcomer = young.admit("127.0.0.3");
  EXPECT_TRUE(closed.empty());
  EXPECT_TRUE(young.mustClose(newcomer));
}

// A trusted proxy's connections count under no address until they name
// their client; then that client's cap holds, by the same rule.
TEST(ConnectionTableTest, AProxysConnectionsCountUnderTheClientTheyName) {
  ConnectionTable table(100, 2);
  std::vector<int> closed;
  const auto ids = admitAll(table, {"", "", "", "", "", "", ""}, closed);
  EXPECT_TRUE(table.moveTo(ids[0], "127.0.0.7"));
  EXPECT_TRUE(table.moveTo(ids[1], "127.0.0.7"));
  ASSERT_EQ(table.claim(ids[0], "alice"), Claim::kHeld);
  ASSERT_EQ(table.claim(ids[1], "alice"), Claim::kHeld);
  table.idle(ids[0]);
  EXPECT_TRUE(table.moveTo(ids[2], "127.0.0.7"));
  EXPECT_TRUE(table.moveTo(ids[3], "127.0.0.8"));
  EXPECT_FALSE(table.mustClose(ids[3]));
  EXPECT_TRUE(table.mustClose(ids[2])) << "on probation until its request says whose";
  EXPECT_EQ(table.claim(ids[2], "bob"), Claim::kHeld);
  EXPECT_EQ(closed, (std::vector<int>{0}));
  // Twice the cap (the connection that went does not count): no more.
  EXPECT_TRUE(table.moveTo(ids[4], "127.0.0.7"));
  EXPECT_TRUE(table.moveTo(ids[5], "127.0.0.7"));
  EXPECT_FALSE(table.moveTo(ids[6], "127.0.0.7"));
}

}  // namespace
}  // namespace zanvo
