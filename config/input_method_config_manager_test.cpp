#include "config/input_method_config_manager.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "config/config_test_support.h"

namespace zanvo {
namespace {

TEST(InputMethodConfigManagerTest, ServesTheEngineFromTheSettings) {
  testing::ScratchHome home;
  InputMethodConfigManager config(home.paths);
  const ZEConfigDelegate& delegate = config;
  EXPECT_TRUE(delegate.quanPin());
  EXPECT_EQ(delegate.inputPlanName(), "智能ABC");
  EXPECT_EQ(delegate.maskKey(), "`");
  EXPECT_FALSE(delegate.isCodeTableModeOn());

  home.writeDict("config.plist", {{"QuanPin", PlistValue(false)},
                                  {"CodeTableVersion", PlistValue(int64_t{0})},
                                  {"PinyinCorrectionLevel", PlistValue(int64_t{2})},
                                  {"CodeTableName", PlistValue("五笔86")},
                                  {"StartingMode", PlistValue(int64_t{1})}});
  config.loadConfig();
  EXPECT_FALSE(delegate.quanPin());
  EXPECT_TRUE(delegate.isCodeTableModeOn());
  EXPECT_EQ(delegate.pinyinCorrectionLevel(), 2);
  EXPECT_EQ(delegate.codeTableName(), "五笔86");

  PlistDict scheme = {{"Version", PlistValue("2.0")}};
  config.setInputPlanMap(scheme);
  EXPECT_EQ(delegate.inputPlanMap(), scheme);
}

TEST(InputMethodConfigManagerTest, PerformanceModeByMachine) {
  using M = InputMethodConfigManager;
  EXPECT_EQ(M::performanceModeForMachine("arm64"), PerformanceMode::STANDARD);
  EXPECT_EQ(M::performanceModeForMachine("armv7l"), PerformanceMode::STANDARD);
  EXPECT_EQ(M::performanceModeForMachine("aarch64"), PerformanceMode::STANDARD);
  EXPECT_EQ(M::performanceModeForMachine("x86_64"), PerformanceMode::BALANCED);
  EXPECT_EQ(M::performanceModeForMachine(""), PerformanceMode::BALANCED);
}

// The engine reads settings on its own threads while the main thread loads
// and changes them; every read must see a whole value.
TEST(InputMethodConfigManagerTest, ReadsWhileTheMainThreadWrites) {
  testing::ScratchHome home;
  InputMethodConfigManager config(home.paths);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      std::string name = config.inputPlanName();
      if (name != "智能ABC" && name != "小鹤双拼") ++torn;
    }
  });
  for (int i = 0; i < 2000; ++i) config.setInputPlanName(i % 2 ? "智能ABC" : "小鹤双拼");
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace zanvo
