// SharedBudget and ConnectionTable: who may take what when many accounts,
// or many sockets, ask at once.
#include "cloud/server/shared_budget.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cloud/server/connection_table.h"

namespace zanvo {
namespace {

// 64 bytes, a quarter each, the last 16 for accounts holding at most 4.
TEST(SharedBudgetTest, AccountsThatFillTheirSharesLeaveTheReserveToThoseHoldingLittle) {
  SharedBudget budget(64, 16, 16, 4);
  for (const char* account : {"a", "b", "c"}) EXPECT_TRUE(budget.take(account, 16)) << account;
  // A fourth account reaches the reserve and stops there.
  EXPECT_TRUE(budget.take("d", 4));
  EXPECT_FALSE(budget.take("d", 12));
  EXPECT_EQ(budget.used(), 52);
  // Accounts holding little draw on it, a little each.
  for (const char* account : {"e", "f", "g"}) EXPECT_TRUE(budget.take(account, 4)) << account;
  EXPECT_FALSE(budget.take("g", 1)) << "past what a reserve taker may hold";
  EXPECT_FALSE(budget.take("h", 1)) << "the budget is spent";
  budget.give("a", 16);
  EXPECT_TRUE(budget.take("h", 2));
  EXPECT_EQ(budget.usedBy("h"), 2);
}

TEST(SharedBudgetTest, WaitersAreServedInArrivalOrderAndCanGiveUp) {
  SharedBudget budget(16, 16, 0, 0, 3);
  ASSERT_TRUE(budget.take("a", 16));
  std::vector<std::string> order;
  auto note = [&](const char* who) { return [&order, who] { order.push_back(who); }; };
  const uint64_t first = budget.wait("b", 8, note("b8"));
  const uint64_t second = budget.wait("c", 12, note("c12"));
  const uint64_t third = budget.wait("d", 4, note("d4"));
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_NE(third, 0u);
  EXPECT_EQ(budget.wait("e", 1, note("e1")), 0u) << "at most three wait";
  EXPECT_TRUE(order.empty());
  // 8 free: the oldest fits; the next does not, and lets the third pass.
  budget.give("a", 8);
  EXPECT_EQ(order, (std::vector<std::string>{"b8"}));
  budget.give("a", 8);
  EXPECT_EQ(order, (std::vector<std::string>{"b8", "d4"}));
  // One that fits when it comes is served at once, past one that does not.
  EXPECT_NE(budget.wait("e", 4, note("e4")), 0u);
  EXPECT_EQ(order, (std::vector<std::string>{"b8", "d4", "e4"}));
  EXPECT_TRUE(budget.cancel(second));
  EXPECT_FALSE(budget.cancel(first)) << "given already";
  EXPECT_EQ(budget.used(), 16);
  EXPECT_TRUE(budget.couldEverHold(16));
  EXPECT_FALSE(budget.couldEverHold(17));
}

// Requests of one account that each hold part of its share and wait for
// more would wait for one another: one of them may pass the share.
TEST(SharedBudgetTest, OneWaiterOfAnAccountMayPassItsShare) {
  SharedBudget budget(64, 16, 16, 4);
  ASSERT_TRUE(budget.take("a", 12));
  int granted = 0;
  EXPECT_NE(budget.wait("a", 8, [&] { ++granted; }), 0u);
  EXPECT_EQ(granted, 0) << "without leave to pass";
  EXPECT_NE(budget.wait("a", 8, [&] { ++granted; }, true), 0u);
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(budget.usedBy("a"), 20);
  EXPECT_NE(budget.wait("a", 2, [&] { granted += 10; }, true), 0u);
  EXPECT_EQ(granted, 1) << "one at a time beyond the share";
  budget.give("a", 8);
  EXPECT_EQ(granted, 11) << "the last one fits the share again";
}

// A connection that finished a request is never closed for a newcomer;
// one that sent part of a head, or nothing, is, the oldest first.
TEST(ConnectionTableTest, OnlyConnectionsThatNeverFinishedARequestMakeRoom) {
  ConnectionTable table(4, 4);
  std::vector<int> closed;
  std::vector<uint64_t> ids;
  for (int i = 0; i < 4; ++i) {
    ids.push_back(table.admit("127.0.0.3"));
    ASSERT_NE(ids.back(), 0u);
    table.setCloser(ids.back(), [&closed, i] { closed.push_back(i); });
  }
  // 0 and 1 finished a request and wait for the next; 2 and 3 are in their
  // first head (idle until their head is whole).
  for (int i = 0; i < 4; ++i) table.busy(ids[i]);
  table.idle(ids[2], false);
  table.idle(ids[3], false);
  table.idle(ids[0], true);
  table.idle(ids[1], true);
  EXPECT_NE(table.admit("127.0.0.4"), 0u);
  EXPECT_EQ(closed, (std::vector<int>{2}));
  table.remove(ids[2]);
  EXPECT_NE(table.admit("127.0.0.4"), 0u);
  EXPECT_EQ(closed, (std::vector<int>{2, 3}));
  table.remove(ids[3]);
  // Two newcomers (not yet idle, so not closable) and two between requests:
  // the next is refused.
  EXPECT_EQ(table.admit("127.0.0.5"), 0u);
  EXPECT_EQ(closed, (std::vector<int>{2, 3}));
}

}  // namespace
}  // namespace zanvo
