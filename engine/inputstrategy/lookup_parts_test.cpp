#include "engine/inputstrategy/lookup_parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "engine/testing/fake_strategy_database.h"

namespace zanvo {
namespace {

using namespace std::chrono_literals;
using testing::records;
using testing::texts;

struct PartsOwner {};

TEST(LookupPartsTest, AnswersInStartOrder) {
  LookupParts parts(1000ms);
  parts.start(ownerPool<PartsOwner, 8>(), [] {
    std::this_thread::sleep_for(20ms);
    return records({"a"});
  });
  parts.start(generalPool(), [] { return records({"b"}); });
  const auto answers = parts.collect();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(texts(answers[0]), std::vector<std::string>{"a"});
  EXPECT_EQ(texts(answers[1]), std::vector<std::string>{"b"});
}

TEST(LookupPartsTest, LatePartIsLeftOutButWaitedFor) {
  std::atomic<bool> lateEnded{false};
  LookupParts parts(100ms);
  parts.start(generalPool(), [&] {
    std::this_thread::sleep_for(300ms);
    lateEnded = true;
    return records({"late"});
  });
  parts.start(generalPool(), [] { return records({"quick"}); });
  const auto answers = parts.collect();
  EXPECT_TRUE(lateEnded);
  EXPECT_TRUE(answers[0].empty());
  EXPECT_EQ(texts(answers[1]), std::vector<std::string>{"quick"});
}

TEST(LookupPartsTest, EachWaitCountsFromItsOwnStart) {
  // Both take 150 ms; a limit of 100 ms per wait drops the first, and the
  // second has ended by the time its own wait begins.
  LookupParts parts(100ms);
  for (int i = 0; i < 2; ++i) {
    parts.start(generalPool(), [] {
      std::this_thread::sleep_for(150ms);
      return records({"x"});
    });
  }
  const auto answers = parts.collect();
  EXPECT_TRUE(answers[0].empty());
  EXPECT_EQ(answers[1].size(), 1u);
}

TEST(LookupPartsTest, FailureIsRethrownAfterEveryPartEnded) {
  std::atomic<bool> slowStarted{false};
  std::atomic<bool> slowEnded{false};
  LookupParts parts(1000ms);
  parts.start(generalPool(), [&]() -> CodeTableList {
    while (!slowStarted) std::this_thread::sleep_for(1ms);
    throw std::runtime_error("broken");
  });
  parts.start(generalPool(), [&] {
    slowStarted = true;
    std::this_thread::sleep_for(100ms);
    slowEnded = true;
    return CodeTableList{};
  });
  EXPECT_THROW(parts.collect(), std::runtime_error);
  EXPECT_TRUE(slowEnded);
}

}  // namespace
}  // namespace zanvo
