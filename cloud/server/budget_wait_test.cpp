// BudgetWait: a connection waits in a budget's queue on its own executor,
// goes on with the bytes when they are freed, and without them once its
// time is up, leaving nothing taken.
#include "cloud/server/budget_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

namespace zanvo {
namespace {

namespace net = boost::asio;

// What a connection holds: its charge and its wait.
struct Owner {
  Owner(net::io_context& io, SharedBudget& budget, const char* account)
      : charge(budget, account), wait(net::make_strand(io)) {}
  BudgetCharge charge;
  BudgetWait wait;
  std::optional<bool> outcome;
};

TEST(BudgetWaitTest, FreedBytesGoToTheWaiterOnItsExecutor) {
  net::io_context io;
  SharedBudget budget(16, 16);
  ASSERT_TRUE(budget.take("a", 16));
  auto owner = std::make_shared<Owner>(io, budget, "b");
  ASSERT_TRUE(owner->wait.wait(owner->charge, 8, owner, std::chrono::seconds(30),
                               [o = owner.get()](bool ok) { o->outcome = ok; }));
  // Freed on another thread, as a connection of another account would.
  std::thread other([&budget] { budget.give("a", 8); });
  other.join();
  EXPECT_FALSE(owner->outcome) << "the grant runs on the waiter's executor";
  io.run();  // ends once the grant ran and the timer was cancelled
  ASSERT_EQ(owner->outcome, true);
  EXPECT_EQ(owner->charge.bytes(), 8);
  EXPECT_EQ(budget.usedBy("b"), 8);
  owner->charge.release();
  EXPECT_EQ(budget.used(), 8);
}

TEST(BudgetWaitTest, AWaitThatRunsOutLeavesNothingTakenAndLaterBytesToOthers) {
  net::io_context io;
  SharedBudget budget(16, 16);
  ASSERT_TRUE(budget.take("a", 16));
  auto owner = std::make_shared<Owner>(io, budget, "b");
  ASSERT_TRUE(owner->wait.wait(owner->charge, 8, owner, std::chrono::milliseconds(20),
                               [o = owner.get()](bool ok) { o->outcome = ok; }));
  io.run();
  ASSERT_EQ(owner->outcome, false);
  EXPECT_EQ(owner->charge.bytes(), 0);
  budget.give("a", 8);
  EXPECT_EQ(budget.usedBy("b"), 0) << "the wait left the queue";
  EXPECT_TRUE(budget.take("c", 8));
}

TEST(BudgetWaitTest, AFullQueueRefusesAtOnceAndTheOwnerIsKeptOnlyWhileItWaits) {
  net::io_context io;
  SharedBudget budget(16, 16, 0, 0, 1);
  ASSERT_TRUE(budget.take("a", 16));
  auto first = std::make_shared<Owner>(io, budget, "b");
  auto second = std::make_shared<Owner>(io, budget, "c");
  ASSERT_TRUE(first->wait.wait(first->charge, 8, first, std::chrono::seconds(30), [](bool) {}));
  bool ran = false;
  EXPECT_FALSE(second->wait.wait(second->charge, 8, second, std::chrono::seconds(30), [&ran](bool) { ran = true; }));
  EXPECT_EQ(second.use_count(), 1) << "a refused wait holds nothing";
  EXPECT_GT(first.use_count(), 1) << "a waiting one is kept alive";
  std::weak_ptr<Owner> gone = first;
  first.reset();
  EXPECT_FALSE(gone.expired());
  budget.give("a", 16);
  io.run();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(gone.expired()) << "released once the wait ended";
}

}  // namespace
}  // namespace zanvo
