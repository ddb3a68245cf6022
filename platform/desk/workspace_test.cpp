#include "platform/desk/workspace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"

namespace zanvo::desk {
namespace {

using zanvo::testing::ScopedEnv;

TEST(WorkspaceTest, PlainSchemes) {
  struct Case {
    const char* scheme;
    bool plain;
  };
  for (const Case& c : {Case{"zanvomac3", true}, Case{"http", true}, Case{"web+app", true}, Case{"a.b-c", true},
                        Case{"", false}, Case{"3d", false}, Case{"x y", false}, Case{"x;rm", false},
                        Case{"x/../y", false}, Case{"中文", false}, Case{"-x", false}}) {
    EXPECT_EQ(isPlainScheme(QString::fromUtf8(c.scheme)), c.plain) << c.scheme;
  }
}

// xdg-mime answers from the scratch folders the test points XDG at.
class SchemeHandlerTest : public ::testing::Test {
 protected:
  SchemeHandlerTest()
      : config_("XDG_CONFIG_HOME", dir_.file("config")),
        data_("XDG_DATA_HOME", dir_.file("data")),
        dataDirs_("XDG_DATA_DIRS", dir_.file("system")),
        desktop_("XDG_CURRENT_DESKTOP", std::nullopt) {
    std::filesystem::create_directories(dir_.file("config"));
    std::filesystem::create_directories(dir_.file("data/applications"));
    std::filesystem::create_directories(dir_.file("system"));
  }

  zanvo::testing::ScratchDir dir_;
  ScopedEnv config_, data_, dataDirs_, desktop_;
  DesktopWorkspace workspace_{"/nonexistent/ZanvoMac3Setting"};
};

TEST_F(SchemeHandlerTest, NoHandlerThenTheRegisteredOne) {
  EXPECT_EQ(workspace_.defaultSchemeHandler("zanvomac3"), "");
  // xdg-mime names an entry only when its program is there.
  zanvo::testing::writeFile(dir_.file("data/applications/ZanvoMac3Setting.desktop"),
                            "[Desktop Entry]\nType=Application\nName=Zanvo\nExec=/bin/true %u\n");
  zanvo::testing::writeFile(dir_.file("config/mimeapps.list"),
                            "[Default Applications]\nx-scheme-handler/zanvomac3=ZanvoMac3Setting.desktop\n");
  EXPECT_EQ(workspace_.defaultSchemeHandler("zanvomac3"), "ZanvoMac3Setting.desktop");
  EXPECT_EQ(workspace_.defaultSchemeHandler("zanvomac3 x"), "") << "never handed to xdg-mime";
}

TEST(WorkspaceTest, LaunchStartsByArgumentList) {
  zanvo::testing::ScratchDir dir;
  // One argument with blanks and a semicolon reaches the program whole: cp
  // copies that file into a pipe the test reads (no shell would keep it).
  const std::string source = dir.file("a b;c.txt");
  const std::string pipe = dir.file("out");
  zanvo::testing::writeFile(source, "whole");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  DesktopWorkspace workspace("/nonexistent/ZanvoMac3Setting");
  ASSERT_TRUE(workspace.launch("/bin/cp", {QString::fromStdString(source), QString::fromStdString(pipe)}));
  pollfd ready{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 30000), 1) << "cp never wrote";
  char buffer[16] = {};
  EXPECT_EQ(::read(fd, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "whole");
  ::close(fd);

  EXPECT_FALSE(workspace.launch("/nonexistent/program", {}));
  EXPECT_FALSE(workspace.launchSettings({"zanvomac3://tab/one"})) << "no settings program there";
  EXPECT_FALSE(workspace.launch("", {}));
}

TEST(WorkspaceTest, FakeRecords) {
  FakeWorkspace fake;
  fake.handler = "ZanvoMac3Setting.desktop";
  EXPECT_TRUE(fake.openUrl(QUrl("https://example.org")));
  EXPECT_TRUE(fake.launch("ibus-setup", {}));
  EXPECT_EQ(fake.defaultSchemeHandler("zanvomac3"), "ZanvoMac3Setting.desktop");
  ASSERT_EQ(fake.launched.size(), 1u);
  EXPECT_EQ(fake.launched[0], (FakeWorkspace::Launch{"ibus-setup", {}}));
  EXPECT_EQ(fake.opened.at(0).toString(), "https://example.org");
}

}  // namespace
}  // namespace zanvo::desk

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
