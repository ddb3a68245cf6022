// GuessThrottle: only failed lookups cost an address anything, an address
// whose lookups failed waits, and addresses are counted apart.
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

int64_t millisOf(const std::optional<Clock::duration>& wait) {
  return wait ? std::chrono::duration_cast<milliseconds>(*wait).count() : -1;
}

TEST(GuessThrottleTest, OnlyFailedLookupsMakeAnAddressWait) {
  GuessThrottle throttle(4, 10, std::chrono::seconds(1));
  const Clock::time_point t0 = Clock::now();
  // Lookups that did not fail cost nothing, however many.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(throttle.wait("honest", t0), Clock::duration::zero()) << i;
  EXPECT_EQ(throttle.addresses(), 0u);
  // Failures past the burst owe a tenth of a second each, up to a second.
  std::vector<int64_t> waits;
  for (int i = 0; i < 8; ++i) {
    waits.push_back(millisOf(throttle.wait("guesser", t0)));
    throttle.charge("guesser", t0);
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{0, 0, 0, 0, 100, 200, 300, 400}));
  for (int i = 0; i < 100; ++i) throttle.charge("guesser", t0);
  EXPECT_EQ(millisOf(throttle.wait("guesser", t0)), -1) << "owing more than the longest wait";
  // Never more than the longest wait is owed: the refill of that lifts it.
  EXPECT_EQ(millisOf(throttle.wait("guesser", t0 + milliseconds(200))), 900);
  // Another address is not held back.
  EXPECT_EQ(throttle.wait("neighbour", t0), Clock::duration::zero());
  // Time refills the guesser's bucket; full buckets are forgotten.
  EXPECT_EQ(throttle.wait("guesser", t0 + std::chrono::seconds(3)), Clock::duration::zero());
  throttle.charge("late", t0 + std::chrono::seconds(20));
  EXPECT_EQ(throttle.addresses(), 1u);
}

// Failures from many addresses, each within its own bucket, drain the
// bucket all share, and every address's next lookup waits for it.
TEST(GuessThrottleTest, ManyAddressesShareTheServersBucket) {
  GuessThrottle throttle(4, 10, std::chrono::seconds(1), 8, 20);
  const Clock::time_point t0 = Clock::now();
  std::vector<int64_t> waits;
  for (int i = 0; i < 12; ++i) {
    const std::string address = "127.0.1." + std::to_string(i);
    waits.push_back(millisOf(throttle.wait(address, t0)));
    throttle.charge(address, t0);
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{0, 0, 0, 0, 0, 0, 0, 0, 50, 100, 150, 200}));
  EXPECT_EQ(throttle.wait("127.0.2.1", t0), milliseconds(250));
  // A second later the server's bucket has 20 more.
  EXPECT_EQ(throttle.wait("127.0.2.1", t0 + std::chrono::seconds(1)), Clock::duration::zero());
}

TEST(GuessThrottleTest, ThreadsChargingAtOnceChargeEachFailureOnce) {
  // A refill so slow that the test's own time adds nothing.
  GuessThrottle throttle(1000, 0.001, std::chrono::hours(1000));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) throttle.charge("crowd");
    });
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < 199; ++i) throttle.charge("crowd");
  EXPECT_EQ(throttle.wait("crowd"), Clock::duration::zero()) << "one of 1000 left";
  throttle.charge("crowd");
  EXPECT_GT(throttle.wait("crowd"), std::chrono::seconds(900)) << "none left";
}

}  // namespace
}  // namespace zanvo
