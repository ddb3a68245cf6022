#include "ZanvoMac3/core/config_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZanvoMac3/core/core_test_support.h"
#include "engine/utils/executor.h"
#include "engine/utils/resource_locator.h"
#include "platform/imhost/manual_main_queue.h"
#include "tables/double_pinyin_scheme.h"
#include "engine/testing/gate.h"
#include "engine/testing/wait_limit.h"
#include "platform/testing/held_folder_turn.h"

namespace zanvo {
namespace {

using testing::CoreHome;

// The smallest schemes that type a syllable: "va" is zha (and "za" zi).
const PlistDict kScheme{{"Version", "2.0"}, {"Sheng", PlistDict{{"v", "zh"}}}, {"Yun", PlistDict{{"a", "a"}}}};
const PlistDict kOtherScheme{{"Version", "2.0"}, {"Sheng", PlistDict{{"z", "z"}}}, {"Yun", PlistDict{{"i", "i"}}}};

// The shipped scheme of the default plan, typed with when nothing else can be.
PlistDict builtInScheme() { return tables::readSchemeFile(*ResourceLocator::pathForResource("智能ABC", "plist")); }

class ConfigManagerTest : public ::testing::Test {
 protected:
  // Stores settings the way the settings program does, before a load.
  void store(const PlistDict& settings) { home.writeDict("config.plist", settings); }

