// The input menu on the whole input method in one process (the controller
// rig): its entries for each setting, and its actions.
#include "ZanvoMac3/shell/input_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZanvoMac3/controller/controller_test_support.h"
#include "ZanvoMac3/shell/testing/recording_shell.h"
#include "config/shortcut_store.h"
#include "platform/desk/workspace.h"

namespace zanvo::shell {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Looks an application shortcut up by its stored name. An unknown name throws, so a misspelling
// ends the test at once instead of comparing against some other shortcut.
const ShortcutName& named(const std::string& name) {
  for (const auto& n : applicationShortcutNames()) {
    if (n.name == name) return n;
  }
  throw std::out_of_range(name);
}

class InputMenuTest : public zanvo::testing::ControllerTest {
 protected:
  zanvo::testing::ControllerRig& begin(zanvo::testing::Configure configure = {}) {
    zanvo::testing::RigOptions options;
    options.decoder = false;
    auto& rig = start(std::move(configure), options);
    // Shares ownership of the rig's own configuration instead of making a second one, so a setting
    // changed by a test is the one the controller and the menu read.
    config = std::static_pointer_cast<ConfigManager>(rig.config().shared_from_this());
    shortcuts = std::make_unique<ShortcutStore>(*config, registrar);
    InputMenu::Services s;
    s.config = config;
    s.shortcuts = shortcuts.get();
    s.workspace = &workspace;
    s.indicators = &indicators;
    s.engine = &engine;
    s.wrapper = &rig.engine();
    s.window = &rig.window();
    // Reads the flag at each call, so a test may flip screenReader after begin() and the next
    // menu() follows it. importCodeTable stays unset, so 五笔 switches at once here, with no import.
    s.screenReaderRunning = [this] { return screenReader; };
    s.updater = &updater;
    menu = std::make_unique<InputMenu>(std::move(s));
    rig.server().setMenuProvider(menu.get());
    return rig;
  }
  ~InputMenuTest() override {
    // The rig belongs to the base class and outlives this class's members, so the server must drop
    // its pointer before the menu is destroyed. A test that never called begin() has no rig to
    // detach from.
    if (rig) rig->server().setMenuProvider(nullptr);
  }

  // The titles of the shown entries, "-" for a separator, "✓" before a
  // checked one.
  std::vector<std::string> shown() {
    std::vector<std::string> titles;
    for (const ImMenuItem& item : menu->menu().shownItems()) {
      titles.push_back(item.separator ? "-" : (item.checked ? "✓" : "") + item.title);
    }
    return titles;
  }
  std::vector<std::string> checkedPlans() {
    std::vector<std::string> checked;
    // The ids are dereferenced unchecked, so each must be in the menu. Every menu() call builds a
    // temporary, which is why the result of find is used within the same expression.
    for (const char* id : {"switchQuanpinMode", "switchShuangpinMode", "switchMabiaoMode", "switchExpertMode"}) {
      if (menu->menu().find(id)->checked) checked.push_back(menu->menu().find(id)->title);
    }
    return checked;
  }
  // Relies on find returning hidden entries too; only the visible flag tells them apart.
  bool isShown(const std::string& id) { return menu->menu().find(id)->visible; }
  void perform(const std::string& id) { menu->perform(id, &rig->controller()); }
  std::vector<std::string> hints() {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      // Keeps the text after the five characters of "hint ", in call order and since the last
      // log.clear().
      if (line.starts_with("hint ")) out.push_back(line.substr(5));
    }
    return out;
  }

  std::shared_ptr<ConfigManager> config;
  FakeHotKeyRegistrar registrar;
  std::unique_ptr<ShortcutStore> shortcuts;
  desk::FakeWorkspace workspace;
  // Must precede the three recorders below, which are bound to it as they are constructed.
  testing::CallLog log;
  testing::RecordingIndicators indicators{log};
  testing::RecordingEngineControl engine{log};
  testing::RecordingUpdater updater{log};
  bool screenReader = false;
  std::unique_ptr<InputMenu> menu;
};

TEST_F(InputMenuTest, TheDefaultMenu) {
  begin();
  EXPECT_EQ(menu->menu().title, "赞沃输入法 3");
  EXPECT_THAT(shown(), ElementsAre("偏好设置...", "自定义编码...", "-", "✓全拼", "双拼", "五笔（码表）",
                                   "专家（拼音+码表）", "-", "繁体模式", "符号映射模式：映射", "-", "检查更新",
                                   "关于..."));
  // The stored shortcuts are the entries' keys: the defaults here.
  EXPECT_EQ(menu->menu().find("s2t")->shortcut, named("s2t").defaultShortcut);
  // The entry's id and the name its shortcut is stored under differ here: toCustom takes the
  // shortcut of customCodeTable.
  EXPECT_EQ(menu->menu().find("toCustom")->shortcut, named("customCodeTable").defaultShortcut);
  EXPECT_EQ(menu->menu().find("settings")->shortcut, std::nullopt);
}

