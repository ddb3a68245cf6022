// SharedBudget: who may take what when many accounts ask at once.
#include "cloud/server/shared_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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

// The last 8 of the reserve go only to a charge whose account holds
// nothing beside it: many accounts holding a little each leave them to an
// account's first request, which may grow there too.
TEST(SharedBudgetTest, ManyAccountsHoldingALittleLeaveTheLastOfTheReserveToFirstRequests) {
  SharedBudget budget(64, 16, 16, 4, 8);
  for (const char* account : {"a", "b", "c"}) ASSERT_TRUE(budget.take(account, 16)) << account;
  for (const char* account : {"d", "e"}) ASSERT_TRUE(budget.take(account, 3)) << account;
  ASSERT_TRUE(budget.take("x", 2));
  EXPECT_FALSE(budget.take("d", 1)) << "a second request of an account holding little";
  EXPECT_FALSE(budget.take("f", 3, 0) && budget.take("f", 1, 0)) << "an account's first request, then another";
  EXPECT_EQ(budget.usedBy("f"), 3);
  EXPECT_TRUE(budget.take("f", 1, 3)) << "the first request growing";
  EXPECT_TRUE(budget.take("g", 4));
  EXPECT_EQ(budget.used(), 64);
  // Waiters are judged the same way.
  int granted = 0;
  ASSERT_NE(budget.wait("d", 1, [&] { ++granted; }), 0u);
  ASSERT_NE(budget.wait("h", 2, [&] { granted += 10; }), 0u);
  budget.give("a", 2);
  EXPECT_EQ(granted, 10);
}

TEST(SharedBudgetTest, WaitersAreServedInArrivalOrderAndCanGiveUp) {
  SharedBudget budget(16, 16, 0, 0, 0, 3);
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

// A waiter that cannot be given its bytes asks the account holding the
// most to give way: its youngest charge that may end is ended (of
// accounts holding as much, the youngest charge), then the next
// account's, until what comes covers the wait; an account's last charge
// only while it holds more than the waiter will once given its bytes. A
// waiter of the account holding the most asks nobody, and no lighter
// account's charge is ended.
TEST(SharedBudgetTest, TheAccountHoldingTheMostGivesWayToAWaiterHoldingLess) {
  SharedBudget budget(64, 16);
  std::vector<std::string> ended;
  std::vector<BudgetCharge> charges;
  charges.reserve(8);
  auto hold = [&](const char* account, int64_t bytes, const char* name) {
    charges.emplace_back(budget, account);
    ASSERT_TRUE(charges.back().growTo(bytes)) << name;
    charges.back().enroll([&ended, name] { ended.push_back(name); });
  };
  hold("a", 12, "a1");
  hold("a", 4, "a2");
  hold("b", 8, "b1");
  hold("b", 8, "b2");
  hold("c", 12, "c1");
  hold("d", 12, "d1");
  hold("e", 8, "e1");
  ASSERT_EQ(budget.used(), 64);
  int granted = 0;
  const uint64_t heaviest = budget.wait("b", 1, [&] { granted += 100; });
  ASSERT_NE(heaviest, 0u);
  EXPECT_TRUE(ended.empty()) << "a waiter of an account holding the most had another's charge ended";
  EXPECT_TRUE(budget.cancel(heaviest));
  // A newcomer's 10 bytes: b's youngest (b holds as much as a, and its
  // charge is younger), then a's youngest, whose 16 are now the most;
  // a1, b1 and the others, begun earlier, go on.
  ASSERT_NE(budget.wait("x", 10, [&] { ++granted; }), 0u);
  EXPECT_EQ(ended, (std::vector<std::string>{"b2", "a2"}));
  charges[3].release();
  EXPECT_EQ(granted, 0) << "granted before all it waits for came";
  charges[1].release();
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(budget.usedBy("x"), 10);
  // Another newcomer's 14: each account holds one charge of 14 or less,
  // so none is ended for it; it waits for bytes given back.
  ASSERT_NE(budget.wait("y", 14, [&] { ++granted; }), 0u);
  EXPECT_EQ(ended.size(), 2u) << ended.back();
  charges[6].release();
  charges[2].release();
  EXPECT_EQ(granted, 2);
}

// A crowd of accounts holding three charges each, whose charges asked to
// end have not ended yet (a busy server's), and a light account with one
// charge, the youngest, and a listing being built beside it (bytes that
// cannot be ended early). Newcomers wanting as much as the light charge
// end the crowd's down to one each, then none: the light account's goes
// on, though it holds as much as each of the crowd at first, and as much
// as each newcomer would at the end.
TEST(SharedBudgetTest, ALightAccountsChargeIsNeverEndedForANewcomerWantingAsMuch) {
  SharedBudget budget(64, 16);
  std::vector<std::string> ended;
  std::vector<BudgetCharge> charges;
  charges.reserve(16);
  for (int round = 0; round < 3; ++round)
    for (const char* account : {"a", "b", "c", "d"}) {
      charges.emplace_back(budget, account);
      ASSERT_TRUE(charges.back().growTo(4));
      charges.back().enroll([&ended, account] { ended.push_back(account); });
    }
  charges.emplace_back(budget, "light");
  ASSERT_TRUE(charges.back().growTo(4));
  charges.back().enroll([&ended] { ended.push_back("light"); });
  BudgetCharge listing(budget, "light");
  ASSERT_TRUE(listing.growTo(8));
  ASSERT_EQ(budget.used(), 60);
  int granted = 0;
  std::vector<uint64_t> tickets;
  for (int i = 0; i < 15; ++i) {
    tickets.push_back(budget.wait("newcomer" + std::to_string(i), 4, [&] { ++granted; }));
    ASSERT_NE(tickets.back(), 0u);
  }
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(std::count(ended.begin(), ended.end(), "light"), 0) << "a light account's charge was ended";
  EXPECT_EQ(ended.size(), 8u);
  for (uint64_t ticket : tickets) budget.cancel(ticket);
}

}  // namespace
}  // namespace zanvo
