#include "ZanvoMac3/shell/settings_command_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ZanvoMac3/shell/testing/shell_fixture.h"
#include "platform/imhost/notification_center.h"

namespace zanvo::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

class CommandsTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    start();
    log.clear();
  }
  std::string data(const std::string& name) const { return home.dataFile(name); }
};

TEST_F(CommandsTest, EachCommandsActions) {
  struct Case {
    std::string word;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"closeDatabase", {"close databases"}},
      {"needsReloadDBLink", {"reopen databases"}},
      {"needReloadPlan", {"new translator", "NeedReloadPlan", "database caches emptied"}},
      {"reloadCandidatesPanel", {"candidate window rebuilt"}},
      {"configNeedsReload", {"new strategy", "database caches emptied", "click sound loaded"}},
      {"openAccessCheckWindow", {"access window"}},
      {"updateStatusBar", {"status item"}},
      {"updateTouchBar", {"touch bar item"}},
      // Nothing for these, nor for words that are not commands.
      {"toCustom", {}},
      {"toBootButtons", {}},
      {"reEnableTap", {}},
      {"Ping", {}},
      {"closedatabase", {}},
  };
  ObserverToken plan = NotificationCenter::defaultCenter().addObserver(
      "NeedReloadPlan", [this](const Notification&) { log.push_back("NeedReloadPlan"); });
  for (const Case& c : cases) {
    log.clear();
    send(c.word);
    EXPECT_THAT(log, ElementsAreArray(c.calls)) << c.word;
  }
  EXPECT_THAT(bus.postedObjects(std::string(kSettingsReplyChannel)), ElementsAre("planReloaded"))
      << "only needReloadPlan is answered";
}

// The settings program hears whether the scheme it applied is in force: the
// plan the input method reads and, when its file could not be used, why.
TEST_F(CommandsTest, NeedReloadPlanReadsTheSchemeAgainAndSaysWhatItFound) {
  const std::string file = config->userDocumentPath("KeyMaps/小鹤.plist");
  fs::create_directories(fs::path(file).parent_path());
  const PlistDict scheme{{"Version", PlistValue(std::string("2.0"))},
                         {"Sheng", PlistValue(PlistDict{{"a", PlistValue(std::string("zh"))}})},
                         {"Yun", PlistValue(PlistDict{{"a", PlistValue(std::string("a"))}})}};
  ASSERT_TRUE(getPlistTool()->writePlist(file, PlistValue(scheme)));
  auto settings = home.makeConfig();  // the settings program's save
  settings->setInputPlanName("小鹤");
  settings->saveConfig();
  const auto reply = [this] { return bus.posted().back(); };

  send("configNeedsReload");
  EXPECT_THAT(log, ElementsAre("new translator", "new strategy", "database caches emptied", "click sound loaded"))
      << "a load that changes the scheme puts it in force";
  log.clear();
  send("needReloadPlan");
  EXPECT_THAT(log, ElementsAre("new translator", "database caches emptied"));
  EXPECT_EQ(reply(), (BusMessage{std::string(kSettingsReplyChannel), "planReloaded",
                                 {{"plan", PlistValue(std::string("小鹤"))}, {"error", PlistValue(std::string())}}}));
  EXPECT_EQ(config->inputPlanMap(), scheme);

  // Edited in place under the same name: read again.
  PlistDict edited = scheme;
  edited["Special"] = PlistValue(PlistDict{{"aa", PlistValue(std::string("a"))}});
  ASSERT_TRUE(getPlistTool()->writePlist(file, PlistValue(edited)));
  send("needReloadPlan");
  EXPECT_EQ(config->inputPlanMap(), edited);

  // A file the input method cannot use: the scheme in force stays, the
  // answer says why.
  zanvo::testing::writeFile(file, "not a scheme");
  send("needReloadPlan");
  EXPECT_EQ(config->inputPlanMap(), edited);
  const PlistDict& info = reply().userInfo;
  EXPECT_EQ(info.at("plan"), PlistValue(std::string("小鹤")));
  EXPECT_THAT(*info.at("error").string(), ::testing::HasSubstr("不是属性列表"));

  // A load that leaves the scheme as it was builds no translator.
  log.clear();
  send("configNeedsReload");
  EXPECT_THAT(log, ElementsAre("new strategy", "database caches emptied", "click sound loaded"));
}

TEST_F(CommandsTest, StatusItemAndTouchBarFollowTheirSettings) {
  config->setStatusBarHint(false);
  config->setTouchBarSupport(false);
  send("updateStatusBar");
  send("updateTouchBar");
  EXPECT_THAT(log, ElementsAre("status item removed", "touch bar dismissed"));
}

TEST_F(CommandsTest, GetAccessOpensTheWindowOnlyWhenNotTrusted) {
  send("getAccess");
  EXPECT_THAT(log, IsEmpty());
  trusted = false;
  send("getAccess");
  EXPECT_THAT(log, ElementsAre("access window"));
  send("checkAccess");
  EXPECT_EQ(bus.posted().back(),
            (BusMessage{std::string(kSettingsReplyChannel), "checkAccess", {{"checkAccess", PlistValue(false)}}}));
}