  CoreHome home;
};

TEST_F(ConfigManagerTest, BootButtonsAreTheDefaultUntilTheFileIsReadHalfASecondLater) {
  const auto& defaults = ConfigManager::defaultShortCutInputDic();
  EXPECT_EQ(defaults.size(), 54u);
  EXPECT_EQ(defaults.at("a"), PlistValue("！"));
  EXPECT_EQ(defaults.at("h"), PlistValue("《》#光标左移"));
  EXPECT_EQ(defaults.at(";"), PlistValue("；"));
  EXPECT_EQ(defaults.at("q⇣"), PlistValue(""));
  EXPECT_EQ(defaults.at("'⇣"), PlistValue("‘"));

  home.writeDocumentPlist("BootButtons/BootButtons.plist", PlistDict{{"a", "甲"}});
  auto config = home.makeConfig();
  EXPECT_EQ(*config->shortCutInputDic(), defaults);
  ASSERT_EQ(home.later.pending(), 1u);
  EXPECT_EQ(home.later.nextDelay(), std::chrono::milliseconds(500));
  home.later.runAll();
  EXPECT_EQ(*config->shortCutInputDic(), (PlistDict{{"a", "甲"}}));
}

// An executor whose jobs wait for the test.
class HeldExecutor : public Executor {
 public:
  void execute(Job job) override { jobs.push_back(std::move(job)); }
  std::vector<Job> jobs;
};

TEST_F(ConfigManagerTest, TheMainQueueTimesTheReadAndThePoolRunsIt) {
  using std::chrono_literals::operator""ms;
  home.writeDocumentPlist("BootButtons/BootButtons.plist", PlistDict{{"a", "甲"}});
  ManualMainQueue queue;
  HeldExecutor pool;
  auto config = ConfigManager::create(home.paths, ConfigManager::delayedOnPool(queue, pool));
  queue.advance(499ms);
  EXPECT_TRUE(pool.jobs.empty());
  queue.advance(1ms);
  ASSERT_EQ(pool.jobs.size(), 1u) << "the read goes to the pool, off the main thread";
  EXPECT_EQ(*config->shortCutInputDic(), ConfigManager::defaultShortCutInputDic());
  pool.jobs[0]();
  EXPECT_EQ(*config->shortCutInputDic(), (PlistDict{{"a", "甲"}}));
}

TEST_F(ConfigManagerTest, BootButtonFileReplacesTheMapWholeOrNotAtAll) {
  store({{"BootButtonName", "mine.plist"}});
  auto config = home.makeConfig();
  home.later.runAll();
  EXPECT_EQ(*config->shortCutInputDic(), ConfigManager::defaultShortCutInputDic()) << "no file: the default stays";

  home.writeDocumentPlist("BootButtons/mine.plist", PlistDict{{"b", "乙"}});
  config->loadConfig();
  home.later.runAll();
  EXPECT_EQ(*config->shortCutInputDic(), (PlistDict{{"b", "乙"}}));

  testing::writeFile(home.documentFile("BootButtons/mine.plist"), "not a property list");
  config->loadConfig();
  home.later.runAll();
  EXPECT_EQ(*config->shortCutInputDic(), (PlistDict{{"b", "乙"}})) << "an unreadable file keeps the map";

  home.writeDocumentPlist("BootButtons/mine.plist", PlistDict{});
  config->loadConfig();
  home.later.runAll();
  EXPECT_TRUE(config->shortCutInputDic()->empty()) << "an empty file empties the map";
}

TEST_F(ConfigManagerTest, ABootButtonMapMayLieInASubfolder) {
  home.writeDocumentPlist("BootButtons/sub/mine.plist", PlistDict{{"c", "丙"}});
  store({{"BootButtonName", "sub/mine.plist"}});
  auto config = home.makeConfig();
  home.later.runAll();
  EXPECT_EQ(*config->shortCutInputDic(), (PlistDict{{"c", "丙"}}));
}

TEST_F(ConfigManagerTest, AReadOvertakenByANewerLoadIsDropped) {
  home.writeDocumentPlist("BootButtons/BootButtons.plist", PlistDict{{"a", "first"}});
  auto config = home.makeConfig();
  home.writeDocumentPlist("BootButtons/BootButtons.plist", PlistDict{{"a", "second"}});
  config->loadConfig();
  ASSERT_EQ(home.later.pending(), 2u);
  home.later.runNext();
  EXPECT_EQ(*config->shortCutInputDic(), ConfigManager::defaultShortCutInputDic());
  home.later.runNext();
  EXPECT_EQ(*config->shortCutInputDic(), (PlistDict{{"a", "second"}}));
}

// A scheme file is taken only when the settings program's check passes it.
TEST_F(ConfigManagerTest, TheSchemeIsTakenOnlyWhenItPassesTheSettingsProgramsCheck) {
  store({{"InputPlanName", "小鹤双拼"}});
  home.writeDocumentPlist("KeyMaps/小鹤双拼.plist", kScheme);
  auto config = home.makeConfig();
  EXPECT_EQ(config->inputPlanMap(), kScheme) << "read at once, during the load";

  struct Case {
    const char* what;
    PlistValue file;
  } kept[] = {
      {"the number 2.0", PlistDict{{"Version", 2.0}, {"Sheng", "x"}}},
      {"trailing zeros", PlistDict{{"Version", "2.00"}, {"Sheng", "x"}}},
      {"no version", PlistDict{{"Sheng", "x"}}},
      {"an empty dictionary", PlistDict{}},
      {"a list", PlistArray{"2.0"}},
      {"no syllable mapped", PlistDict{{"Version", "2.0"}, {"Sheng", PlistDict{{"zh", "a"}}}}},
      {"a final that is none", PlistDict{{"Version", "2.0"}, {"Sheng", PlistDict{{"v", "zh"}}},
                                         {"Yun", PlistDict{{"a", "a"}, {"b", "x"}}}}},
  };
  for (const Case& c : kept) {
    home.writeDocumentPlist("KeyMaps/小鹤双拼.plist", c.file);
    config->loadConfig();
    EXPECT_EQ(config->inputPlanMap(), kScheme) << c.what;
    const ConfigManager::SchemeRead read = config->reloadSchemeMap();
    EXPECT_EQ(read.plan, "小鹤双拼");
    EXPECT_NE(read.error, "") << c.what << ": the read says why the map stays";
    EXPECT_EQ(read.error, tables::schemeFileProblem(home.documentFile("KeyMaps/小鹤双拼.plist"))) << c.what;
  }
  // Bytes that are no property list, and a file far larger than any scheme.
  for (const std::string& bytes : {std::string("\x89PNG\r\n\x1a\n\0\0", 10),
                                   std::string(tables::kMostSchemeBytes + 1, ' ')}) {
    zanvo::testing::writeFile(home.documentFile("KeyMaps/小鹤双拼.plist"), bytes);
    EXPECT_NE(config->reloadSchemeMap().error, "");
    EXPECT_EQ(config->inputPlanMap(), kScheme);
  }
  home.writeDocumentPlist("KeyMaps/小鹤双拼.plist", kScheme);
  EXPECT_EQ(config->reloadSchemeMap().error, "");

  config->setInputPlanName("我的方案");
  config->saveConfig();
  config->loadConfig();
  EXPECT_EQ(config->inputPlanMap(), kScheme) << "a plan without a file keeps the map of the plan before";
  EXPECT_NE(config->reloadSchemeMap().error.find("找不到这个文件"), std::string::npos);

  // A scheme in a subfolder of KeyMaps, as the settings program lists it.
  const PlistDict& other = kOtherScheme;
  home.writeDocumentPlist("KeyMaps/我的/小鹤.plist", other);
  config->setInputPlanName("我的/小鹤");
  config->saveConfig();
  config->loadConfig();
  EXPECT_EQ(config->inputPlanMap(), other);
}

// A start on a plan whose file cannot be used (broken by hand after it was
// applied): the copy the settings program made when it last applied a
// scheme, "spScheme.plist", is typed with instead of no scheme at all, else
// the built-in scheme; the console says so once. Once a scheme is in force,
// a broken file keeps it.
TEST_F(ConfigManagerTest, AStartOnABrokenPlanFileTypesWithTheSchemeLastApplied) {
  store({{"InputPlanName", "小鹤双拼"}});
  home.writeDict("spScheme.plist", kScheme);
  std::filesystem::create_directories(std::filesystem::path(home.documentFile("KeyMaps/x")).parent_path());
  const std::string noSyllable = R"(<?xml version="1.0"?><plist version="1.0"><dict><key>Version</key>)"
                                 R"(<string>2.0</string><key>Sheng</key><dict><key>zh</key><string>a</string>)"
                                 R"(</dict></dict></plist>)";
  for (const std::string& bytes : {std::string(), std::string("<?xml version=\"1.0\"?><plist><dict><key>Ver"),
                                   std::string("\x93\x07\xff\0bplist00", 12), noSyllable}) {
    zanvo::testing::writeFile(home.documentFile("KeyMaps/小鹤双拼.plist"), bytes);
    ::testing::internal::CaptureStderr();
    auto config = home.makeConfig();
    config->loadConfig();
    config->loadConfig();
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(config->inputPlanMap(), kScheme) << bytes.size();
    EXPECT_NE(config->reloadSchemeMap().error, "") << "the plan's own file is still said to be unusable";
    const std::string line = "typing with the scheme last applied (spScheme.plist)";
    const size_t said = console.find(line);
    EXPECT_NE(said, std::string::npos) << console;
    EXPECT_EQ(console.find(line, said + 1), std::string::npos) << "said once, not at every load:\n" << console;
  }
  const PlistDict& other = kOtherScheme;
  home.writeDocumentPlist("KeyMaps/小鹤双拼.plist", other);
  auto config = home.makeConfig();
  EXPECT_EQ(config->inputPlanMap(), other) << "a usable file of the plan wins";
  zanvo::testing::writeFile(home.documentFile("KeyMaps/小鹤双拼.plist"), "");
  config->reloadSchemeMap();
  EXPECT_EQ(config->inputPlanMap(), other) << "the scheme in force stays";

  // A last copy the check refuses is not taken either: the built-in scheme
  // types.
  zanvo::testing::writeFile(home.documentFile("KeyMaps/小鹤双拼.plist"), "");
  for (const PlistDict& copy : {PlistDict{{"Sheng", "x"}}, PlistDict{{"Version", "2.0"}, {"Sheng", PlistDict{{"zh", "a"}}}}}) {
    home.writeDict("spScheme.plist", copy);
    ::testing::internal::CaptureStderr();
    const PlistDict map = home.makeConfig()->inputPlanMap();
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(map, builtInScheme());
    EXPECT_NE(console.find("typing with the built-in scheme 智能ABC"), std::string::npos) << console;
  }
}

TEST_F(ConfigManagerTest, ANewUsersFirstLoadSavesIntoANewDataFolder) {
  std::filesystem::remove_all(home.paths.dataHome);
  ::testing::internal::CaptureStderr();
  auto config = home.makeConfig();
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(console.find("was not saved"), std::string::npos) << console;
  EXPECT_EQ(home.dataFolderEntries(), (std::vector<std::string>{"PunctuationMapping.plist", "config.plist",
                                                                 "silence.plist"}));
}

TEST_F(ConfigManagerTest, APlanWithoutTheUsersFileUsesTheShippedScheme) {
  // A new user: no documents folder, the default plan.
  auto config = home.makeConfig();
  const PlistDict shipped = config->inputPlanMap();
  EXPECT_EQ(config->inputPlanName(), "智能ABC");
  ASSERT_TRUE(shipped.count("Sheng") && shipped.count("Yun")) << "the shipped 智能ABC";
  EXPECT_EQ(shipped.at("Version"), PlistValue("2.0"));

  // The user's own file of that name wins over the shipped one.
  home.writeDocumentPlist("KeyMaps/智能ABC.plist", kScheme);
  config->loadConfig();
  EXPECT_EQ(config->inputPlanMap(), kScheme);

  config->setInputPlanName("自然码");
  config->saveConfig();
  config->loadConfig();
  EXPECT_NE(config->inputPlanMap(), kScheme);
  EXPECT_NE(config->inputPlanMap(), shipped) << "自然码 is a scheme of its own";
  EXPECT_TRUE(config->inputPlanMap().count("Yun"));
}

TEST_F(ConfigManagerTest, AMissingDocumentPathReadsTheSchemeFromDocumentsAndStaysSet) {
  const std::string gone = home.dir.file("gone");
  store({{"InputPlanName", "小鹤双拼"}, {"DocumentPath", gone}});
  home.writeDocumentPlist("KeyMaps/小鹤双拼.plist", kScheme);
  auto config = home.makeConfig();
  EXPECT_EQ(config->inputPlanMap(), kScheme);
  EXPECT_EQ(config->documentPath(), gone) << "reading the scheme changes no setting";
}

TEST_F(ConfigManagerTest, NamesThatAreNoPlainFileNameAreNotJoinedToAPath) {
  // Both would reach the document folder's own "x.plist" through "..".
  home.writeDocumentPlist("x.plist", kScheme);
  store({{"InputPlanName", "../x"}, {"BootButtonName", "../x.plist"}});
  auto config = home.makeConfig();
  home.later.runAll();
  EXPECT_EQ(config->inputPlanMap(), builtInScheme()) << "not x.plist";
  EXPECT_EQ(*config->shortCutInputDic(), ConfigManager::defaultShortCutInputDic());

  store({{"InputPlanName", "."}, {"BootButtonName", ""}});
  config->loadConfig();
  home.later.runAll();
  EXPECT_EQ(config->inputPlanMap(), builtInScheme());
  EXPECT_EQ(*config->shortCutInputDic(), ConfigManager::defaultShortCutInputDic());
}

TEST_F(ConfigManagerTest, AReadAfterTheObjectIsGoneDoesNothing) {
  // A name that is no plain file name: a read that runs says so on stderr.
  store({{"BootButtonName", "../x"}});
  auto alive = home.makeConfig();
  ::testing::internal::CaptureStderr();
  home.later.runAll();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("boot-button list"), std::string::npos);

