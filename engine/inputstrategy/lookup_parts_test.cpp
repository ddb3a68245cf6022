#include "engine/inputstrategy/lookup_parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "engine/testing/fake_strategy_database.h"
#include "engine/testing/gate.h"
#include "engine/testing/late_parts.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using testing::Gate;
using testing::records;
using testing::texts;
using Clock = LookupParts::Clock;

TEST(LookupPartsTest, AnswersInStartOrderAndASlowPartHoldsNoOtherBack) {
  // The first part ends only after the second: a single lane would never
  // get there, so another lane must join while the first is held.
  auto secondEnded = std::make_shared<Gate>();
  LookupParts parts(Clock::now() + 60s);
  parts.start([secondEnded] {
    secondEnded->wait();
    return records({"a"});
  });
  parts.known(records({"known"}));
  parts.start([secondEnded] {
    secondEnded->open();
    return records({"b"});
  });
  const auto answers = parts.collect();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(texts(answers[0]), std::vector<std::string>{"a"});
  EXPECT_EQ(texts(answers[1]), std::vector<std::string>{"known"});
  EXPECT_EQ(texts(answers[2]), std::vector<std::string>{"b"});
}

TEST(LookupPartsTest, OneDeadlineForAllPartsAndNoWaitForLateOnes) {
  // Both held parts are late at the one deadline; the request returns
  // while they still run, and they end on their own afterwards, on data
  // they own.
  auto tracker = std::make_shared<PartsInFlight>();
  auto release = std::make_shared<Gate>();
  auto lateEnded = std::make_shared<std::atomic<int>>(0);
  std::vector<size_t> leftOut;
  LookupParts::setLeftOutObserver([&](size_t part) { leftOut.push_back(part); });
  {
    LookupParts parts(Clock::now() + 200ms, tracker);
    for (const char* text : {"first", "second"}) {
      parts.start([release, lateEnded, text] {
        release->wait();
        ++*lateEnded;
        return records({text});
      });
    }
    parts.start([] { return records({"quick"}); });
    const auto answers = parts.collect();
    EXPECT_EQ(*lateEnded, 0);
    EXPECT_TRUE(answers[0].empty());
    EXPECT_TRUE(answers[1].empty());
    EXPECT_EQ(texts(answers[2]), std::vector<std::string>{"quick"});
  }
  LookupParts::setLeftOutObserver({});
  EXPECT_EQ(leftOut, (std::vector<size_t>{0, 1}));
  release->open();
  tracker->waitForNone();
  EXPECT_EQ(*lateEnded, 2);
}

TEST(LookupPartsTest, PartsNotTakenByTheDeadlineNeverRun) {
  auto tracker = std::make_shared<PartsInFlight>();
  auto release = std::make_shared<Gate>();
  auto ran = std::make_shared<std::atomic<size_t>>(0);
  const size_t count = LookupParts::kMaxLanes + 4;
  size_t leftOut = 0;
  LookupParts::setLeftOutObserver([&](size_t) { ++leftOut; });
  {
    LookupParts parts(Clock::now() + 200ms, tracker);
    for (size_t i = 0; i < count; ++i) {
      parts.start([ran, release] {
        ++*ran;
        release->wait();
        return CodeTableList{};
      });
    }
    // Every lane is held, so some parts are still untaken at the deadline.
    parts.collect();
  }
  LookupParts::setLeftOutObserver({});
  EXPECT_EQ(leftOut, count);
  release->open();
  tracker->waitForNone();
  EXPECT_LE(*ran, LookupParts::kMaxLanes);
}

TEST(LookupPartsTest, FailureIsRethrown) {
  LookupParts parts(Clock::now() + 60s);
  parts.start([]() -> CodeTableList { throw std::runtime_error("broken"); });
  parts.start([] { return records({"fine"}); });
  EXPECT_THROW(parts.collect(), std::runtime_error);
}

}  // namespace
}  // namespace zanvo
