/*
 * Tests delivery order, the end of an observation and nested posts, by having handlers append to
 * got and comparing the whole list, so that a missing, extra or misplaced call fails. Each test
 * makes its own center, declared before the tokens so that it is destroyed after them, as a
 * token's reset reaches into the center's list. Handlers capture by reference, which lets them
 * reset or assign tokens during a delivery.
 */
#include "platform/imhost/notification_center.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zanvo {
namespace {

using ::testing::ElementsAre;

// A post without an object gives the name alone, since integer() and text() both return null.
std::string show(const Notification& n) {
  std::string out = n.name;
  if (const int64_t* i = n.integer()) out += " " + std::to_string(*i);
  if (const std::string* t = n.text()) out += " '" + *t + "'";
  return out;
}

TEST(NotificationCenterTest, ObserversOfTheNameGetEachPostInOrder) {
  NotificationCenter center;
  std::vector<std::string> got;
  ObserverToken first = center.addObserver("LeftShiftPressed", [&](const Notification& n) {
    got.push_back("first: " + show(n));
  });
  ObserverToken second = center.addObserver("LeftShiftPressed", [&](const Notification& n) {
    got.push_back("second: " + show(n));
  });
  ObserverToken other = center.addObserver("CapslockPressed", [&](const Notification& n) {
    got.push_back("caps: " + show(n));
  });
  center.post("LeftShiftPressed", int64_t{11});
  center.post("CapslockPressed", int64_t{3});
  // Nobody observes this name, so the post adds nothing to got.
  center.post("candidateClicked", std::string("你好"));
  center.post("LeftShiftPressed");
  EXPECT_THAT(got, ElementsAre("first: LeftShiftPressed 11", "second: LeftShiftPressed 11",
                               "caps: CapslockPressed 3", "first: LeftShiftPressed",
                               "second: LeftShiftPressed"));
}

TEST(NotificationCenterTest, AnObservationEndsWithItsTokenEvenDuringADelivery) {
  NotificationCenter center;
  std::vector<std::string> got;
  ObserverToken second;
  ObserverToken first = center.addObserver("tap", [&](const Notification&) {
    got.push_back("first");
    // post has already copied both entries; the cleared active flag is what makes it skip this
    // one.
    second.reset();  // the second observer is not called for this post either
  });
  second = center.addObserver("tap", [&](const Notification&) { got.push_back("second"); });
  center.post("tap");
  center.post("tap");
  EXPECT_THAT(got, ElementsAre("first", "first"));

  // An observer may end its own observation; one added during a delivery
  // sees only later posts.
  got.clear();
  ObserverToken late;
  ObserverToken self;
  self = center.addObserver("once", [&](const Notification&) {
    got.push_back("once");
    self.reset();
    // The first post walks a copy made before this entry was added, so late first runs on the
    // second post, when self is gone.
    late = center.addObserver("once", [&](const Notification&) { got.push_back("late"); });
  });
  center.post("once");
  center.post("once");
  EXPECT_THAT(got, ElementsAre("once", "late"));

  // Dropping a token by going out of scope ends it too.
  got.clear();
  { ObserverToken scoped = center.addObserver("x", [&](const Notification&) { got.push_back("x"); }); }
  center.post("x");
  EXPECT_TRUE(got.empty());
}

TEST(NotificationCenterTest, APostFromAnObserverIsDeliveredWholeBeforeTheRest) {
  NotificationCenter center;
  std::vector<std::string> got;
  ObserverToken a = center.addObserver("outer", [&](const Notification&) {
    got.push_back("a outer");
    // This call returns only after c has run, so b, still waiting in the outer post, comes last.
    center.post("inner");
  });
  ObserverToken b = center.addObserver("outer", [&](const Notification&) { got.push_back("b outer"); });
  ObserverToken c = center.addObserver("inner", [&](const Notification&) { got.push_back("c inner"); });
  center.post("outer");
  EXPECT_THAT(got, ElementsAre("a outer", "c inner", "b outer"));
  EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace zanvo