TEST_F(InputMenuTest, CheckMarksOfThePlans) {
  struct Case {
    bool quanPin, disableDatabase, codeTable;
    std::vector<std::string> checked;
  };
  // All eight combinations of the flags. With the database disabled, quanPin alone picks 全拼 or 五笔,
  // whatever the code table. With it enabled, a code table means 专家, and without one quanPin picks
  // 全拼 or 双拼. So {true, true, true} checks 全拼, while {true, false, true} checks 专家.
  const std::vector<Case> cases = {
      {true, false, false, {"全拼"}},
      {true, true, false, {"全拼"}},
      {true, true, true, {"全拼"}},
      {false, false, false, {"双拼"}},
      {false, true, false, {"五笔（码表）"}},
      {false, true, true, {"五笔（码表）"}},
      {true, false, true, {"专家（拼音+码表）"}},
      {false, false, true, {"专家（拼音+码表）"}},
  };
  begin();
  for (const Case& c : cases) {
    config->setQuanPin(c.quanPin);
    config->setDisableDatabase(c.disableDatabase);
    // Version -1 means no code table is in use; 0 stands for one in use.
    config->setCodeTableVersion(c.codeTable ? 0 : -1);
    EXPECT_EQ(checkedPlans(), c.checked) << c.quanPin << c.disableDatabase << c.codeTable;
  }
}

TEST_F(InputMenuTest, OptionalEntries) {
  begin();
  // 辅码 needs two things at once: a plan name other than 不使用辅码, and double pinyin. Each is taken
  // away in turn below.
  config->setAssistPlanName("郑码辅码");
  config->setQuanPin(false);
  EXPECT_TRUE(isShown("switchAssistMode"));
  config->setAssistPlanName("不使用辅码");
  EXPECT_FALSE(isShown("switchAssistMode"));
  config->setAssistPlanName("郑码辅码");
  config->setQuanPin(true);
  EXPECT_FALSE(isShown("switchAssistMode"));

  // 辅码提示 follows assist-code mode, whatever revealAssist holds.
  config->setQuanPin(false);
  config->setRevealAssist(true);
  config->setAssistCodePlanVersion(-1);
  EXPECT_FALSE(isShown("switchRevealAssist"));
  config->setAssistCodePlanVersion(0);
  EXPECT_TRUE(isShown("switchRevealAssist"));
  EXPECT_TRUE(menu->menu().find("switchRevealAssist")->checked);
  // Assist-code mode ends with the database disabled, even though the plan version is still 0.
  config->setDisableDatabase(true);
  EXPECT_FALSE(isShown("switchRevealAssist"));

  EXPECT_FALSE(isShown("switchRevealCode"));
  // quanPin is still false and the database still disabled from the steps above, so the code table
  // is the only thing that changes here.
  config->setCodeTableVersion(0);
  EXPECT_TRUE(isShown("switchRevealCode"));

  EXPECT_FALSE(isShown("switchVoiceOverHideBuffer"));
  screenReader = true;
  EXPECT_TRUE(isShown("switchVoiceOverHideBuffer"));
  EXPECT_TRUE(menu->menu().find("switchVoiceOverHideBuffer")->checked);
}

TEST_F(InputMenuTest, TheReloadGroupAndItsSeparatorNeedAStoredShortcut) {
  begin();
  // Without any, the update entry follows the VoiceOver group's separator.
  std::vector<std::string> titles = shown();
  auto update = std::find(titles.begin(), titles.end(), "检查更新");
  // Without this, a menu that began with the update entry would make the reads below step before
  // the start of the vector.
  ASSERT_NE(update, titles.begin());
  EXPECT_EQ(*(update - 1), "-");
  EXPECT_EQ(*(update - 2), "符号映射模式：映射");

  // One stored shortcut brings back its own entry and the group's separator, but not the other
  // entries of the group.
  shortcuts->setShortcut({15, 4096 + 512}, named("reloadCodetable"));
  titles = shown();
  // Assigning to titles invalidated the old iterator, so the entry is looked up again.
  update = std::find(titles.begin(), titles.end(), "检查更新");
  EXPECT_EQ(*(update - 1), "-");
  EXPECT_EQ(*(update - 2), "重新导入码表");
  EXPECT_EQ(*(update - 3), "-");
  EXPECT_FALSE(isShown("deleteHighlightedCandidate"));
  EXPECT_EQ(menu->menu().find("reloadCodetable")->shortcut, (Shortcut{15, 4096 + 512}));
}

