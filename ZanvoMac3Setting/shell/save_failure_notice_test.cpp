#include "ZanvoMac3Setting/shell/save_failure_notice.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "ZanvoMac3Setting/testing/setting_test_support.h"

namespace zanvo::setting {
namespace {

namespace fs = std::filesystem;

class SaveFailureNoticeTest : public ::testing::Test, public testing::SettingFixture {};

TEST_F(SaveFailureNoticeTest, AFailedSaveIsShownOnceAtATime) {
  SaveFailureNotice notice(context, [] { return nullptr; });
  fs::remove(dataFile("config.plist"));
  fs::create_directories(dataFile("config.plist") / "in-the-way");
  config.setFontSize(30);
  // Saves fail on whichever thread saves; the alert comes on the main queue.
  std::thread([&] { config.saveConfig(); }).join();
  EXPECT_TRUE(dialogs.shown().empty());
  queue.runPending();
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].alert.message, "设置未能保存");
  EXPECT_TRUE(dialogs.shown()[0].alert.informative.contains("“config.plist”"));

  // More failures while it is open wait for it: one alert, then the next.
  config.saveConfig();
  config.saveConfig();
  queue.runPending();
  EXPECT_EQ(dialogs.shown().size(), 1u);
  ASSERT_TRUE(dialogs.answer(0));
  EXPECT_EQ(dialogs.shown().size(), 2u);
  ASSERT_TRUE(dialogs.answer(0));
  EXPECT_EQ(dialogs.shown().size(), 2u);
}

TEST_F(SaveFailureNoticeTest, AfterTheNoticeIsGoneFailuresReachOnlyTheConsole) {
  { SaveFailureNotice notice(context, [] { return nullptr; }); }
  fs::remove(dataFile("config.plist"));
  fs::create_directories(dataFile("config.plist") / "in-the-way");
  ::testing::internal::CaptureStderr();
  config.saveConfig();
  queue.runPending();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("config.plist was not saved"), std::string::npos);
  EXPECT_TRUE(dialogs.shown().empty());
}

}  // namespace
}  // namespace zanvo::setting
