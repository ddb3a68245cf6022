// Two programs keep settings objects over one data folder: the settings
// program saves what the user changed, and the input method loads after
// every "configNeedsReload" (and saves what its load migrated). A save must
// not put back values the other program replaced since this one loaded.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_test_support.h"
#include "engine/testing/child_process.h"
#include "engine/testing/gate.h"

namespace zanvo {
namespace {

using testing::ChildProcess;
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

// The input method stopped (or starved) between its read of "config.plist"
// and its write, past the settings program's turn limit: the settings
// program saved the user's new scheme without waiting. The stalled save
// must not write back the scheme it read before.
TEST(ConfigSharingTest, AStalledSaveKeepsWhatTheOtherSavedWithoutWaiting) {
  struct Case {
    const char* name;
    int otherSaves;  // during how many of the stalled save's merges the other saves
  };
  const std::vector<std::string> schemes = {"智能ABC", "小鹤双拼", "微软双拼", "拼音加加", "紫光双拼"};
  for (const Case& c : {Case{"once", 1}, Case{"during every merge", 1000}}) {
    SCOPED_TRACE(c.name);
    ScratchHome home;
    AppConfigManager settings(home.paths);
    settings.loadConfig();
    settings.setInputPlanName("自然码");
    settings.saveConfig();
    AppConfigManager inputMethod(home.paths);
    inputMethod.loadConfig();
    // The stalled save holds the turn: the settings program's limit passes.
    settings.setSaveTurnLimit(std::chrono::milliseconds(10));

    int merges = 0;
    inputMethod.setConfigMergedHookForTesting([&] {
      if (merges < c.otherSaves) {
        settings.setInputPlanName(schemes[merges % schemes.size()]);
        settings.saveConfig();
      }
      ++merges;
    });
    ::testing::internal::CaptureStderr();
    inputMethod.setFontSize(26);
    inputMethod.saveConfig();
    const std::string said = ::testing::internal::GetCapturedStderr();
    inputMethod.setConfigMergedHookForTesting({});
    ASSERT_NE(said.find("config.plist: another save"), std::string::npos)
        << "the settings program waited for its turn: " << said;

    const PlistDict stored = home.readDict("config.plist");
    EXPECT_EQ(stored.at("InputPlanName"), PlistValue(settings.inputPlanName())) << "the user's scheme was lost";
    EXPECT_EQ(stored.at("FontSize").integer(), 26) << "the stalled save's own change";
    inputMethod.loadConfig();
    EXPECT_EQ(inputMethod.inputPlanName(), settings.inputPlanName());
  }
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

// The three saves, each changing what it writes: saveConfig changes
// FontSize to 30, the single-list saves add "zanvo" to their list.
struct SaveCase {
  const char* name;
  const char* file;
  std::function<void(AppConfigManager&)> save;
};

std::vector<SaveCase> everySave() {
  return {
      {"saveConfig", "config.plist",
       [](AppConfigManager& c) {
         c.setFontSize(30);
         c.saveConfig();
       }},
      {"saveSilenceDict", "silence.plist",
       [](AppConfigManager& c) {
         StringMap apps = c.silenceDict();
         apps["zanvo"] = "zanvo";
         c.setSilenceDict(apps);
         c.saveSilenceDict();
       }},
      {"savePuncMapDict", "PunctuationMapping.plist",
       [](AppConfigManager& c) {
         StringMap map = c.puncMapDict();
         map["zanvo"] = "zanvo";
         c.setPuncMapDict(map);
         c.savePuncMapDict();
       }},
  };
}

bool saved(const ScratchHome& home, const SaveCase& save) {
  const PlistDict dict = home.readDict(save.file);
  if (std::string(save.file) == "config.plist") return dict.count("FontSize") && dict.at("FontSize").integer() == 30;
  return dict.count("zanvo") != 0;
}

TEST(ConfigSharingTest, SavesTakeTurnsOnTheDataFolder) {
  for (const SaveCase& save : everySave()) {
    SCOPED_TRACE(save.name);
    ScratchHome home;
    AppConfigManager config(home.paths);
    config.loadConfig();
    // The save waits for this test's own writes below, which on a loaded
    // machine may take longer than a real save's turn.
    config.setSaveTurnLimit(std::chrono::milliseconds(testing::kWaitLimitMs));
    // Another program is in the middle of its save.
    const int folder = ::open(home.paths.dataFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(folder, &st), 0);

    std::thread saving([&] { save.save(config); });
    const bool waited = testing::eventually([&] { return someoneWaitsFor(st.st_ino); });
    // The other program's save ends while the waiting one has read nothing yet.
    PlistDict theirs = home.readDict("config.plist");
    theirs["InputPlanName"] = PlistValue("自然码");
    home.writeDict("config.plist", theirs);
    if (save.file != std::string("config.plist")) home.writeDict(save.file, {});
    ::close(folder);
    saving.join();
    ASSERT_TRUE(waited) << "the save did not wait for the folder";

    EXPECT_TRUE(saved(home, save)) << "the other program's write came after this save";
    EXPECT_EQ(home.readDict("config.plist").at("InputPlanName"), PlistValue("自然码"));
  }
}

// Whether /proc/locks shows an flock of the file with inode `inode` held.
bool someoneHolds(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string tail = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" FLOCK ") != std::string::npos && line.find("->") == std::string::npos &&
        line.find(tail) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The other program stopped inside its save (a debugger, a suspended job):
// the saving program of the durability test, stopped with SIGSTOP while it
// holds the data folder. Every save here still ends, writes its file whole,
// and says on the console that it did not wait for its turn.
TEST(ConfigSharingTest, AProgramStoppedInsideItsSaveHoldsNoSaveBack) {
  ScratchHome home;
  AppConfigManager config(home.paths);
  config.loadConfig();
  struct stat st {};
  ASSERT_EQ(::stat(home.paths.dataFolder().c_str(), &st), 0);

  ChildProcess other(ZANVO_CONFIG_SAVE_HELPER, {home.paths.dataHome, home.paths.documentsDir});
  ASSERT_TRUE(other.readLine());  // "loaded"
  bool caught = false;
  for (int tries = 0; tries < 5000 && !caught; ++tries) {
    ASSERT_EQ(::kill(other.pid(), SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(other.pid(), &status, WUNTRACED), other.pid());
    ASSERT_TRUE(WIFSTOPPED(status));
    caught = someoneHolds(st.st_ino);
    if (!caught) {
      ASSERT_EQ(::kill(other.pid(), SIGCONT), 0);
      ASSERT_TRUE(other.readLine());  // one save further
    }
  }
  ASSERT_TRUE(caught) << "never stopped the other program inside its save";

  ::testing::internal::CaptureStderr();
  for (const SaveCase& save : everySave()) {
    SCOPED_TRACE(save.name);
    auto done = std::async(std::launch::async, [&] { save.save(config); });
    const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) ::kill(other.pid(), SIGCONT);  // lets the save end, the test fail
    done.get();
    EXPECT_TRUE(ended) << "the save waits for the stopped program";
    EXPECT_TRUE(saved(home, save));
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  for (const SaveCase& save : everySave()) {
    EXPECT_NE(said.find(std::string(save.file) + ": another save"), std::string::npos)
        << save.name << " did not take its turn: " << said;
  }
  EXPECT_TRUE(someoneHolds(st.st_ino)) << "the stopped program lost its lock";
  ::kill(other.pid(), SIGCONT);
  other.kill();
}

}  // namespace
}  // namespace zanvo
