#include "engine/inputstrategy/lookup_parts.h"

#include <gtest/gtest.h>

#include <atomic>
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

struct PartsOwner {};

TEST(LookupPartsTest, AnswersInStartOrder) {
  // The first part ends after the second; the limit is far from both.
  Gate secondEnding;
  LookupParts parts(10000ms);
  parts.start(ownerPool<PartsOwner, 8>(), [&] {
    secondEnding.wait();
    return records({"a"});
  });
  parts.start(generalPool(), [&] {
    secondEnding.open();
    return records({"b"});
  });
  const auto answers = parts.collect();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(texts(answers[0]), std::vector<std::string>{"a"});
  EXPECT_EQ(texts(answers[1]), std::vector<std::string>{"b"});
}

TEST(LookupPartsTest, LatePartIsLeftOutButWaitedFor) {
  testing::LateParts late;
  std::atomic<bool> lateEnded{false};
  LookupParts parts(500ms);
  parts.start(generalPool(), [&] {
    late.release().wait();
    lateEnded = true;
    return records({"late"});
  });
  parts.start(generalPool(), [] { return records({"quick"}); });
  const auto answers = parts.collect();
  EXPECT_TRUE(lateEnded);
  EXPECT_EQ(late.leftOut(), std::vector<size_t>{0});
  EXPECT_TRUE(answers[0].empty());
  EXPECT_EQ(texts(answers[1]), std::vector<std::string>{"quick"});
}

TEST(LookupPartsTest, EachWaitCountsFromItsOwnStart) {
  // Both parts are held until the first is left out: the second ends after
  // a deadline shared by both waits would have passed, within its own wait.
  testing::LateParts late;
  LookupParts parts(500ms);
  for (const char* text : {"first", "second"}) {
    parts.start(generalPool(), [&late, text] {
      late.release().wait();
      return records({text});
    });
  }
  const auto answers = parts.collect();
  EXPECT_EQ(late.leftOut(), std::vector<size_t>{0});
  EXPECT_TRUE(answers[0].empty());
  EXPECT_EQ(texts(answers[1]), std::vector<std::string>{"second"});
}

TEST(LookupPartsTest, FailureIsRethrownAfterEveryPartEnded) {
  // The slow part is running when the other fails, and ends only once
  // collect() has left it out.
  testing::LateParts late;
  Gate slowStarted;
  std::atomic<bool> slowEnded{false};
  LookupParts parts(100ms);
  parts.start(generalPool(), [&]() -> CodeTableList {
    slowStarted.wait();
    throw std::runtime_error("broken");
  });
  parts.start(generalPool(), [&] {
    slowStarted.open();
    late.release().wait();
    slowEnded = true;
    return CodeTableList{};
  });
  EXPECT_THROW(parts.collect(), std::runtime_error);
  EXPECT_TRUE(slowEnded);
}

}  // namespace
}  // namespace zanvo
