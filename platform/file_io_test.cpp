#include "platform/file_io.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

TEST(FileIoTest, RenameWithoutReplacingLeavesATakenNameAlone) {
  testing::ScratchDir dir;
  testing::writeFile(dir.path() / "a.TXT", "mine");
  testing::writeFile(dir.path() / "a.txt", "theirs");
  errno = 0;
  EXPECT_FALSE(renameWithoutReplacing(dir.file("a.TXT"), dir.file("a.txt")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(testing::readFile(dir.path() / "a.txt"), "theirs");
  EXPECT_EQ(testing::readFile(dir.path() / "a.TXT"), "mine");

  ASSERT_TRUE(renameWithoutReplacing(dir.file("a.TXT"), dir.file("b.txt")));
  EXPECT_EQ(testing::readFile(dir.path() / "b.txt"), "mine");
  EXPECT_FALSE(pathExists(dir.file("a.TXT")));
}

std::vector<std::string> entries(const testing::ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileIoTest, AtomicWriteReplacesAndKeepsPermissions) {
  testing::ScratchDir dir;
  const std::string path = dir.file("spScheme.plist");
  std::string error;
  ASSERT_TRUE(writeFileAtomically(path, "one", &error)) << error;
  EXPECT_EQ(testing::readFile(path), "one");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(writeFileAtomically(path, std::string(100000, 'x'), &error)) << error;
  EXPECT_EQ(testing::readFile(path), std::string(100000, 'x'));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"spScheme.plist"}) << "no temporary file stays";

  EXPECT_FALSE(writeFileAtomically(dir.file("missing/x"), "x", &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(FileIoTest, AtomicCopy) {
  testing::ScratchDir dir;
  testing::writeFile(dir.path() / "from", "scheme");
  testing::writeFile(dir.path() / "to", "old");
  std::string error;
  EXPECT_FALSE(copyFileAtomically(dir.file("none"), dir.file("to"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(copyFileAtomically(dir.path().string(), dir.file("to"), &error)) << "a folder is no file";
  EXPECT_EQ(testing::readFile(dir.path() / "to"), "old");
  ASSERT_TRUE(copyFileAtomically(dir.file("from"), dir.file("to"), &error)) << error;
  EXPECT_EQ(testing::readFile(dir.path() / "to"), "scheme");
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"from", "to"}));
}

TEST(FileIoTest, TemporaryCopyIsFilledThenRenamed) {
  testing::ScratchDir dir;
  testing::writeFile(dir.path() / "template", "empty");
  testing::writeFile(dir.path() / "table", "old table");
  const std::string temporary = temporaryCopyBeside(dir.file("template"), dir.file("table"));
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.path());
  EXPECT_EQ(testing::readFile(temporary), "empty");
  testing::writeFile(temporary, "new table");
  EXPECT_EQ(testing::readFile(dir.path() / "table"), "old table") << "untouched until the rename";
  ASSERT_TRUE(renameOver(temporary, dir.file("table")));
  EXPECT_EQ(testing::readFile(dir.path() / "table"), "new table");
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"table", "template"}));
}

TEST(FileIoTest, TemporariesOfDeadWritersAreRemoved) {
  testing::ScratchDir dir;
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  const std::string live = std::to_string(::getppid());
  for (const std::string& name : {".table.tmp" + dead + ".0", ".table.tmp" + dead + ".1-journal",
                                  ".table.tmp" + live + ".0", ".other.tmp" + dead + ".0"}) {
    testing::writeFile(dir.path() / name, "left over");
  }
  ASSERT_TRUE(writeFileAtomically(dir.file("table"), "new"));
  EXPECT_EQ(entries(dir), (std::vector<std::string>{".other.tmp" + dead + ".0", ".table.tmp" + live + ".0", "table"}));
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
