#include "engine/utils/task_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/testing/gate.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Gate;

TEST(TaskGroupTest, RequestWaitsForALatePartButDropsItsAnswer) {
  // The shape of a strategy request: parts waited for in order with a limit
  // each, the late one left out, and the request over only when all ended.
  std::vector<int> merged;
  std::atomic<bool> lateFinished = false;
  Gate lateGate;
  std::thread opener;
  {
    TaskGroup group;
    auto fast = group.submit(generalPool(), [] { return std::vector<int>{1, 2}; });
    auto late = group.submit(generalPool(), [&] {
      lateGate.wait();
      lateFinished = true;
      return std::vector<int>{99};
    });
    auto other = group.submit(generalPool(), [] { return std::vector<int>{3}; });
    // The quick parts get a generous limit so a loaded machine cannot make
    // them late; the gated part cannot finish before its limit.
    for (auto [part, limit] : {std::pair{&fast, 10000ms}, {&late, 200ms}, {&other, 10000ms}}) {
      auto answer = part->getFor(limit).value_or(std::vector<int>{});
      merged.insert(merged.end(), answer.begin(), answer.end());
    }
    opener = std::thread([&] {
      std::this_thread::sleep_for(50ms);
      lateGate.open();
    });
    group.wait();
    EXPECT_TRUE(lateFinished) << "wait() returns only after the late part ended";
  }
  opener.join();
  EXPECT_EQ(merged, (std::vector<int>{1, 2, 3}));
}

TEST(TaskGroupTest, FailureCancelsTasksNotYetStartedAndIsRethrown) {
  ThreadPool pool(2);
  LimitedExecutor serial(pool, 1);
  std::atomic<int> ran = 0;
  TaskGroup group;
  auto failing =
      group.submit(serial, []() -> int { throw std::runtime_error("Failed to open file"); });
  auto queued = group.submit(serial, [&] { return ++ran; });
  auto queued2 = group.submit(serial, [&] { return ++ran; });

  EXPECT_THROW(group.wait(), std::runtime_error);
  EXPECT_EQ(ran, 0);
  try {
    queued.get();
    FAIL() << "a cancelled task has no value";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Failed to open file") << "cancelled tasks carry the first failure";
  }
  EXPECT_THROW(failing.get(), std::runtime_error);
  EXPECT_THROW(queued2.get(), std::runtime_error);

  // After a failure nothing new runs in the group.
  auto afterwards = group.submit(serial, [&] { return ++ran; });
  EXPECT_THROW(afterwards.get(), std::runtime_error);
  EXPECT_EQ(ran, 0);
}

TEST(TaskGroupTest, RunningTasksFinishWhenAnotherFails) {
  Gate started;
  Gate gate;
  std::atomic<bool> finished = false;
  TaskGroup group;
  auto running = group.submit(generalPool(), [&] {
    started.open();
    gate.wait();
    finished = true;
    return 1;
  });
  // Only a task that has started is safe from the failure's cancellation.
  started.wait();
  auto failing = group.submit(generalPool(), [] { throw std::invalid_argument("File too small"); });
  failing.wait();
  gate.open();
  EXPECT_THROW(group.wait(), std::invalid_argument);
  EXPECT_TRUE(finished);
  EXPECT_EQ(running.get(), 1);
}

TEST(TaskGroupTest, CancelPendingIsNotAFailureAndDestructorWaits) {
  ThreadPool pool(2);
  LimitedExecutor serial(pool, 1);
  Gate gate;
  std::atomic<bool> started = false;
  std::atomic<int> ran = 0;
  std::thread opener;
  {
    TaskGroup group;
    auto blocker = group.submit(serial, [&] {
      started = true;
      gate.wait();
      ++ran;
    });
    auto queued = group.submit(serial, [&] { ++ran; });
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    group.cancelPending();
    EXPECT_THROW(queued.get(), TaskCancelled);
    opener = std::thread([&] {
      std::this_thread::sleep_for(30ms);
      gate.open();
    });
    // Leaving the scope waits for the blocker, which touches `ran`.
  }
  EXPECT_EQ(ran, 1);
  opener.join();
}

}  // namespace
}  // namespace zanvo

namespace zanvo {
namespace {

// A task that fails at once while its siblings are still being submitted
// must not leave the group waiting for a sibling it cancelled.
TEST(TaskGroupTest, FailureDuringSubmissionNeverHangs) {
  for (int round = 0; round < 2000; ++round) {
    TaskGroup group;
    auto first = group.submit(generalPool(), []() -> int { throw std::runtime_error("missing"); });
    std::vector<Deferred<int>> rest;
    for (int i = 0; i < 4; ++i) rest.push_back(group.submit(generalPool(), [] { return 1; }));
    EXPECT_THROW(group.wait(), std::runtime_error);
  }
}

}  // namespace
}  // namespace zanvo
