// Two programs keep settings objects over one data folder: the settings
// program saves what the user changed, and the input method loads after
// every "configNeedsReload" (and saves what its load migrated). A save must
// not put back values the other program replaced since this one loaded.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "config/config_test_support.h"
#include "engine/testing/gate.h"

namespace zanvo {
namespace {

using testing::ScratchHome;

// A settings object whose load can be interrupted between its read of the
// files and the save that ends every load.
class InterruptedLoad : public AppConfigManager {
 public:
  using AppConfigManager::AppConfigManager;
  void migrateStartingMode() override {
    if (betweenReadAndSave) std::exchange(betweenReadAndSave, {})();
    AppConfigManager::migrateStartingMode();
  }
  std::function<void()> betweenReadAndSave;
};

TEST(ConfigSharingTest, ASaveKeepsWhatTheOtherProgramSavedSinceTheLoad) {
  ScratchHome home;
  AppConfigManager inputMethod(home.paths);
  inputMethod.loadConfig();
  AppConfigManager settings(home.paths);
  settings.loadConfig();

  settings.setQuanPin(false);
  settings.setInputPlanName("自然码");
  settings.setFontSize(20);
  settings.setSilenceDict({{"org.gnome.Terminal", "终端"}});
  settings.setPuncMapDict({{",", ","}});
  settings.saveConfig();

  // The input method saves its own change from values loaded before.
  inputMethod.setFontSize(26);
  inputMethod.setS2t(true);
  inputMethod.saveConfig();
  EXPECT_EQ(inputMethod.inputPlanName(), "智能ABC") << "memory waits for the next load";

  AppConfigManager reader(home.paths);
  reader.loadConfig();
  EXPECT_EQ(reader.inputPlanName(), "自然码");
  EXPECT_FALSE(reader.quanPin());
  EXPECT_EQ(reader.silenceDict(), (StringMap{{"org.gnome.Terminal", "终端"}}));
  EXPECT_EQ(reader.puncMapDict(), (StringMap{{",", ","}}));
  EXPECT_TRUE(reader.s2t());
  EXPECT_EQ(reader.fontSize(), 26) << "a setting both changed holds the later save";

  // And the other way round: the settings program's next save keeps the
  // input method's change.
  settings.setCandidateFontName("Noto Sans CJK SC");
  settings.saveConfig();
  reader.loadConfig();
  EXPECT_TRUE(reader.s2t());
  EXPECT_EQ(reader.fontSize(), 26);
  EXPECT_EQ(reader.candidateFontName(), "Noto Sans CJK SC");
}

TEST(ConfigSharingTest, TheSaveEndingALoadKeepsAChangeThatLandedDuringTheLoad) {
  ScratchHome home;
  AppConfigManager settings(home.paths);
  settings.loadConfig();
  InterruptedLoad inputMethod(home.paths);
  inputMethod.loadConfig();

  // The input method heard "configNeedsReload" and read the files; before its
  // load saves, the settings program applies another scheme.
  inputMethod.betweenReadAndSave = [&] {
    settings.setInputPlanName("自然码");
    settings.saveConfig();
  };
  inputMethod.loadConfig();
  EXPECT_EQ(home.readDict("config.plist").at("InputPlanName"), PlistValue("自然码"));

  // The next "configNeedsReload" finds the scheme the settings program saved.
  inputMethod.loadConfig();
  EXPECT_EQ(inputMethod.inputPlanName(), "自然码");
}

TEST(ConfigSharingTest, AFailedSaveIsWrittenAgainByTheNext) {
  ScratchHome home;
  AppConfigManager config(home.paths);
  config.loadConfig();
  // A folder where the file belongs: the rename onto it fails.
  const std::string path = home.dataFile("config.plist");
  std::filesystem::remove(path);
  std::filesystem::create_directories(path + "/inside");
  config.setFontSize(30);
  config.saveConfig();
  std::filesystem::remove_all(path);
  // Meanwhile the other program saved its files.
  home.writeDict("config.plist", {{"FontSize", PlistValue(int64_t{12})}, {"StartingMode", PlistValue(int64_t{1})}});
  config.setS2t(true);
  config.saveConfig();
  PlistDict stored = home.readDict("config.plist");
  EXPECT_EQ(stored.at("FontSize").integer(), 30) << "the change the failed save could not write";
  EXPECT_EQ(stored.at("S2T").boolean(), true);
}

// Whether /proc/locks shows a process waiting for an flock of the file with
// inode `inode`.
bool someoneWaitsFor(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string tail = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(tail) != std::string::npos) return true;
  }
  return false;
}

TEST(ConfigSharingTest, SavesTakeTurnsOnTheDataFolder) {
  ScratchHome home;
  AppConfigManager config(home.paths);
  config.loadConfig();
  // Another program is in the middle of its save.
  const int folder = ::open(home.paths.dataFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(folder, &st), 0);

  config.setFontSize(30);
  std::thread saving([&] { config.saveConfig(); });
  const bool waited = testing::eventually([&] { return someoneWaitsFor(st.st_ino); });
  // The other program's save ends while the waiting one has read nothing yet.
  PlistDict theirs = home.readDict("config.plist");
  theirs["InputPlanName"] = PlistValue("自然码");
  home.writeDict("config.plist", theirs);
  ::close(folder);
  saving.join();
  ASSERT_TRUE(waited) << "the save did not wait for the folder";

  PlistDict stored = home.readDict("config.plist");
  EXPECT_EQ(stored.at("FontSize").integer(), 30);
  EXPECT_EQ(stored.at("InputPlanName"), PlistValue("自然码"));
}

}  // namespace
}  // namespace zanvo
