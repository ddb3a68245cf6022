#include "tables/progress_sink.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tables/tables_test_support.h"

namespace zanvo::tables {
namespace {

TEST(ProgressSinkTest, FractionCompleted) {
  const struct {
    const char* what;
    PlistValue value;
    bool present;
    double bar;  // the bar's value after, starting from 7
  } cases[] = {
      {"a half", PlistValue(0.5), true, 50},
      {"all", PlistValue(1.0), true, 100},
      {"a float", PlistValue(0.25f), true, 25},
      {"no new value", PlistValue(), false, 7},
      {"absent", PlistValue(), true, 7},
      {"text", PlistValue("0.5"), true, 7},
      {"an integer", PlistValue(int64_t{1}), true, 7},
      {"a Boolean", PlistValue(true), true, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RecordingProgress bar;
    bar.setMaximum(3);  // the maximum does not matter
    bar.setValue(7);
    observeFractionCompleted(bar, c.present ? &c.value : nullptr);
    EXPECT_EQ(bar.state().value, c.bar);
    EXPECT_EQ(bar.state().maximum, 3);
  }
}

TEST(ProgressSinkTest, CoalescedDeliveryKeepsTheLatestState) {
  ManualMainThread main;
  std::vector<ProgressState> shown;
  CoalescedProgress progress(main, [&](const ProgressState& s) { shown.push_back(s); }, {5, 100, "earlier"});

  // Many changes from a worker reach the main thread as one delivery.
  std::thread worker([&] {
    progress.setValue(0);
    progress.setMaximum(20000);
    progress.setText("导入中...");
    for (int i = 0; i < 20000; ++i) progress.incrementBy(i % 2 ? 0.5 : 1.5);
  });
  worker.join();
  EXPECT_EQ(main.runPending(), 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (ProgressState{20000, 20000, "导入中..."}));

  // A change of one field keeps the others; a later change queues anew.
  progress.setText("完成！");
  progress.setText("完成！");
  EXPECT_EQ(main.runPending(), 1);
  EXPECT_EQ(shown.back(), (ProgressState{20000, 20000, "完成！"}));
  EXPECT_EQ(main.runPending(), 0);

}

// The owner of a sink is often what `apply` names: a delivery still queued
// when the sink goes away must not reach it.
TEST(ProgressSinkTest, ADeliveryQueuedForAGoneSinkDoesNothing) {
  ManualMainThread main;
  int reached = 0;
  struct Owner {
    std::vector<std::string> shown;
    CoalescedProgress progress;
    Owner(MainThread& main, int& reached)
        : progress(main, [this, &reached](const ProgressState& s) {
            ++reached;
            shown.push_back(s.text);
          }) {}
  };
  auto owner = std::make_unique<Owner>(main, reached);
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) owner->progress.setText("第 " + std::to_string(i) + " 行");
  });
  worker.join();
  owner.reset();
  EXPECT_EQ(main.runPending(), 1);
  EXPECT_EQ(reached, 0);

  // One that ends its own sink from `apply` finishes safely.
  std::unique_ptr<CoalescedProgress> self;
  int runs = 0;
  self = std::make_unique<CoalescedProgress>(main, [&](const ProgressState&) {
    ++runs;
    self.reset();
  });
  self->setText("x");
  EXPECT_EQ(main.runPending(), 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(self, nullptr);
}

TEST(ProgressSinkTest, DeliveriesComeBeforeALaterCompletion) {
  ManualMainThread main;
  std::vector<std::string> events;
  CoalescedProgress progress(main, [&](const ProgressState& s) { events.push_back("shown " + s.text); });
  bool finished = false;
  std::thread worker([&] {
    progress.setText("分析码表文件");
    progress.setText("完成！");
    main.post([&] {
      events.push_back("completion");
      finished = true;
    });
  });
  main.runUntil([&] { return finished; });
  worker.join();
  // The main loop may show the first text too, or not: the last shown before
  // the completion is the final one.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back(), "completion");
  EXPECT_EQ(events[events.size() - 2], "shown 完成！");
}

}  // namespace
}  // namespace zanvo::tables
