/*
 * Checks userdictTableName for a null configuration and for all eight combinations of its three
 * switches.
 */
#include "engine/constant/ze_config_delegate.h"

#include <gtest/gtest.h>

#include "engine/testing/fake_config.h"

namespace zanvo {
namespace {

TEST(UserdictTableNameTest, FollowsThePlanAndModes) {
  EXPECT_EQ(userdictTableName(nullptr), "");

  struct Case {
    bool codeTable, quanPin, disableDatabase;
    std::string want;
  };
  const Case cases[] = {
      {false, true, false, "Quanpin"},
      {false, true, true, "Quanpin"},
      {true, true, false, "wb86Quanpin"},
      {true, true, true, "wb86Quanpin"},
      {false, false, true, "不使用主码表xiaohe"},
      {true, false, false, "wb86xiaohe"},
      {true, false, true, "wb86xiaohe"},
      {false, false, false, "xiaohe"},
  };
  // A fresh FakeConfig for each row keeps settings from leaking between cases. The three streamed
  // flags identify a failing row: 011 is code-table mode off, full pinyin on and the database
  // disabled.
  for (const Case& c : cases) {
    testing::FakeConfig config;
    config.isCodeTableModeOn_ = c.codeTable;
    config.quanPin_ = c.quanPin;
    config.disableDatabase_ = c.disableDatabase;
    config.codeTableName_ = "wb86";
    config.inputPlanName_ = "xiaohe";
    EXPECT_EQ(userdictTableName(&config), c.want)
        << c.codeTable << c.quanPin << c.disableDatabase;
  }
}

}  // namespace
}  // namespace zanvo
