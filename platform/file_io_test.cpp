#include "platform/file_io.h"

#include <filesystem>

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

}  // namespace
}  // namespace zanvo
