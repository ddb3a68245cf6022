// GuessThrottle: an address that guesses waits for its lookups, one with
// valid tokens never does, and addresses are counted apart.
#include "cloud/server/guess_throttle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zanvo {
namespace {

using Clock = GuessThrottle::Clock;
using std::chrono::milliseconds;

TEST(GuessThrottleTest, GuessersWaitTheirTurnAndValidTokensNever) {
  GuessThrottle throttle(4, 10, std::chrono::seconds(1));
  const Clock::time_point t0 = Clock::now();
  // The burst goes at once, then one lookup a tenth of a second, promised
  // to connections one after another, up to a second ahead.
  std::vector<int64_t> waits;
  for (int i = 0; i < 16; ++i) {
    auto wait = throttle.take("guesser", t0);
    waits.push_back(wait ? std::chrono::duration_cast<milliseconds>(*wait).count() : -1);
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{0, 0, 0, 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, -1, -1}));
  // Another address is not held back.
  EXPECT_EQ(throttle.take("neighbour", t0), Clock::duration::zero());
  // Valid tokens give their lookups back: an address never runs dry.
  for (int i = 0; i < 100; ++i) {
    auto wait = throttle.take("honest", t0);
    ASSERT_EQ(wait, Clock::duration::zero()) << i;
    throttle.giveBack("honest", t0);
  }
  // Time refills the guesser's bucket.
  EXPECT_EQ(throttle.take("guesser", t0 + std::chrono::seconds(3)), Clock::duration::zero());
  // Full buckets are forgotten.
  throttle.take("late", t0 + std::chrono::seconds(20));
  EXPECT_EQ(throttle.addresses(), 1u);
}

// Guesses from many addresses, each within its own bucket, wait for the
// bucket all share; a valid token gives its lookup back to both.
TEST(GuessThrottleTest, ManyAddressesShareTheServersBucket) {
  GuessThrottle throttle(4, 10, std::chrono::seconds(1), 8, 20);
  const Clock::time_point t0 = Clock::now();
  std::vector<int64_t> waits;
  for (int i = 0; i < 12; ++i) {
    auto wait = throttle.take("127.0.1." + std::to_string(i), t0);
    waits.push_back(wait ? std::chrono::duration_cast<milliseconds>(*wait).count() : -1);
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{0, 0, 0, 0, 0, 0, 0, 0, 50, 100, 150, 200}));
  throttle.giveBack("127.0.1.0", t0);
  throttle.giveBack("127.0.1.1", t0);
  EXPECT_EQ(throttle.take("127.0.1.20", t0), milliseconds(150));
  // A second later the server's bucket has 20 more; an address its own 4.
  EXPECT_EQ(throttle.take("127.0.1.0", t0 + std::chrono::seconds(1)), Clock::duration::zero());
}

TEST(GuessThrottleTest, ThreadsTakingAtOnceTakeEachLookupOnce) {
  GuessThrottle throttle(64, 1, std::chrono::seconds(0));
  std::vector<std::thread> threads;
  std::atomic<int> granted{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i)
        if (auto wait = throttle.take("crowd"); wait && *wait == Clock::duration::zero()) ++granted;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_GE(granted.load(), 64);
  EXPECT_LE(granted.load(), 65);  // a second may pass meanwhile
}

}  // namespace
}  // namespace zanvo
