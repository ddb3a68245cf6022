#include "platform/file_io.h"

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

TEST(FileIoTest, ReadWholeFile) {
  testing::ScratchDir dir;
  EXPECT_EQ(readWholeFile(dir.file("none")).status, FileContents::Status::Missing);
  EXPECT_EQ(readWholeFile(dir.path().string()).status, FileContents::Status::Error);
  std::string big(200000, 'x');
  testing::writeFile(dir.path() / "f", big);
  FileContents f = readWholeFile(dir.file("f"));
  ASSERT_EQ(f.status, FileContents::Status::Ok);
  EXPECT_EQ(std::string(f.bytes.begin(), f.bytes.end()), big);
}

TEST(FileIoTest, MoveAsideKeepsTheFileUnderAFreeName) {
  testing::ScratchDir dir;
  testing::writeFile(dir.path() / "config.plist", "one");
  std::string first = moveAside(dir.file("config.plist"));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.rfind(dir.file("config.plist.bad-"), 0), 0u);
  EXPECT_FALSE(pathExists(dir.file("config.plist")));

  testing::writeFile(dir.path() / "config.plist", "two");
  std::string second = moveAside(dir.file("config.plist"));
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(testing::readFile(first), "one");
  EXPECT_EQ(testing::readFile(second), "two");
  EXPECT_EQ(moveAside(dir.file("config.plist")), "") << "nothing left to move";
}

TEST(FileIoTest, MovesAsideAtOnceKeepEveryFile) {
  // Several writers put a damaged file in place and move it aside, all
  // within the same second: each file moved aside must survive under a name
  // of its own.
  testing::ScratchDir dir;
  const std::string path = dir.file("config.plist");
  constexpr int kThreads = 4;
  constexpr int kRounds = 100;
  std::atomic<int> moved = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const std::string mine = dir.file("new-" + std::to_string(t));
        testing::writeFile(mine, std::to_string(t) + "/" + std::to_string(round));
        std::filesystem::rename(mine, path);
        // Another writer may have moved it (or put its own) meanwhile.
        if (!moveAside(path).empty()) ++moved;
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::set<std::string> contents;
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind("config.plist.bad-", 0) != 0) continue;
    ++kept;
    contents.insert(testing::readFile(entry.path().string()));
  }
  EXPECT_EQ(kept, moved.load()) << "a file moved aside replaced another";
  EXPECT_EQ(contents.size(), static_cast<size_t>(kept));
}

}  // namespace
}  // namespace zanvo
