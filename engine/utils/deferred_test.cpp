/*
 * Runs small tasks on real pools and checks what the Deferred returned by submit() gives back to
 * the test thread. A task's value or exception is stored in state shared with that handle, and the
 * waits read it from there. Where timing matters, a Gate holds a task inside its body, so the test
 * can look at it while it is surely running.
 */
#include "engine/utils/deferred.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/testing/gate.h"
#include "engine/utils/executor.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using testing::Gate;

TEST(DeferredTest, DeliversValuesVoidAndMoveOnlyResults) {
  ThreadPool pool(2);
  EXPECT_EQ(pool.submit([] { return std::string("ok"); }).get(), "ok");

  std::atomic<bool> ran = false;
  auto done = pool.submit([&] { ran = true; });
  done.get();
  EXPECT_TRUE(ran);

  auto owned = std::make_unique<int>(7);
  // `mutable` lets the body move its captured pointer out; a job calls its function once, so
  // nothing reads the emptied capture.
  auto moved = pool.submit([p = std::move(owned)]() mutable { return std::move(p); });
  EXPECT_EQ(*moved.get(), 7);
}

TEST(DeferredTest, TaskExceptionReachesEveryKindOfWait) {
  ThreadPool pool(2);
  auto viaGet = pool.submit([]() -> int { throw std::out_of_range("bad row"); });
  EXPECT_THROW(
      {
        try {
          viaGet.get();
        } catch (const std::out_of_range& e) {
          EXPECT_STREQ(e.what(), "bad row");
          // Passes the exception on so that EXPECT_THROW can check its type.
          throw;
        }
      },
      std::out_of_range);

  auto viaTimedGet = pool.submit([]() -> int { throw std::runtime_error("late failure"); });
  EXPECT_THROW(viaTimedGet.getFor(10s), std::runtime_error);

  auto viaVoid = pool.submit([] { throw std::runtime_error("void failure"); });
  EXPECT_THROW(viaVoid.get(), std::runtime_error);
}

TEST(DeferredTest, TimedWaitGivesUpAtItsLimitWhileTheTaskRunsOn) {
  ThreadPool pool(2);
  Gate gate;
  std::atomic<bool> finished = false;
  auto slow = pool.submit([&] {
    gate.wait();
    finished = true;
    return 42;
  });

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(slow.getFor(100ms), std::nullopt);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 2s) << "a timed wait must not hold its caller far past its limit";
  // A zero limit only polls, and the gate is still shut.
  EXPECT_FALSE(slow.waitFor(0ms));
  EXPECT_FALSE(finished);

  // Giving up did not cancel: the task finishes and its result is still there.
  gate.open();
  EXPECT_EQ(slow.get(), 42);
  EXPECT_TRUE(finished);
}

TEST(DeferredTest, CancelDropsOnlyATaskThatHasNotStarted) {
  ThreadPool pool(2);
  // One slot over two threads: the limit, not a lack of threads, keeps the second task queued.
  LimitedExecutor oneAtATime(pool, 1);
  Gate gate;
  std::atomic<bool> started = false;
  auto running = oneAtATime.submit([&] {
    started = true;
    gate.wait();
    return 1;
  });
  std::atomic<bool> secondRan = false;
  auto queued = oneAtATime.submit([&] {
    secondRan = true;
    return 2;
  });
  // The flag is set inside the body, so once it is seen the task is past the point where cancel()
  // could drop it.
  ASSERT_TRUE(testing::eventually([&] { return started.load(); }));

  EXPECT_FALSE(running.cancel()) << "a running task finishes";
  EXPECT_TRUE(queued.cancel());
  EXPECT_FALSE(queued.cancel());
  EXPECT_TRUE(queued.isReady());
  EXPECT_THROW(queued.get(), TaskCancelled);

  gate.open();
  EXPECT_EQ(running.get(), 1);
  // The single slot works in submission order, so when this task delivers 3 the cancelled job
  // ahead of it has been passed over, which makes the last check conclusive.
  auto after = oneAtATime.submit([] { return 3; });
  EXPECT_EQ(after.get(), 3);
  EXPECT_FALSE(secondRan);
}

TEST(DeferredTest, ResultIsTakenOnce) {
  ThreadPool pool(1);
  auto d = pool.submit([] { return 5; });
  // A timed get that succeeds takes the result too, leaving nothing for get().
  EXPECT_EQ(d.getFor(10s), 5);
  EXPECT_THROW(d.get(), std::logic_error);
  EXPECT_FALSE(Deferred<int>().valid());
}

}  // namespace
}  // namespace zanvo
