/*
 * Drives the access window and the about window through their public widgets and slots, with fakes
 * in place of the desktop, the clock and the update service. Each fixture owns the fakes, and its
 * make function builds a window that points at them, so a test changes a fixture member and then
 * looks at the window. Time passes when a test calls queue.advance, which makes the polling exact
 * to the millisecond. Opened links are collected in workspace.opened.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "ZanvoMac3/core/core_test_support.h"
#include "ZanvoMac3/indicators/about_window.h"
#include "ZanvoMac3/indicators/access_window.h"
#include "ZanvoMac3/shell/updater.h"
#include "engine/utils/plist_tool.h"
#include "engine/zanvo_engine.h"
#include "platform/desk/workspace.h"
#include "platform/imhost/manual_main_queue.h"

namespace zanvo::indicators {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

class AccessWindowTest : public ::testing::Test {
 protected:
  // The services hold pointers into the fixture, and the trusted callback reads the flag on each
  // call, so a test grants or withdraws access by assigning trusted. The window is already shown
  // when it is returned.
  std::unique_ptr<AccessWindow> make() {
    AccessWindowServices s;
    s.config = config.get();
    s.trusted = [this] { return trusted; };
    s.workspace = &workspace;
    s.queue = &queue;
    s.helpPage = QUrl::fromLocalFile("/help/keyboard-access.html");
    auto window = std::make_unique<AccessWindow>(s);
    window->show();
    return window;
  }
  // Reads through a second config manager made from the same home, so it sees what was saved and
  // not what the window's own manager holds in memory.
  bool storedNoNeedAccess() {
    auto fresh = home.makeConfig();
    return fresh->noNeedAccess();
  }

  // Declared before config, whose initialiser calls home.makeConfig().
  zanvo::testing::CoreHome home;
  std::shared_ptr<ConfigManager> config = home.makeConfig();
  ManualMainQueue queue;
  desk::FakeWorkspace workspace;
  bool trusted = false;
};

TEST_F(AccessWindowTest, TheStateFlipsWithinOneTickAndTheButtonThenCloses) {
  auto window = make();
  EXPECT_EQ(window->requestAccess()->text(), "获取授权");
  EXPECT_FALSE(window->blockedImageView()->isHidden());
  EXPECT_TRUE(window->grantedImageView()->isHidden());
  // Without access the click opens the help page and the window stays.
  window->requestAccessDidClick();
  EXPECT_THAT(workspace.opened, ElementsAre(QUrl::fromLocalFile("/help/keyboard-access.html")));
  EXPECT_TRUE(window->isVisible());

  trusted = true;
  // 999 ms and then 1 ms pin the tick to exactly one second: just before it the old caption must
  // still stand.
  queue.advance(999ms);
  EXPECT_EQ(window->requestAccess()->text(), "获取授权");
  queue.advance(1ms);
  EXPECT_EQ(window->requestAccess()->text(), "已授权，点击关闭");
  EXPECT_TRUE(window->blockedImageView()->isHidden());
  EXPECT_FALSE(window->grantedImageView()->isHidden());

  window->requestAccess()->click();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->polling());
  // Still the one page from the first click: with access granted the button closes the window and
  // opens nothing.
  EXPECT_EQ(workspace.opened.size(), 1u);

  // Shown again, it looks again at once and then every second.
  trusted = false;
  window->show();
  EXPECT_TRUE(window->polling());
  // No time is advanced after show, so this caption comes from the immediate check when polling
  // starts, not from a tick.
  EXPECT_EQ(window->requestAccess()->text(), "获取授权");
}

TEST_F(AccessWindowTest, ClosingWithTheBoxTickedStoresNoNeedAccessAndUntickedNothing) {
  auto window = make();
  EXPECT_EQ(window->closeButton()->text(), "暂时关闭");
  window->closeButton()->click();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(config->noNeedAccess());
  EXPECT_FALSE(storedNoNeedAccess());

  // The new window is built before the assignment destroys the old one, so for a moment both share
  // the queue and the config.
  window = make();
  window->noPromptBox()->setChecked(true);
  EXPECT_TRUE(window->noPrompt());
  EXPECT_EQ(window->closeButton()->text(), "关闭");
  // Ticked, unticked and ticked again: the caption follows each change, and the last state is the
  // one stored on closing.
  window->noPromptBox()->setChecked(false);
  EXPECT_EQ(window->closeButton()->text(), "暂时关闭");
  window->noPromptBox()->setChecked(true);
  window->closeButton()->click();
  EXPECT_TRUE(config->noNeedAccess());
  EXPECT_TRUE(storedNoNeedAccess());
}

// Remembers the interval it is given.
class ScheduledUpdater final : public shell::Updater {
 public:
  void checkForUpdates() override { ++checks; }
  std::optional<double> updateCheckInterval() const override { return interval; }
  void setUpdateCheckInterval(double seconds) override { interval = seconds; }

  // Empty until set, which stands for an updater without a schedule.
  std::optional<double> interval;
  int checks = 0;
};

class AboutTest : public ::testing::Test {
 protected:
  // Writes the information file anew for each window. With the default argument the links are
  // empty, as the test of the hidden buttons needs.
  std::unique_ptr<AboutController> make(AboutLinks links = {}) {
    getPlistTool()->writePlist(dir.file("Info.plist"),
                               PlistValue(PlistDict{{"CFBundleShortVersionString", PlistValue(std::string("3.2"))},
                                                    {"CFBundleVersion", PlistValue(std::string("77"))}}));
    AboutServices s;
    s.infoFile = dir.file("Info.plist");
    s.updater = &updater;
    s.workspace = &workspace;
    s.links = std::move(links);
    return std::make_unique<AboutController>(s);
  }

  zanvo::testing::ScratchDir dir;
  ScheduledUpdater updater;
  desk::FakeWorkspace workspace;
};

TEST_F(AboutTest, TheVersionTextNamesTheProgramAndTheEngine) {
  auto about = make();
  EXPECT_EQ(about->versionLabel()->text().toStdString(),
            "Version 3.2 (build 77)\n赞沃澄岚整句引擎 v" + std::string(ZanvoEngine::SDK_VERSION));
  // An unreadable program version leaves the engine line alone, with its leading newline.
  EXPECT_EQ(AboutController::versionText(dir.file("absent.plist")).toStdString(),
            "\n赞沃澄岚整句引擎 v" + std::string(ZanvoEngine::SDK_VERSION));
}

TEST_F(AboutTest, TheIntervalChoices) {
  struct Case {
    std::optional<double> seconds;
    int selected;  // with 1 selected before
  };
  // 14 days matches no item, so the 1 selected beforehand must survive.
  const Case cases[] = {{std::nullopt, 3}, {0, 3}, {86400, 0}, {7 * 86400, 1}, {30 * 86400, 2}, {14 * 86400, 1}};
  for (const Case& c : cases) {
    updater.interval = c.seconds;
    auto about = make();
    // The constructor has already selected an item; this sets a known start before the second
    // refresh.
    about->updateFreqPop()->setCurrentIndex(1);
    about->viewWillAppear();
    EXPECT_EQ(about->updateFreqPop()->currentIndex(), c.selected) << c.seconds.value_or(-1);
  }

  auto about = make();
  about->updateFreq(3);
  EXPECT_EQ(updater.interval, 0);
  about->updateFreq(1);
  EXPECT_EQ(updater.interval, 7 * 86400);
  // Index 4 is outside the four items, so the seven days set just before must remain.
  about->updateFreq(4);
  EXPECT_EQ(updater.interval, 7 * 86400);
  about->checkUpdate();
  EXPECT_EQ(updater.checks, 1);
}

TEST_F(AboutTest, EmptyLinksHaveNoButtonsAndALinkOpensAndCloses) {
  auto bare = make();
  // isHidden reads the button's own flag. isVisible would be false for every button here, as this
  // window is not shown.
  EXPECT_TRUE(bare->homeButton()->isHidden());
  EXPECT_TRUE(bare->historyButton()->isHidden());
  EXPECT_TRUE(bare->communityButton()->isHidden());

  // In field order: home page, version history, group, channel. The group alone is enough for the
  // community button.
  auto about = make({"https://zanvo.example/", "not a url", "https://t.me/zanvo_group", ""});
  about->show();
  EXPECT_FALSE(about->homeButton()->isHidden());
  EXPECT_FALSE(about->communityButton()->isHidden());
  // A link that is no URL opens nothing and leaves the window open.
  about->goToWeb1(1);
  EXPECT_THAT(workspace.opened, IsEmpty());
  EXPECT_TRUE(about->isVisible());
  about->goToWeb1(0);
  EXPECT_THAT(workspace.opened, ElementsAre(QUrl("https://zanvo.example/")));
  EXPECT_FALSE(about->isVisible());

  about->show();
  about->goToWeb();
  QMessageBox* alert = about->communityAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), "加入赞沃输入法用户群");
  EXPECT_EQ(alert->informativeText(),
            "现在就加入赞沃输入法用户群，与其他用户交流使用心得并获取来自官方售后的帮助。\n---\n"
            "关注赞沃官方新闻台，随时掌握第一手最新消息。");
  std::vector<std::string> shown;
  QPushButton* group = nullptr;
  for (QAbstractButton* b : alert->buttons()) {
    if (!b->isHidden()) shown.push_back(b->text().toStdString());
    if (b->text() == "Telegram 群") group = static_cast<QPushButton*>(b);
  }
  // The order of buttons() is not relied on. The channel button is in the list but hidden, as its
  // link is empty.
  EXPECT_THAT(shown, ::testing::UnorderedElementsAre("Telegram 群", "取消"));
  ASSERT_NE(group, nullptr);
  group->click();
  EXPECT_EQ(workspace.opened.back(), QUrl("https://t.me/zanvo_group"));
  EXPECT_FALSE(about->isVisible());
}

}  // namespace
}  // namespace zanvo::indicators