TEST_F(CommandsTest, ConfigNeedsReloadReadsTheFile) {
  auto other = home.makeConfig();
  other->setFontSize(20);
  other->saveConfig();
  send("configNeedsReload");
  EXPECT_EQ(config->fontSize(), 20);
}

// 扩展词库 turned on in the settings: the engine opens extended.db at once,
// except while the settings program holds the databases closed.
TEST_F(CommandsTest, ALoadThatChangesTheDatabasesInUseReopensThem) {
  auto settings = home.makeConfig();
  for (bool ready : {true, false}) {
    SCOPED_TRACE(ready);
    engine.ready = ready;
    settings->setExtendedDict(!settings->extendedDict());
    settings->saveConfig();
    log.clear();
    send("configNeedsReload");
    std::vector<std::string> calls = {"new strategy", "database caches emptied", "click sound loaded"};
    if (ready) calls.insert(calls.begin(), "reopen databases");
    EXPECT_THAT(log, ElementsAreArray(calls));
  }
}

TEST_F(CommandsTest, ResetsRemoveTheirFilesAndGoOnWhenTheyAreMissing) {
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    if (present) {
      for (const char* name : {"custom.db", "user.db", "user.db-journal", "user.db-wal", "user.db-shm"}) {
        zanvo::testing::writeFile(data(name), "x");
      }
    }
    log.clear();
    send("resetCustom");
    EXPECT_THAT(log, ElementsAre("not ready", "close databases", "reopen databases", "ready"));
    EXPECT_FALSE(fs::exists(data("custom.db")));
    EXPECT_TRUE(engine.ready);

    log.clear();
    engine.ready = false;  // the user dictionary's reset leaves the flag alone
    send("resetUserDict");
    EXPECT_THAT(log, ElementsAre("close databases", "reopen databases"));
    EXPECT_FALSE(engine.ready);
    engine.ready = true;
    for (const char* name : {"user.db", "user.db-journal", "user.db-wal", "user.db-shm"}) {
      EXPECT_FALSE(fs::exists(data(name))) << name;
    }
  }
}

TEST_F(CommandsTest, ResetBootButtons) {
  const std::string list = config->userDocumentPath("BootButtons/BootButtons.plist");
  fs::create_directories(fs::path(list).parent_path());
  zanvo::testing::writeFile(list, "<plist/>");
  config->setBootButtonName("Mine.plist");
  config->saveConfig();
  send("resetBootButtons");
  EXPECT_FALSE(fs::exists(list));
  EXPECT_EQ(config->bootButtonName(), "BootButtons.plist");
  EXPECT_EQ(*home.readDict("config.plist").at("BootButtonName").string(), "BootButtons.plist");

  // Without the file the name is saved all the same.
  config->setBootButtonName("Mine.plist");
  send("resetBootButtons");
  EXPECT_EQ(*home.readDict("config.plist").at("BootButtonName").string(), "BootButtons.plist");
}

TEST_F(CommandsTest, DocumentPathChangedMakesTheFolders) {
  const fs::path elsewhere = home.dir.path() / "Elsewhere";
  fs::create_directories(elsewhere);
  config->setDocumentPath(elsewhere.string());
  send("documentPathChanged");
  EXPECT_TRUE(fs::is_directory(elsewhere / std::string(kDocumentFolderName) / "BootButtons"));
}

TEST_F(CommandsTest, OkToUseSetsTheFlagAndASenderThatLeavesGivesItBack) {
  send("okToUse", {{"okToUse", PlistValue(false)}}, ":1.7");
  EXPECT_FALSE(engine.ready);
  EXPECT_TRUE(senders.watched.contains(":1.7"));
  // Without its Boolean the flag stays.
  send("okToUse", {{"okToUse", PlistValue(int64_t{1})}}, ":1.7");
  EXPECT_FALSE(engine.ready);

  log.clear();
  senders.leave(":1.7");
  EXPECT_TRUE(engine.ready);
  EXPECT_THAT(log, ElementsAre(::testing::StartsWith("console "), "reopen databases", "ready"));

  // Raised again in time: leaving changes nothing.
  send("okToUse", {{"okToUse", PlistValue(false)}}, ":1.8");
  send("okToUse", {{"okToUse", PlistValue(true)}}, ":1.8");
  EXPECT_FALSE(senders.watched.contains(":1.8"));
  log.clear();
  senders.leave(":1.8");
  EXPECT_THAT(log, IsEmpty());

  // Only the sender that holds the flag down counts.
  send("okToUse", {{"okToUse", PlistValue(false)}}, ":1.9");
  send("okToUse", {{"okToUse", PlistValue(false)}}, ":1.10");
  senders.leave(":1.9");
  EXPECT_FALSE(engine.ready);
  senders.leave(":1.10");
  EXPECT_TRUE(engine.ready);
}

}  // namespace
}  // namespace zanvo::shell
