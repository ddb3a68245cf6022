// Saving survives a SIGKILL at any moment: a helper process
// (testing/config_save_helper.cpp) saves the settings in a loop and is
// killed at random moments; every file it leaves parses and holds the
// values of a save that happened, and the temporary files of cut-off saves
// do not pile up in the data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/config_test_support.h"
#include "engine/testing/child_process.h"

namespace zanvo {
namespace {

using testing::ChildProcess;
using testing::ScratchHome;

// The counter in a line "loaded <n>" or "saved <n>".
int counterOf(const std::string& line) {
  const size_t space = line.find(' ');
  EXPECT_NE(space, std::string::npos) << line;
  return std::stoi(line.substr(space + 1));
}

// The counter a string-valued entry holds, or -1 when it is missing.
int counterIn(const PlistDict& dict, const std::string& key) {
  auto it = dict.find(key);
  if (it == dict.end() || !it->second.string()) return -1;
  return std::stoi(*it->second.string());
}

std::vector<std::string> entriesWith(const ScratchHome& home, const std::string& part) {
  std::vector<std::string> names;
  for (const std::string& name : home.dataFolderEntries()) {
    if (name.find(part) != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST(ConfigDurabilityTest, AKilledSaveLeavesTheOldOrTheNewFilesWhole) {
  ScratchHome home;
  int known = 100;
  {
    AppConfigManager config(home.paths);
    config.loadConfig();
    config.setFontSize(known);
    config.setCandidateFontName("font-" + std::to_string(known));
    config.setPuncMapDict({{"~", std::to_string(known)}});
    config.setSilenceDict({{"com.example.counter", std::to_string(known)}});
    config.saveConfig();
  }

  std::map<std::string, int> companions = {{"PunctuationMapping.plist", known},
                                           {"silence.plist", known}};
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ChildProcess child(ZANVO_CONFIG_SAVE_HELPER, {home.paths.dataHome, home.paths.documentsDir});
    // The last value the child reported on disk; its next save writes one more.
    int reported = known;
    const int reportsBeforeKill = std::uniform_int_distribution<int>(0, 3)(random);
    for (int i = 0; i < reportsBeforeKill; ++i) {
      auto line = child.readLine();
      ASSERT_TRUE(line);
      reported = counterOf(*line);
    }
    // A save takes a few flushes: the kill lands anywhere in one.
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
    child.kill();
    for (const std::string& line : child.readRemainingLines()) reported = counterOf(line);

    const PlistDict config = home.readDict("config.plist");
    ASSERT_FALSE(config.empty()) << "config.plist does not parse";
    ASSERT_TRUE(config.count("FontSize") && config.at("FontSize").integer());
    const int saved = static_cast<int>(*config.at("FontSize").integer());
    EXPECT_TRUE(saved == reported || saved == reported + 1) << saved << " after " << reported;
    ASSERT_TRUE(config.count("CandidateFontName") && config.at("CandidateFontName").string());
    EXPECT_EQ(*config.at("CandidateFontName").string(), "font-" + std::to_string(saved));
    // The companions are written after config.plist, each whole: each holds
    // what it held before or a later save, never one past config.plist.
    for (const auto& [file, key] : {std::pair{"PunctuationMapping.plist", "~"},
                                    std::pair{"silence.plist", "com.example.counter"}}) {
      const int value = counterIn(home.readDict(file), key);
      EXPECT_TRUE(value >= companions[file] && value <= saved)
          << file << " holds " << value << " after " << companions[file];
      companions[file] = value;
    }
    EXPECT_TRUE(entriesWith(home, ".bad-").empty()) << "a load found a torn file";
    // A cut-off save leaves its temporary file; the next save of the same
    // file clears it, so there is never more than one per file.
    for (const char* file : {"config.plist", "silence.plist", "PunctuationMapping.plist"}) {
      EXPECT_LE(entriesWith(home, "." + std::string(file) + ".tmp").size(), 1u) << file;
    }
    if (HasFailure()) return;
    known = saved;
  }

  AppConfigManager config(home.paths);
  config.loadConfig();  // ends with a save
  EXPECT_EQ(config.fontSize(), known);
  EXPECT_EQ(home.dataFolderEntries(), (std::vector<std::string>{"PunctuationMapping.plist",
                                                                "config.plist", "silence.plist"}));
}

TEST(ConfigDurabilityTest, ASaveClearsTheTemporaryFilesOfSavesThatDied) {
  ScratchHome home;
  // Temporary files of saves that were cut off, by processes that are gone
  // and by one that still runs (which may be writing it right now).
  const std::string gone = ".config.plist.tmp999999999.0";
  const std::string running = ".config.plist.tmp" + std::to_string(::getppid()) + ".0";
  testing::writeFile(home.dataFile(gone), "<?xml");
  testing::writeFile(home.dataFile(running), "<?xml");

  AppConfigManager config(home.paths);
  config.setFontSize(21);
  config.saveConfig();
  EXPECT_EQ(home.readDict("config.plist").at("FontSize").integer(), 21);
  EXPECT_EQ(entriesWith(home, ".tmp"), (std::vector<std::string>{running}));

  // Lists a save leaves as they are lose theirs too.
  for (const char* file : {"silence.plist", "PunctuationMapping.plist"}) {
    testing::writeFile(home.dataFile("." + std::string(file) + ".tmp999999999.0"), "<?xml");
  }
  config.setFontSize(22);
  config.saveConfig();
  EXPECT_EQ(entriesWith(home, ".tmp"), (std::vector<std::string>{running}));
}

}  // namespace
}  // namespace zanvo
