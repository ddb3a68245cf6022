// FolderLock's bounded wait against a holder in this process (flock is per
// open file, so a second open of the folder competes like another program).
// A wait that ends when the holder lets go: config_sharing_test.cpp.
#include "config/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <gtest/gtest.h>

#include "config/config_test_support.h"
#include "engine/testing/gate.h"

namespace zanvo {
namespace {

using std::chrono::milliseconds;
using Outcome = FolderLock::Outcome;

TEST(FolderLockTest, AHolderThatDoesNotMoveIsWaitedForOnceThenNotUntilItLetsGo) {
  testing::ScratchHome home;
  const std::string folder = home.paths.dataFolder();
  EXPECT_EQ(FolderLock(folder, milliseconds(50)).outcome(), Outcome::held);
  const int holder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0) << "the lock was kept";

  const auto start = std::chrono::steady_clock::now();
  FolderLock first(folder, milliseconds(200));
  EXPECT_EQ(first.outcome(), Outcome::timedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(200));
  FolderLock again(folder, milliseconds(10000));
  EXPECT_EQ(again.outcome(), Outcome::stillStuck) << "waited again for a holder that has not moved";

  ::close(holder);
  // The abandoned wait gets the lock and lets it go at once.
  EXPECT_TRUE(testing::eventually([&] { return FolderLock(folder, milliseconds(10)).held(); }));
}

TEST(FolderLockTest, AMissingFolderIsAFailureWithItsCause) {
  testing::ScratchHome home;
  FolderLock lock(home.paths.dataFolder() + "missing", milliseconds(10));
  EXPECT_EQ(lock.outcome(), Outcome::failed);
  EXPECT_EQ(lock.error(), ENOENT);
}

}  // namespace
}  // namespace zanvo
