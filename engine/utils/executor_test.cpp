#include "engine/utils/executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "engine/testing/gate.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Gate;

// Counts how many of the tasks that pass through it run at the same moment.
class Concurrency {
 public:
  void enter() {
    int now = ++running_;
    int seen = peak_.load();
    while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
    }
  }
  void leave() { --running_; }
  int running() const { return running_; }
  int peak() const { return peak_; }

 private:
  std::atomic<int> running_ = 0;
  std::atomic<int> peak_ = 0;
};

TEST(LimitedExecutorTest, RunsAtMostItsLimitAndQueuesTheRest) {
  ThreadPool pool(16);
  LimitedExecutor limited(pool, 3);
  Gate gate;
  Concurrency c;
  std::vector<Deferred<void>> tasks;
  for (int i = 0; i < 10; ++i) {
    tasks.push_back(limited.submit([&] {
      c.enter();
      gate.wait();
      c.leave();
    }));
  }
  ASSERT_TRUE(eventually([&] { return c.running() == 3; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(c.running(), 3);
  EXPECT_EQ(limited.pendingCount(), 7u);

  gate.open();
  for (auto& t : tasks) t.get();
  EXPECT_EQ(c.peak(), 3);
  EXPECT_EQ(limited.pendingCount(), 0u);
}

TEST(LimitedExecutorTest, QueuedTasksStartInSubmissionOrder) {
  ThreadPool pool(4);
  LimitedExecutor serial(pool, 1);
  std::mutex mu;
  std::vector<int> order;
  std::vector<Deferred<void>> tasks;
  for (int i = 0; i < 20; ++i) {
    tasks.push_back(serial.submit([&, i] {
      std::lock_guard lock(mu);
      order.push_back(i);
    }));
  }
  for (auto& t : tasks) t.get();
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(order.size(), 20u);
}

struct OwnerA {};
struct OwnerB {};

TEST(LimitedExecutorTest, EachOwnerHasItsOwnLimit) {
  Gate gate;
  std::vector<Deferred<void>> blockers;
  for (int i = 0; i < 2; ++i)
    blockers.push_back((ownerPool<OwnerA, 2>().submit([&] { gate.wait(); })));
  auto& poolA = ownerPool<OwnerA, 2>();
  auto& poolB = ownerPool<OwnerB, 2>();
  auto queuedBehindA = poolA.submit([] { return 1; });
  EXPECT_EQ(&poolA, (&ownerPool<OwnerA, 2>()));

  // A's slots are full; B still runs at once.
  EXPECT_EQ(poolB.submit([] { return 2; }).getFor(10s), 2);
  EXPECT_FALSE(queuedBehindA.waitFor(20ms));

  gate.open();
  EXPECT_EQ(queuedBehindA.get(), 1);
  for (auto& b : blockers) b.get();
}

TEST(ThreadPoolTest, GrowsSoThatNestedWaitsDoNotStarve) {
  // Four tasks each wait for a child on the same pool. A pool stuck at four
  // threads would deadlock; this one starts threads as jobs find none idle.
  ThreadPool pool(8);
  EXPECT_EQ(pool.threadCount(), 0u) << "threads start on demand";
  Gate gate;
  std::atomic<int> parents = 0;
  std::vector<Deferred<int>> outer;
  for (int i = 0; i < 4; ++i) {
    outer.push_back(pool.submit([&, i] {
      ++parents;
      gate.wait();  // all four parents hold a thread before any child exists
      return pool.submit([i] { return i * 10; }).get();
    }));
  }
  ASSERT_TRUE(eventually([&] { return parents == 4; }));
  gate.open();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(outer[i].getFor(10s), i * 10);
  EXPECT_LE(pool.threadCount(), 8u);
}

TEST(ThreadPoolTest, DestructionRunsQueuedJobs) {
  std::atomic<int> done = 0;
  {
    ThreadPool pool(1);
    for (int i = 0; i < 50; ++i) pool.execute([&] { ++done; });
  }
  EXPECT_EQ(done, 50);
}

}  // namespace
}  // namespace zanvo
