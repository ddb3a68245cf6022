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

// What a connection holds: its charge, its wait, and how the wait ended.
struct Owner {
  Owner(net::io_context& io, SharedBudget& budget, const char* account)
      : charge(budget, account), wait(net::make_strand(io)) {}
  BudgetCharge charge;
  BudgetWait wait;
  std::optional<bool> outcome;
};

// A budget of 16 bytes, all held by "a"; one waiter at most.
class BudgetWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(budget_.take("a", 16)); }
  // An owner of `account` waiting for 8 bytes at most `limit`; null when
  // the queue refused it.
  std::shared_ptr<Owner> waiting(const char* account, std::chrono::steady_clock::duration limit) {
    auto owner = std::make_shared<Owner>(io_, budget_, account);
    const bool waits =
        owner->wait.wait(owner->charge, 8, owner, limit, [o = owner.get()](bool ok) { o->outcome = ok; });
    return waits ? owner : nullptr;
  }
  net::io_context io_;
  SharedBudget budget_{16, 16, 0, 0, 0, 1};
};

TEST_F(BudgetWaitTest, FreedBytesGoToTheWaiterOnItsExecutor) {
  auto owner = waiting("b", std::chrono::seconds(30));
  ASSERT_TRUE(owner);
  // Freed on another thread, as a connection of another account would.
  std::thread other([this] { budget_.give("a", 8); });
  other.join();
  EXPECT_FALSE(owner->outcome) << "the grant runs on the waiter's executor";
  io_.run();  // ends once the grant ran and the timer was cancelled
  ASSERT_EQ(owner->outcome, true);
  EXPECT_EQ(owner->charge.bytes(), 8);
  EXPECT_EQ(budget_.usedBy("b"), 8);
  owner->charge.release();
  EXPECT_EQ(budget_.used(), 8);
}

TEST_F(BudgetWaitTest, AWaitThatRunsOutLeavesNothingTakenAndLaterBytesToOthers) {
  auto owner = waiting("b", std::chrono::milliseconds(20));
  ASSERT_TRUE(owner);
  io_.run();
  ASSERT_EQ(owner->outcome, false);
  EXPECT_EQ(owner->charge.bytes(), 0);
  budget_.give("a", 8);
  EXPECT_EQ(budget_.usedBy("b"), 0) << "the wait left the queue";
  EXPECT_TRUE(budget_.take("c", 8));
}

TEST_F(BudgetWaitTest, AFullQueueRefusesAtOnceAndTheOwnerIsKeptOnlyWhileItWaits) {
  auto first = waiting("b", std::chrono::seconds(30));
  ASSERT_TRUE(first);
  auto second = std::make_shared<Owner>(io_, budget_, "c");
  bool ran = false;
  EXPECT_FALSE(second->wait.wait(second->charge, 8, second, std::chrono::seconds(30), [&ran](bool) { ran = true; }));
  EXPECT_EQ(second.use_count(), 1) << "a refused wait holds nothing";
  std::weak_ptr<Owner> gone = first;
  first.reset();
  EXPECT_FALSE(gone.expired()) << "a waiting one is kept alive";
  budget_.give("a", 16);
  io_.run();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(gone.expired()) << "released once the wait ended";
}

}  // namespace
}  // namespace zanvo