TEST_F(InputMenuTest, ThePunctuationStylesCycle) {
  begin();
  // Starts from a known style so that the cycle can be followed: three steps hint 映, 全 and 半, and
  // the third is back at 2.
  config->setPuncStyle(2);
  for (int i = 0; i < 3; ++i) perform("switchPuncMap");
  EXPECT_THAT(hints(), ElementsAre("映", "全", "半"));
  EXPECT_EQ(config->puncStyle(), 2);
  EXPECT_EQ(menu->menu().find("switchPuncMap")->title, "符号映射模式：半角");
  // Saves finish in the background, so the file is read only after they are waited for.
  config->waitForSaves();
  EXPECT_EQ(*home.readDict("config.plist").at("PuncStyle").integer(), 2);
}

TEST_F(InputMenuTest, PlanSwitches) {
  begin();
  // 全拼 is already the plan in use, yet the switch runs every step again, in this order, with the
  // hint last.
  perform("switchQuanpinMode");
  EXPECT_THAT(log, ElementsAre("new strategy", "database caches emptied", "reopen databases", "hint 全拼"));
  EXPECT_EQ(config->assistCodePlanVersion(), -1);

  // Without an assist plan double pinyin leaves the assist code off.
  perform("switchShuangpinMode");
  EXPECT_FALSE(config->quanPin());
  EXPECT_EQ(config->assistCodePlanVersion(), -1);
  config->setAssistPlanName("郑码辅码");
  perform("switchShuangpinMode");
  EXPECT_EQ(config->assistCodePlanVersion(), 0);

  // Expert keeps the pinyin kind.
  config->setCodeTableName("五笔86");
  perform("switchExpertMode");
  EXPECT_FALSE(config->quanPin());
  EXPECT_EQ(config->codeTableVersion(), 0);
  EXPECT_EQ(checkedPlans(), std::vector<std::string>{"专家（拼音+码表）"});
  // Going through 全拼 sets quanPin, which the next expert switch then keeps. Together with the
  // switch above, this covers both pinyin kinds.
  perform("switchQuanpinMode");
  perform("switchExpertMode");
  EXPECT_TRUE(config->quanPin());
  EXPECT_EQ(config->assistCodePlanVersion(), -1);

  perform("switchMabiaoMode");
  EXPECT_TRUE(config->disableDatabase());
  EXPECT_EQ(checkedPlans(), std::vector<std::string>{"五笔（码表）"});
  // The log is not cleared in this test, so this lists all seven switches from the start.
  EXPECT_THAT(hints(), ElementsAre("全拼", "双拼", "双拼", "专家", "全拼", "专家", "码表"));
  // Saved: another reader sees the plan.
  config->waitForSaves();
  EXPECT_EQ(*home.readDict("config.plist").at("DisableDatabase").boolean(), true);
}

TEST_F(InputMenuTest, DisplaySwitchesRefreshTheComposition200MillisecondsLater) {
  auto& rig = begin();
  rig.client().type("ni");
  // Taken while "ni" is being composed; the later counts are relative to it. The entries performed
  // here include some that this plan hides, since perform() does not ask whether an entry is
  // shown.
  const int shows = rig.shows();
  perform("switchRevealCode");
  EXPECT_TRUE(config->revealCode());
  rig.queue().advance(199ms);
  EXPECT_EQ(rig.shows(), shows);
  rig.queue().advance(1ms);
  EXPECT_EQ(rig.shows(), shows + 1);

  log.clear();
  perform("switchAssistMode");
  // Switching on from the menu stores 1, whereas the plan switch to 双拼 stores 0; switching off
  // stores -1 in both cases.
  EXPECT_EQ(config->assistCodePlanVersion(), 1);
  EXPECT_THAT(log, ElementsAre("reopen databases"));
  perform("switchAssistMode");
  EXPECT_EQ(config->assistCodePlanVersion(), -1);
  rig.queue().advance(200ms);
  // The two assist switches each queued a refresh of their own and these are not merged: one show
  // from before plus two makes three.
  EXPECT_EQ(rig.shows(), shows + 3);

  // A controller gone before its refresh is not refreshed.
  perform("switchRevealAssist");
  // The refresh is already queued at this point. It holds the controller weakly, so when it runs
  // it finds nothing to refresh.
  rig.server().disconnect(rig.client());
  rig.queue().advance(200ms);
  EXPECT_EQ(rig.shows(), shows + 3);
}

