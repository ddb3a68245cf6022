// StoreTurns: an account's requests at the store are bounded, the last
// threads are kept for accounts with none there, and waiters go in the
// order they came.
#include "cloud/server/store_turns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zanvo {
namespace {

// Requests that wait note their name when their turn comes.
struct Line {
  StoreTurns& turns;
  std::vector<std::string> went;
  // Whether `name` of `account` went in at once.
  bool ask(const std::string& account, const std::string& name) {
    return turns.takeOrWait(account, [this, name, account] {
      // Runs without the table's lock: it may look at the table.
      went.push_back(name + "@" + std::to_string(turns.atStore(account)));
    });
  }
};

TEST(StoreTurnsTest, AnAccountHasAtMostItsRequestsInWork) {
  StoreTurns turns(2, 1, 4);
  EXPECT_TRUE(turns.enter("a"));
  EXPECT_TRUE(turns.enter("a"));
  EXPECT_FALSE(turns.enter("a"));
  EXPECT_TRUE(turns.enter("b")) << "another account's count is its own";
  turns.leave("a");
  EXPECT_TRUE(turns.enter("a"));
  EXPECT_FALSE(turns.enter("a"));
}

// Share 2, crowd 3: a third request of one account waits; once three are
// at the store, an account with one there waits too, one with none goes.
TEST(StoreTurnsTest, AnAccountsShareAndTheLastThreadsForAccountsWithNoneThere) {
  StoreTurns turns(32, 2, 3);
  Line line{turns, {}};
  EXPECT_TRUE(line.ask("a", "a1"));
  EXPECT_TRUE(line.ask("a", "a2"));
  EXPECT_FALSE(line.ask("a", "a3")) << "past the account's share";
  EXPECT_TRUE(line.ask("b", "b1"));
  EXPECT_EQ(turns.atStore(), 3);
  EXPECT_FALSE(line.ask("b", "b2")) << "crowded, and b has one there";
  EXPECT_TRUE(line.ask("c", "c1")) << "crowded, but c has none there";
  EXPECT_EQ(turns.atStore(), 4);
  // b1 ends: b2 (b has none there now) goes; a3 stays, a at its share.
  turns.done("b");
  EXPECT_EQ(line.went, (std::vector<std::string>{"b2@1"}));
  // c1 ends: 3 at the store, still crowded; a3 waits on.
  turns.done("c");
  EXPECT_EQ(line.went.size(), 1u);
  turns.done("a");
  EXPECT_EQ(line.went, (std::vector<std::string>{"b2@1", "a3@2"}));
  EXPECT_EQ(turns.atStore(), 3);
}

// When a turn ends, the oldest waiter that may go goes first, whatever its
// account; one of an account with none at the store goes too.
TEST(StoreTurnsTest, WaitersGoInArrivalOrderAcrossAccounts) {
  StoreTurns turns(32, 2, 3);
  Line line{turns, {}};
  for (const char* account : {"a", "b", "c"}) ASSERT_TRUE(line.ask(account, std::string(account) + "1"));
  // Crowded: the accounts' second requests wait, b's first.
  EXPECT_FALSE(line.ask("b", "b2"));
  EXPECT_FALSE(line.ask("a", "a2"));
  EXPECT_FALSE(line.ask("c", "c2"));
  // c1 ends: one thread comes free, and b2 came before a2; c has none
  // there now, so c2 goes as well.
  turns.done("c");
  EXPECT_EQ(line.went, (std::vector<std::string>{"b2@2", "c2@1"}));
  turns.done("a");
  EXPECT_EQ(line.went, (std::vector<std::string>{"b2@2", "c2@1", "a2@1"}));
  EXPECT_EQ(turns.atStore(), 4);
}

// An account's entry goes with its last request, whether it was refused,
// done at the store, or left while one of its requests still waited there;
// one that comes back starts afresh.
TEST(StoreTurnsTest, AnAccountsEntryGoesWithItsLastRequest) {
  StoreTurns turns(1, 1, 4);
  ASSERT_TRUE(turns.enter("a"));
  EXPECT_FALSE(turns.enter("a"));
  ASSERT_TRUE(turns.takeOrWait("a", [] {}));
  turns.leave("a");
  EXPECT_EQ(turns.accounts(), 1u) << "a turn at the store keeps it";
  turns.done("a");
  EXPECT_EQ(turns.accounts(), 0u);
  EXPECT_EQ(turns.atStore(), 0);
  EXPECT_TRUE(turns.enter("a"));
  EXPECT_TRUE(turns.takeOrWait("a", [] {}));
  EXPECT_EQ(turns.atStore("a"), 1);

  StoreTurns full(0, 1, 4);
  EXPECT_FALSE(full.enter("b"));
  EXPECT_EQ(full.accounts(), 0u) << "a refused newcomer leaves nothing";
}

}  // namespace
}  // namespace zanvo
