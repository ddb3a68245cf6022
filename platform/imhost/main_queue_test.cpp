#include "platform/imhost/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <string>
#include <thread>
#include <vector>

#include "platform/imhost/manual_main_queue.h"
#include "platform/imhost/qt_main_queue.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ManualMainQueueTest, JobsRunInTheOrderOfTheirTimesThenOfPosting) {
  ManualMainQueue queue;
  const auto start = queue.now();
  std::vector<std::string> ran;
  queue.postAfter(20ms, [&] { ran.push_back("b at " + std::to_string((queue.now() - start) / 1ms)); });
  queue.postAfter(10ms, [&] { ran.push_back("a at " + std::to_string((queue.now() - start) / 1ms)); });
  queue.postAfter(20ms, [&] { ran.push_back("c"); });
  queue.post([&] {
    ran.push_back("now");
    // A job posted by a job for now runs in the same round, after it.
    queue.post([&] { ran.push_back("then"); });
  });
  EXPECT_THAT(ran, IsEmpty());  // nothing runs inside post
  EXPECT_EQ(queue.runPending(), 2u);
  EXPECT_THAT(ran, ElementsAre("now", "then"));
  EXPECT_EQ(queue.advance(15ms), 1u);
  EXPECT_EQ(queue.advance(5ms), 2u);
  EXPECT_THAT(ran, ElementsAre("now", "then", "a at 10", "b at 20", "c"));
  EXPECT_EQ(queue.now() - start, 20ms);
  EXPECT_EQ(queue.queuedCount(), 0u);
}

TEST(ManualMainQueueTest, ACancelledJobNeverRuns) {
  ManualMainQueue queue;
  bool ran = false;
  JobHandle job = queue.postAfter(10ms, [&] { ran = true; });
  EXPECT_TRUE(job.isPending());
  queue.postAfter(5ms, [&] { job.cancel(); });
  queue.advance(100ms);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(job.isCancelled());
  EXPECT_FALSE(job.isPending());

  // A handle does not cancel by going away; a default one cancels nothing.
  bool kept = false;
  { JobHandle dropped = queue.postAfter(1ms, [&] { kept = true; }); }
  JobHandle().cancel();
  queue.advance(1ms);
  EXPECT_TRUE(kept);
}

TEST(ManualMainQueueTest, ARepeatingTimerRunsEachIntervalUntilInvalidated) {
  ManualMainQueue queue;
  int runs = 0;
  RepeatingTimer timer = queue.repeat(100ms, [&] { ++runs; });
  queue.advance(99ms);
  EXPECT_EQ(runs, 0);
  queue.advance(401ms);
  EXPECT_EQ(runs, 5);
  timer.invalidate();
  queue.advance(1s);
  EXPECT_EQ(runs, 5);
  EXPECT_FALSE(timer.isValid());

  // A timer dies with its owner, and may stop itself from its own job.
  {
    RepeatingTimer owned = queue.repeat(10ms, [&] { ++runs; });
    queue.advance(10ms);
  }
  queue.advance(1s);
  EXPECT_EQ(runs, 6);
  RepeatingTimer self;
  self = queue.repeat(10ms, [&] {
    if (++runs == 8) self = RepeatingTimer();
  });
  queue.advance(1s);
  EXPECT_EQ(runs, 8);
  EXPECT_EQ(queue.queuedCount(), 0u);
}

TEST(ManualMainQueueTest, OtherThreadsPostAndTheTestWaitsForTheirJobs) {
  ManualMainQueue queue;
  std::vector<int> ran;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) queue.post([&ran, i] { ran.push_back(i); });
  });
  while (ran.size() < 100) queue.waitForPosted(10s);
  poster.join();
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) expected[i] = i;
  EXPECT_EQ(ran, expected);  // one sender's jobs keep their order
}

TEST(MainQueueTest, TheProcessQueueIsInstalledForAScope) {
  EXPECT_THROW(mainQueue(), std::logic_error);
  ManualMainQueue outer, inner;
  {
    ScopedMainQueue installOuter(outer);
    EXPECT_EQ(&mainQueue(), &outer);
    {
      ScopedMainQueue installInner(inner);
      EXPECT_EQ(&mainQueue(), &inner);
    }
    EXPECT_EQ(&mainQueue(), &outer);
  }
  EXPECT_THROW(mainQueue(), std::logic_error);
}

// The Qt loop keeps the same order; only order is checked, never times.
class QtMainQueueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "platform_imhost_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
  }
  static inline QCoreApplication* app_ = nullptr;
};

TEST_F(QtMainQueueTest, ACancelledJobNeverRunsOnTheQtLoop) {
  QtMainQueue queue;
  std::vector<std::string> ran;
  // Jobs are posted in the order they are due: posted out of order, a stall
  // of over 5 ms between two posts (a loaded machine) changed which is due
  // first.
  queue.post([&] { ran.push_back("first"); });
  JobHandle late;
  queue.postAfter(5ms, [&] {
    ran.push_back("cancel");
    late.cancel();
  });
  late = queue.postAfter(10ms, [&] { ran.push_back("cancelled job"); });
  queue.postAfter(20ms, [&] {
    ran.push_back("quit");
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  EXPECT_THAT(ran, ElementsAre("first", "cancel", "quit"));
}

TEST_F(QtMainQueueTest, JobsFromOtherThreadsAndTimersRunInOrder) {
  QtMainQueue queue;
  std::vector<int> fromThread;
  int ticks = 0;
  RepeatingTimer timer = queue.repeat(1ms, [&] { ++ticks; });
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) queue.post([&fromThread, i] { fromThread.push_back(i); });
    queue.post([&] {
      // Runs after every earlier post of that thread.
      timer.invalidate();
      queue.post([] { QCoreApplication::quit(); });
    });
  });
  QCoreApplication::exec();
  poster.join();
  ASSERT_EQ(fromThread.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(fromThread[i], i);
  const int stopped = ticks;
  // Nothing more runs after invalidate.
  queue.postAfter(5ms, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  EXPECT_EQ(ticks, stopped);
}

}  // namespace
}  // namespace zanvo