TEST_F(InputMenuTest, ScriptAndScreenReaderSwitches) {
  auto& rig = begin();
  // The script hint goes to the rig's record, not to log, which is why log holds just the two
  // sounds at the end.
  rig.calls().clear();
  perform("s2t");
  EXPECT_TRUE(config->s2t());
  EXPECT_THAT(rig.calls(), Contains("hint 繁"));
  // Hiding is on at the start, so the first switch shows the buffer and the second hides it again.
  perform("switchVoiceOverHideBuffer");
  perform("switchVoiceOverHideBuffer");
  EXPECT_THAT(log, ElementsAre("sound buffer-show", "sound buffer-hide"));
}

TEST_F(InputMenuTest, TheSettingsProgramOpensAtItsPageOrStarts) {
  begin();
  perform("reloadCodetable");  // no handler for the scheme: started, no URL
  EXPECT_THAT(workspace.queriedSchemes, ElementsAre("zanvomac3"));
  EXPECT_THAT(workspace.opened, IsEmpty());
  ASSERT_EQ(workspace.launched.size(), 1u);
  EXPECT_EQ(workspace.launched[0].program, "ZanvoMac3Setting");
  EXPECT_TRUE(workspace.launched[0].arguments.isEmpty());

  // With a handler registered for the scheme, the same actions open their URLs and start no
  // program.
  workspace.handler = "ZanvoMac3Setting.desktop";
  workspace.launched.clear();
  for (const char* id : {"reloadSpScheme", "reloadCodetable", "reloadAssist", "toCustom", "preference"}) perform(id);
  std::vector<std::string> urls;
  for (const QUrl& url : workspace.opened) urls.push_back(url.toString().toStdString());
  EXPECT_THAT(urls, ElementsAre("zanvomac3://reload/spScheme", "zanvomac3://reload/codetable",
                                "zanvomac3://reload/assistCode", "zanvomac3://functions/customCodetable",
                                "zanvomac3://tab/one"));
  EXPECT_THAT(workspace.launched, IsEmpty());

  // Unlike the actions above, this one starts the program even though a handler is registered.
  perform("settings");
  EXPECT_EQ(workspace.launched.size(), 1u);
  log.clear();
  perform("checkUpdate");
  perform("about");
  EXPECT_THAT(log, ElementsAre("update check", "about"));
}

TEST_F(InputMenuTest, DeletingTheHighlightedCandidate) {
  auto& rig = begin();
  perform("deleteHighlightedCandidate");  // no window: nothing
  EXPECT_THAT(log, IsEmpty());

  rig.client().type("nihao ");
  // Committing 你好 teaches it in the background. Waiting here makes sure the word is stored before
  // it is typed again and deleted.
  rig.engine().finishLearning();
  rig.client().type("nihao");
  // These checks are fatal because the deletion acts on the highlighted candidate of a visible
  // window, and proves something only if 你好 is first and has been learned.
  ASSERT_TRUE(rig.window().isVisible());
  ASSERT_EQ(rig.visibleTexts().front(), "你好");
  ASSERT_FALSE(learned("你好").empty());
  perform("deleteHighlightedCandidate");
  EXPECT_THAT(log, ElementsAre("sound Frog"));
  EXPECT_TRUE(learned("你好").empty());
}

TEST_F(InputMenuTest, AShownEntrysShortcutRunsItFromTheKeyboard) {
  auto& rig = begin();
  // The result is compared with this value, so the test does not depend on the setting's default.
  const bool s2t = config->s2t();
  // The default of "s2t": Control, Shift and Command with F.
  EXPECT_TRUE(rig.client().press("Ctrl+Shift+Super+f"));
  EXPECT_EQ(config->s2t(), !s2t);
  EXPECT_EQ(rig.client().text(), "");
  // A hidden entry's shortcut types on.
  shortcuts->setShortcut({9, 4096}, named("deleteHighlightedCandidate"));
  // With no shortcut stored any more, the entry is hidden again, and pressing the old keys must
  // not run the deletion, whose sound would appear in log.
  shortcuts->removeShortcut(named("deleteHighlightedCandidate"));
  rig.client().press("Ctrl+v");
  EXPECT_THAT(log, Not(Contains("sound Frog")));
}

}  // namespace
}  // namespace zanvo::shell
