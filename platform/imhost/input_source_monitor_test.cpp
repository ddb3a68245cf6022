/*
 * Follows one monitor from unknown through several selections and back to unknown, counting
 * notifications at each step. The fixture uses its own center, so posts made on the default center
 * cannot disturb the count.
 */
#include "platform/imhost/input_source_monitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zanvo {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;

class InputSourceMonitorTest : public ::testing::Test {
 protected:
  NotificationCenter center;
  InputSourceMonitor monitor{center};
  int posts = 0;
  // Declared last and so destroyed first: the observer's token goes before the counter its
  // callback writes to and the center it is registered with.
  ObserverToken token =
      center.addObserver(InputSourceMonitor::kSelectedSourceChanged, [this](const Notification&) { ++posts; });
};

TEST_F(InputSourceMonitorTest, UnknownUntilTheHostSpeaksAndThenEachChangePostsOnce) {
  EXPECT_EQ(monitor.selectedSources(), std::nullopt);
  EXPECT_FALSE(monitor.isSelected("ours"));

  monitor.setSourceSelected("ours", true);
  EXPECT_TRUE(monitor.isSelected("ours"));
  EXPECT_EQ(posts, 1);
  // IBus enables the engine on every focus: the same selection says nothing.
  monitor.setSourceSelected("ours", true);
  EXPECT_EQ(posts, 1);

  // Replacing the whole list is one change, however many identifiers differ, so the count goes
  // from 1 to 2.
  monitor.setSelectedSources(std::vector<std::string>{"xkb:us", "ours"});
  EXPECT_THAT(monitor.selectedSources(), Optional(ElementsAre("xkb:us", "ours")));
  EXPECT_EQ(posts, 2);

  monitor.setSourceSelected("ours", false);
  EXPECT_FALSE(monitor.isSelected("ours"));
  EXPECT_THAT(monitor.selectedSources(), Optional(ElementsAre("xkb:us")));
  EXPECT_EQ(posts, 3);

  // Returning to unknown is itself a change and posts, unlike repeating a selection.
  monitor.setSelectedSources(std::nullopt);
  EXPECT_EQ(posts, 4);
  EXPECT_FALSE(monitor.isSelected("xkb:us"));
}

}  // namespace
}  // namespace zanvo
