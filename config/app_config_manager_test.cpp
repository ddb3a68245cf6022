/*
 * Checks where the settings manager puts its files, which names it refuses and when it posts a
 * reload command. GoogleTest builds the fixture anew for each test, so no setting or recorded post
 * carries over. The tests call path and save methods, then compare the posts on the bus and the
 * files on disk. Looking up a document path can itself save, so the order of calls matters.
 */
#include "config/app_config_manager.h"

#include <filesystem>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config_test_support.h"
#include "config/setting_config_manager.h"
#include "platform/in_process_command_bus.h"

namespace zanvo {
namespace {

using ::testing::ElementsAre;
using testing::ScratchHome;

class SettingConfigManagerTest : public ::testing::Test {
 protected:
  std::vector<std::string> commands() const { return bus.postedObjects(std::string(kInputMethodChannel)); }

  // Members are built in declaration order: the manager takes the paths and the bus, so it must
  // come last.
  ScratchHome home;
  InProcessCommandBus bus;
  setting::ConfigManager config{home.paths, bus};
};

TEST_F(SettingConfigManagerTest, DataFilesLieInTheDataFolder) {
  EXPECT_EQ(config.dataFilePath("config.plist"), home.paths.dataHome + "/ZanvoMac3/config.plist");
  EXPECT_EQ(config.configPath(), home.paths.dataHome + "/ZanvoMac3/config.plist");
  EXPECT_FALSE(std::filesystem::exists(home.paths.dataFolder() + "config.plist"));
}

TEST_F(SettingConfigManagerTest, EverySavePostsOneReload) {
  config.loadConfig();  // the first load's migration saves
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload"));
  bus.clearPosted();
  config.setFontSize(20);
  config.saveConfig();
  config.removeSilenceApp("com.apple.dt.Xcode");
  config.resetPunctuationMapping();
  // Four calls give three posts: the setter changes memory only, while the save, the removal and
  // the reset each end in one configDidSave().
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload", "configNeedsReload", "configNeedsReload"));
  EXPECT_TRUE(bus.posted().front().userInfo.empty());
}

TEST_F(SettingConfigManagerTest, UserDocumentPath) {
  const std::string documents = home.paths.documentsDir + "/赞沃输入法/";
  EXPECT_EQ(config.userDocumentPath("BootButtons/BootButtons.plist"),
            documents + "BootButtons/BootButtons.plist");
  EXPECT_EQ(config.userDocumentPath(""), documents);

  const std::string chosen = home.dir.file("elsewhere");
  // Only the chosen folder is created, not the subfolder below it, and that is enough for the
  // setting to be kept.
  std::filesystem::create_directories(chosen);
  config.setDocumentPath(chosen);
  EXPECT_EQ(config.userDocumentPath("KeyMaps/小鹤双拼.plist"), chosen + "/赞沃输入法/KeyMaps/小鹤双拼.plist");
  EXPECT_TRUE(commands().empty()) << "an existing folder changes nothing";
  EXPECT_FALSE(std::filesystem::exists(documents)) << "nothing is created";
}

TEST_F(SettingConfigManagerTest, AMissingDocumentFolderIsForgotten) {
  config.setDocumentPath(home.dir.file("gone"));
  EXPECT_EQ(config.documentFolder(), home.paths.documentsDir + "/赞沃输入法/");
  EXPECT_EQ(config.documentPath(), home.dir.file("gone")) << "documentFolder changes nothing";

  EXPECT_EQ(config.userDocumentPath("data"), home.paths.documentsDir + "/赞沃输入法/data");
  EXPECT_EQ(config.documentPath(), "");
  // No file existed before this save, and the merge fills in missing keys, so the empty text is
  // written out too.
  EXPECT_EQ(home.readDict("config.plist")["DocumentPath"], PlistValue(""));
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload"));
  // The setting is already empty now, so the second lookup saves nothing and the list still holds
  // the one earlier post.
  config.userDocumentPath("data");
  EXPECT_THAT(commands(), ElementsAre("configNeedsReload"));
}

TEST_F(SettingConfigManagerTest, NamesThatLeaveTheFolderAreRefused) {
  // With a missing folder set, a refused name that still got as far as the folder lookup would
  // clear the setting and post a reload.
  config.setDocumentPath(home.dir.file("gone"));
  // Names are judged part by part without resolving them: "a/../b" would end up inside the folder
  // and is still refused.
  for (const char* name : {"/etc/passwd", "..", "../x", "KeyMaps/../../x", "KeyMaps/..", "a/../b"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(isPlainRelativeName(name));
    EXPECT_THROW(config.userDocumentPath(name), std::invalid_argument);
    EXPECT_THROW(config.dataFilePath(name), std::invalid_argument);
  }
  // The explicit length 3 keeps the zero byte, where a plain literal would end at "a".
  EXPECT_FALSE(isPlainRelativeName(std::string("a\0b", 3)));
  EXPECT_EQ(config.documentPath(), home.dir.file("gone")) << "a refused name changes nothing";
  EXPECT_TRUE(commands().empty());
  for (const char* name : {"a..b", "..x", ".hidden", "KeyMaps/", "KeyMaps/智能ABC.plist"}) {
    EXPECT_TRUE(isPlainRelativeName(name)) << name;
  }
  for (const char* name : {"./x", "KeyMaps/./x"}) {
    EXPECT_FALSE(isPlainRelativeName(name)) << name;
    EXPECT_THROW(config.userDocumentPath(name), std::invalid_argument) << name;
  }
  EXPECT_NO_THROW(config.userDocumentPath("")) << "the folder itself";
}

}  // namespace
}  // namespace zanvo