  std::weak_ptr<ConfigManager> gone = home.makeConfig();
  EXPECT_TRUE(gone.expired()) << "the pending read does not keep the object alive";
  ASSERT_EQ(home.later.pending(), 1u);
  ::testing::internal::CaptureStderr();
  home.later.runAll();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the read found no object and did nothing";
  EXPECT_EQ(home.later.pending(), 0u);
}

// A save of the input method's own that changed config.plist is announced
// (the settings program then shows it); a load, whose migration saves, is
// not, nor a save that changed nothing: the settings program's own change,
// loaded here, is not echoed back to it.
TEST_F(ConfigManagerTest, ASaveThatChangedTheFileIsAnnouncedALoadIsNot) {
  auto config = home.makeConfig();
  auto other = home.makeConfig();  // the settings program's, over the same files
  int announced = 0;
  config->setSaveAnnouncer([&] { ++announced; });
  config->loadConfig();
  EXPECT_EQ(announced, 0) << "a load";

  config->setS2t(!config->s2t());
  config->saveConfig();
  EXPECT_EQ(announced, 1);
  config->saveConfig();
  EXPECT_EQ(announced, 1) << "nothing changed";

  other->loadConfig();
  other->setFontSize(other->fontSize() + 2);
  other->saveConfig();
  config->loadConfig();
  EXPECT_EQ(announced, 1) << "another program's change, loaded";
  config->setS2t(!config->s2t());
  config->saveConfig();
  EXPECT_EQ(announced, 2);
  config->setSaveAnnouncer({});
  config->setS2t(!config->s2t());
  config->saveConfig();
  EXPECT_EQ(announced, 2);
}


// The menu and the boot lines save through saveConfigSoon while the settings
// program may be inside its own save: the call returns at once, the saves
// wait for the folder's turn on their own thread and write in the order
// asked, and a load waits for them rather than reading older values over
// the ones not written yet.
TEST_F(ConfigManagerTest, SavesAskedForWaitForTheirTurnOffTheCallersThreadAndBeforeALoad) {
  auto config = home.makeConfig();
  config->setSaveTurnLimit(std::chrono::milliseconds(testing::kWaitLimitMs));
  const int32_t style = config->puncStyle();
  zanvo::testing::HeldFolderTurn turn(home.paths.dataFolder());
  ASSERT_TRUE(turn.held());

  config->setPuncStyle(style + 1);
  config->saveConfigSoon();
  config->setS2t(!config->s2t());
  config->setPuncStyle(style + 2);
  config->saveConfigSoon();
  ASSERT_TRUE(testing::eventually([&] { return turn.someoneWaits(); })) << "no save waits for the turn";
  EXPECT_EQ(*home.readDict("config.plist").at("PuncStyle").integer(), style) << "written without the turn";

  std::thread loading([&] { config->loadConfig(); });
  turn.release();
  loading.join();
  EXPECT_EQ(config->puncStyle(), style + 2) << "the load read the file before the saves";
  EXPECT_EQ(*home.readDict("config.plist").at("PuncStyle").integer(), style + 2);
  EXPECT_EQ(*home.readDict("config.plist").at("S2T").boolean(), config->s2t());
}

}  // namespace
}  // namespace zanvo
