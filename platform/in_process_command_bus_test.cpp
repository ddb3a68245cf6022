/*
 * Checks the delivery order and the record of posts on one bus, with a handler that posts while it
 * is being called.
 */
#include "platform/in_process_command_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zanvo {
namespace {

using ::testing::ElementsAre;

TEST(InProcessCommandBusTest, DeliversInPostingOrderAlsoWhenHandlersPost) {
  InProcessCommandBus bus;
  std::vector<std::string> seen;
  bus.subscribe("a", [&](const BusMessage& m) {
    seen.push_back("a:" + m.object);
    if (m.object == "1") bus.post({"b", "reply", {}});
  });
  bus.subscribe("b", [&](const BusMessage& m) { seen.push_back("b:" + m.object); });
  bus.subscribe("a", [&](const BusMessage& m) { seen.push_back("a2:" + m.object); });
  bus.post({"a", "1", {}});
  bus.post({"a", "2", {}});
  bus.post({"c", "3", {}});
  // The reply is queued during "a:1", so the second "a" handler still sees message 1 first. "c"
  // has no handler, yet counts among the four posts.
  EXPECT_THAT(seen, ElementsAre("a:1", "a2:1", "b:reply", "a:2", "a2:2"));
  EXPECT_THAT(bus.postedObjects("a"), ElementsAre("1", "2"));
  EXPECT_EQ(bus.posted().size(), 4u);
}

}  // namespace
}  // namespace zanvo
