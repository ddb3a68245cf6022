#include "ZanvoMac3/indicators/status_bar_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZanvoMac3/candidates/testing/test_config.h"
#include "ZanvoMac3/controller/controller_context.h"
#include "ZanvoMac3/controller/controller_test_support.h"

namespace zanvo::indicators {
namespace {

using ::testing::ElementsAre;

constexpr const char* kOurs = "com.qerdo.inputmethod.ZanvoMac3";

class RecordingItem final : public StatusItem {
 public:
  RecordingItem(std::vector<std::string>& log, const std::string& title) : log_(log) {
    log_.push_back("item " + title);
  }
  ~RecordingItem() override { log_.push_back("item removed"); }
  void setTitle(const std::string& title) override { log_.push_back("title " + title); }

 private:
  std::vector<std::string>& log_;
};

class StatusBarControllerTest : public ::testing::Test {
 protected:
  StatusBarController& make() {
    controller = std::make_unique<StatusBarController>(
        config, state, sources, center, kOurs, [this](StatusBarController&, const std::string& title) {
          return std::make_unique<RecordingItem>(log, title);
        });
    return *controller;
  }

  candidates::testing::TestConfig config;
  ControllerState state;
  NotificationCenter center;
  InputSourceMonitor sources{center};
  std::vector<std::string> log;
  std::unique_ptr<StatusBarController> controller;
};

TEST_F(StatusBarControllerTest, SwitchingAwayRemovesTheItemAndBackRestoresItInTheLastMode) {
  StatusBarController& bar = make();
  bar.showStatusItem();
  sources.setSourceSelected(kOurs, true);
  EXPECT_TRUE(state.inputSourceSelected);
  bar.updateEnMode(true);
  EXPECT_EQ(bar.title(), "En");

  sources.setSelectedSources(std::vector<std::string>{"xkb:us::eng"});
  EXPECT_FALSE(state.inputSourceSelected);
  EXPECT_EQ(bar.statusItem(), nullptr);
  EXPECT_EQ(bar.title(), std::nullopt);

  sources.setSelectedSources(std::vector<std::string>{"xkb:us::eng", kOurs});
  EXPECT_TRUE(state.inputSourceSelected);
  EXPECT_EQ(bar.title(), "En");
  EXPECT_THAT(log, ElementsAre("item 中", "title En", "item removed", "item En"));
}

TEST_F(StatusBarControllerTest, WithTheSettingOffTheFlagStillFollowsButNoItemComes) {
  config.setStatusBarHint(false);
  StatusBarController& bar = make();
  bar.showStatusItem();
  sources.setSourceSelected(kOurs, true);
  EXPECT_TRUE(state.inputSourceSelected);
  bar.updateEnMode(true);
  sources.setSourceSelected(kOurs, false);
  EXPECT_FALSE(state.inputSourceSelected);
  sources.setSourceSelected(kOurs, true);
  EXPECT_TRUE(state.inputSourceSelected);
  EXPECT_EQ(bar.statusItem(), nullptr);
  EXPECT_TRUE(log.empty());
  // The item comes with the setting (the settings program's updateStatusBar).
  config.setStatusBarHint(true);
  bar.showStatusItem();
  EXPECT_THAT(log, ElementsAre("item En"));
  bar.showStatusItem();
  EXPECT_THAT(log, ElementsAre("item En"));
}

TEST_F(StatusBarControllerTest, AnUnknownSelectionIsNotOurs) {
  StatusBarController& bar = make();
  state.inputSourceSelected = true;
  bar.showStatusItem();
  sources.setSourceSelected(kOurs, true);
  sources.setSelectedSources(std::nullopt);
  EXPECT_FALSE(state.inputSourceSelected);
  EXPECT_EQ(bar.statusItem(), nullptr);
}

// The click on the item toggles the active controller's mode; without one
// nothing happens.
class StatusBarClickTest : public zanvo::testing::ControllerTest {};

TEST_F(StatusBarClickTest, TogglesTheActiveControllersEnglishMode) {
  zanvo::testing::ControllerRig& rig = start();
  NotificationCenter center;
  InputSourceMonitor sources(center);
  StatusBarController bar(rig.config(), rig.context().state, sources, center, kOurs, {});
  ASSERT_FALSE(rig.controller().englishMode());
  bar.changeEnChMode();
  EXPECT_TRUE(rig.controller().englishMode());

  ControllerState nobody;
  StatusBarController idle(rig.config(), nobody, sources, center, kOurs, {});
  idle.changeEnChMode();
  EXPECT_TRUE(rig.controller().englishMode());
}

}  // namespace
}  // namespace zanvo::indicators
