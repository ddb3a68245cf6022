/*
 * Checks the settings manager against real property-list files in a scratch home folder. A typical
 * test writes files through ScratchHome, loads them into a CountingConfig, changes values, saves,
 * and then reads the files back or loads a second object to see what reached the disk. The generic
 * checks walk persistedConfigKeys(), and the saves counter shows whether a load ended with a save.
 * The flag failMovesAside is shared by the whole process, so a test that sets it has to clear it
 * again before other code moves files.
 */
#include "config/base_config_manager.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include "config/config_test_support.h"

// Fault injection: while set, moving a file aside fails as if the folder
// refused the rename. This definition takes the place of the C library's in
// this test program (moveAside calls renameat2; saves use rename).
std::atomic<bool> failMovesAside = false;
// C linkage gives this function the plain symbol that callers link against. With a C++ name it
// would be a separate function, and the fault could not be injected.
extern "C" int renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath,
                         unsigned int flags) noexcept {
  if (failMovesAside) {
    // Follows the C library's convention: the reason goes into errno and the result is -1, so
    // callers take their ordinary failure path.
    errno = EPERM;
    return -1;
  }
  // Enters the kernel by system call number, because calling renameat2 by name would come straight
  // back here. syscall() sets errno and returns -1 by itself, so real failures look the same to
  // the caller.
  return static_cast<int>(::syscall(SYS_renameat2, oldDir, oldPath, newDir, newPath, flags));
}

namespace zanvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::CountingConfig;
using testing::ScratchHome;

class BaseConfigManagerTest : public ::testing::Test {
 protected:
  // Objects from separate calls share the folder but no memory, so what a second one loads must
  // have come through the files.
  std::unique_ptr<CountingConfig> fresh() { return std::make_unique<CountingConfig>(home.paths); }

  // GoogleTest builds a new fixture object for each test, so no files carry over from one test to
  // the next.
  ScratchHome home;
};

TEST_F(BaseConfigManagerTest, FreshObjectHoldsExactlyTheDefaults) {
  auto config = fresh();
  // A Boolean key that is not listed here is expected to be false, so a new switch that starts on
  // has to be added.
  const std::set<ConfigKeys> trueByDefault = {
      ConfigKeys::QuanPin,           ConfigKeys::MixEnglishInput,   ConfigKeys::UserDict,
      ConfigKeys::MoveBack,          ConfigKeys::JdPage,            ConfigKeys::KhPage,
      ConfigKeys::ShiftSwitchMode,   ConfigKeys::WordFirst,         ConfigKeys::EmojiCandidates,
      ConfigKeys::EmptySlide,        ConfigKeys::SJRQXQ,            ConfigKeys::SuperSP,
      ConfigKeys::UploadCrashLog,    ConfigKeys::StatusBarHint,     ConfigKeys::TouchBarSupport,
      ConfigKeys::VoiceOverHideBuffer, ConfigKeys::MaskOnlyCharacter, ConfigKeys::InternetPoint,
      ConfigKeys::SwitchEnChHint,    ConfigKeys::EnglishInUserDict, ConfigKeys::PageButton,
      ConfigKeys::AutoNestedPunc,    ConfigKeys::AutoHalfPuncAfterNumber, ConfigKeys::RevealAssistLast,
      ConfigKeys::FullPhrase,        ConfigKeys::EnChVoiceOverSound,
  };
  // An Int32 key without an entry is expected to be 0. Int64 keys are looked up with at(), which
  // throws when there is no entry, so even a zero default such as CandidateFontColorLight is
  // listed. 16777215 is 0xFFFFFF, white as 0xRRGGBB.
  const std::map<ConfigKeys, int64_t> numbers = {
      {ConfigKeys::AssistCodePlanVersion, -1}, {ConfigKeys::CodeTableVersion, -1},
      {ConfigKeys::CustomCodeTableVersion, -1}, {ConfigKeys::FontSize, 16},
      {ConfigKeys::CodeLength, 4},             {ConfigKeys::SelectedColor, -1},
      {ConfigKeys::BufferDisplayPosition, 2},  {ConfigKeys::CandidateFontColorLight, 0},
      {ConfigKeys::CandidateFontColorDark, 16777215},
  };
  // A string key without an entry is expected to hold the empty string.
  const std::map<ConfigKeys, std::string> texts = {
      {ConfigKeys::InputPlanName, "智能ABC"},       {ConfigKeys::AssistPlanName, "不使用辅码"},
      {ConfigKeys::CodeTableName, "不使用主码表"},  {ConfigKeys::BootButtonName, "BootButtons.plist"},
      {ConfigKeys::MaskKey, "`"},
  };
  for (const auto& binding : persistedConfigKeys()) {
    SCOPED_TRACE(std::string(rawValue(binding.key)));
    PlistValue v = config->value(binding.key);
    switch (binding.type) {
      case ConfigType::Bool: EXPECT_EQ(v.boolean(), trueByDefault.count(binding.key) > 0); break;
      case ConfigType::Int32:
        // integer() reads both widths, so the kind is compared separately; otherwise a value of
        // the wrong width would pass.
        EXPECT_EQ(v.kind(), PlistValue::Kind::Int32);
        EXPECT_EQ(v.integer(), numbers.count(binding.key) ? numbers.at(binding.key) : 0);
        break;
      case ConfigType::Int64:
        EXPECT_EQ(v.kind(), PlistValue::Kind::Int64);
        EXPECT_EQ(v.integer(), numbers.at(binding.key));
        break;
      case ConfigType::String:
        // Ends the test on a value that is not a string, before the next line dereferences the
        // pointer.
        ASSERT_NE(v.string(), nullptr);
        EXPECT_EQ(*v.string(), texts.count(binding.key) ? texts.at(binding.key) : "");
        break;
      case ConfigType::StringMap: EXPECT_EQ(v, PlistValue(PlistDict{})); break;
    }
  }
  EXPECT_EQ(config->candidateFontColorDark(), 16777215);
  EXPECT_EQ(config->maskKey(), "`");
  EXPECT_FALSE(config->cleanUserDict());
  EXPECT_FALSE(config->lightAlpha());
  EXPECT_EQ(config->expDicVersion(), 0);
  EXPECT_EQ(config->englishDBVersion(), 0);
  EXPECT_FALSE(config->isCodeTableModeOn());
  EXPECT_FALSE(config->isAssistCodeModeOn());
  EXPECT_TRUE(config->configData().empty());
  EXPECT_TRUE(config->silenceDict().empty());
  EXPECT_TRUE(config->puncMapDict().empty());
  EXPECT_EQ(config->configPath(), home.dataFile("config.plist"));
  EXPECT_TRUE(home.dataFolderEntries().empty()) << "creation reads and writes nothing";
}

TEST_F(BaseConfigManagerTest, ModeSwitchesFollowTheVersions) {
  auto config = fresh();
  // Zero already counts as a version: the mode is off at the default of -1 and on from 0.
  config->setCodeTableVersion(0);
  EXPECT_TRUE(config->isCodeTableModeOn());
  config->setAssistCodePlanVersion(3);
  EXPECT_TRUE(config->isAssistCodeModeOn());
  // Going back to -1 turns the mode off again, so it follows the current version and does not
  // stick once it has been on.
  config->setAssistCodePlanVersion(-1);
  EXPECT_FALSE(config->isAssistCodeModeOn());
}

TEST_F(BaseConfigManagerTest, FirstLoadWithoutFilesWritesAllThree) {
  auto config = fresh();
  // With no files the starting mode is 0, which sends the load through the migration. That ends in
  // one save, and the save writes the settings and both lists.
  config->loadConfig();
  EXPECT_EQ(config->saves, 1);
  // ElementsAre compares in order, and in byte order the capital P sorts before the lower-case
  // names.
  EXPECT_THAT(home.dataFolderEntries(),
              ElementsAre("PunctuationMapping.plist", "config.plist", "silence.plist"));
  PlistDict stored = home.readDict("config.plist");
  // Checked before the loop, because operator[] there inserts an entry for an absent key and would
  // change the size.
  EXPECT_EQ(stored.size(), 129u);
  for (const auto& binding : persistedConfigKeys()) {
    EXPECT_EQ(describe(stored[std::string(rawValue(binding.key))]), describe(config->value(binding.key)));
  }
  EXPECT_TRUE(home.readDict("silence.plist").empty());
  EXPECT_TRUE(home.readDict("PunctuationMapping.plist").empty());

  // The two lists read an empty file differently: empty punctuation stands for the 33 default
  // pairs, while an empty silence list is taken as it is.
  auto next = fresh();
  next->loadConfig();
  EXPECT_EQ(next->puncMapDict(), BaseConfigManager::defaultPunctuationMapping());
  EXPECT_EQ(next->puncMapDict().size(), 33u);
  EXPECT_TRUE(next->silenceDict().empty()) << "the stored, empty list wins";
}

TEST_F(BaseConfigManagerTest, EveryKeyRoundTripsThroughTheFileAndUnknownEntriesSurvive) {
  // The non-zero StartingMode keeps the load from migrating and saving, so the file stays as
  // written here until saveConfig().
  home.writeDict("config.plist", {{"Foo", PlistValue("bar")},
                                  {"Nested", PlistValue(PlistDict{{"x", PlistValue(int64_t{1})}})},
                                  {"StartingMode", PlistValue(int64_t{1})}});
  auto config = fresh();
  config->loadConfig();
  // A value unlike every default, per type.
  for (const auto& binding : persistedConfigKeys()) {
    PlistValue v = config->value(binding.key);
    PlistValue changed;
    switch (binding.type) {
      case ConfigType::Bool: changed = PlistValue(!*v.boolean()); break;
      // Adds to the loaded value, not to the default: StartingMode is 1 in the file and becomes 8,
      // which is checked again after the reload.
      case ConfigType::Int32: changed = PlistValue(static_cast<int32_t>(*v.integer() + 7)); break;
      case ConfigType::Int64: changed = PlistValue(int64_t{0x123456}); break;
      // The key's own name is part of the text, so two string entries swapped on the way through
      // the file would be noticed.
      case ConfigType::String: changed = PlistValue("值 " + std::string(rawValue(binding.key))); break;
      case ConfigType::StringMap: changed = PlistValue(PlistDict{{"k", PlistValue("v")}}); break;
    }
    ASSERT_TRUE(config->setValue(binding.key, changed)) << rawValue(binding.key);
  }
  config->saveConfig();

  auto loaded = fresh();
  loaded->loadConfig();
  for (const auto& binding : persistedConfigKeys()) {
    EXPECT_EQ(loaded->value(binding.key), config->value(binding.key)) << rawValue(binding.key);
  }
  EXPECT_EQ(loaded->startingMode(), 8);
  loaded->setFontSize(30);
  loaded->saveConfig();
  PlistDict stored = home.readDict("config.plist");
  // 129 persisted keys plus Foo and Nested; StartingMode is one of the 129. The unknown entries
  // have by now been through two rounds of load and save, in two objects.
  EXPECT_EQ(stored.size(), 131u);
  EXPECT_EQ(stored["Foo"], PlistValue("bar"));
  EXPECT_EQ(describe(stored["Nested"]), describe(PlistValue(PlistDict{{"x", PlistValue(int64_t{1})}})));
  EXPECT_EQ(stored["FontSize"].integer(), 30);
}

TEST_F(BaseConfigManagerTest, ResetToDefaultsKeepsNothingOfTheEarlierValues) {
  // Leaves something to forget in all three files: an unknown entry, settings that differ from
  // their defaults, and one custom pair in each list.
  home.writeDict("config.plist", {{"Foo", PlistValue("bar")}, {"QuanPin", PlistValue(false)},
                                  {"CodeTableVersion", PlistValue(int64_t{3})}});
  home.writeDict("silence.plist", {{"org.gnome.Terminal", PlistValue("终端")}});
  home.writeDict("PunctuationMapping.plist", {{",", PlistValue(",")}});
  auto config = fresh();
  config->loadConfig();
  config->setFontSize(24);
  config->setKeyboardShortcutStorage({{"KeyboardShortcuts_s2t", ""}});
  config->setCleanUserDict(true);

  config->resetToDefaults();
  config->saveConfig();

  auto loaded = fresh();
  loaded->loadConfig();
  // Not loaded from any file, so it still holds the built-in defaults to compare with.
  auto pristine = fresh();
  for (const auto& binding : persistedConfigKeys()) {
    EXPECT_EQ(loaded->value(binding.key), pristine->value(binding.key)) << rawValue(binding.key);
  }
  EXPECT_TRUE(loaded->quanPin());
  EXPECT_FALSE(loaded->isCodeTableModeOn());
  EXPECT_FALSE(config->cleanUserDict());
  PlistDict stored = home.readDict("config.plist");
  EXPECT_EQ(stored.count("Foo"), 0u) << "unknown entries go too";
  EXPECT_EQ(stored.size(), 129u);
  // A stored empty silence list would load as empty, so a match with the default apps shows that
  // the reset fills the list and does not just clear it.
  EXPECT_EQ(loaded->silenceDict(), BaseConfigManager::defaultSilenceApps());
  EXPECT_EQ(loaded->puncMapDict(), BaseConfigManager::defaultPunctuationMapping());
}

TEST_F(BaseConfigManagerTest, ValuesOfTheWrongTypeAreSkippedOneByOne) {
  // 1 << 40 appears twice on purpose: CodeLength is a 32-bit setting and refuses it, while
  // CandidateFontColorDark is 64 bits wide and takes it. One value that is not a string is enough
  // to reject the whole shortcut map. S2T is valid and shows that bad neighbours do not stop a
  // good entry.
  home.writeDict("config.plist", {
                                     {"FontSize", PlistValue("20")},                   // text for a number
                                     {"QuanPin", PlistValue(int64_t{0})},             // number for a switch
                                     {"CodeLength", PlistValue(int64_t{1} << 40)},    // beyond 32 bits
                                     {"CandidateFontColorDark", PlistValue(int64_t{1} << 40)},
                                     {"KeyboardShortcutStorage", PlistValue(PlistDict{{"a", PlistValue(true)}})},
                                     {"MaskKey", PlistValue(1.5)},
                                     {"S2T", PlistValue(true)},
                                     {"StartingMode", PlistValue(int64_t{3})},
                                 });
  auto config = fresh();
  config->setFontSize(18);  // the current value, not the default, is kept
  config->loadConfig();
  EXPECT_EQ(config->fontSize(), 18);
  EXPECT_TRUE(config->quanPin());
  EXPECT_EQ(config->codeLength(), 4);
  EXPECT_EQ(config->candidateFontColorDark(), int64_t{1} << 40);
  EXPECT_TRUE(config->keyboardShortcutStorage().empty());
  EXPECT_EQ(config->maskKey(), "`");
  EXPECT_TRUE(config->s2t());
  // setValue() applies the same type rule as loading and reports a refusal by returning false.
  EXPECT_FALSE(config->setValue(ConfigKeys::FontSize, PlistValue("20")));
  EXPECT_FALSE(config->setValue(ConfigKeys::LockEmoji, PlistValue(true))) << "not persisted";
}

TEST_F(BaseConfigManagerTest, StartingModeMigration) {
  // The order of precedence in the table: a non-zero StartingMode stands and nothing is saved;
  // otherwise a true PersistedEnMode gives 2, then a true Silence gives 1, and anything else gives
  // 0. An old entry that is not a Boolean counts as if it were absent.
  struct Case {
    const char* name;
    PlistDict stored;
    int32_t want;
    bool saves;
  };
  const Case cases[] = {
      {"English mode", {{"PersistedEnMode", PlistValue(true)}}, 2, true},
      {"English mode over silence", {{"PersistedEnMode", PlistValue(true)}, {"Silence", PlistValue(true)}}, 2, true},
      {"silence", {{"PersistedEnMode", PlistValue(false)}, {"Silence", PlistValue(true)}}, 1, true},
      {"silence off", {{"Silence", PlistValue(false)}}, 0, true},
      {"nothing", {}, 0, true},
      {"not a Boolean", {{"PersistedEnMode", PlistValue(int64_t{1})}}, 0, true},
      {"chosen before", {{"StartingMode", PlistValue(int64_t{3})}, {"PersistedEnMode", PlistValue(true)}}, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchHome scratch;
    PlistDict stored = c.stored;
    // An entry the settings do not know, so that the size check below also covers foreign entries
    // in the case that stores nothing else.
    stored["Marker"] = PlistValue("kept");
    scratch.writeDict("config.plist", stored);
    CountingConfig config(scratch.paths);
    config.loadConfig();
    EXPECT_EQ(config.startingMode(), c.want);
    EXPECT_EQ(config.saves, c.saves ? 1 : 0);
    PlistDict after = scratch.readDict("config.plist");
    // For "English mode over silence" the file starts with two old entries and Marker, so 129 + 3
    // = 132 are expected afterwards. A stored StartingMode is subtracted because it is among the
    // 129 already. Without a save the count stays as it was.
    EXPECT_EQ(after.size(), c.saves ? 129u + stored.size() - stored.count("StartingMode") : stored.size());
    if (c.saves) {
      EXPECT_EQ(after["StartingMode"].integer(), c.want);
      for (const auto& [key, value] : c.stored) {
        if (key != "StartingMode") {
          EXPECT_EQ(describe(after[key]), describe(value)) << "legacy entries stay";
        }
      }
    }
  }
}

TEST_F(BaseConfigManagerTest, CompanionLists) {
  // A non-zero mode keeps these loads from saving. A save would write the lists held in memory,
  // and the files absent in the first block would then exist.
  home.writeDict("config.plist", {{"StartingMode", PlistValue(int64_t{1})}});
  {
    SCOPED_TRACE("both missing: defaults");
    auto config = fresh();
    config->loadConfig();
    EXPECT_EQ(config->puncMapDict().size(), 33u);
    EXPECT_EQ(config->silenceDict(), BaseConfigManager::defaultSilenceApps());
    EXPECT_EQ(config->silenceDict().size(), 4u);
    EXPECT_EQ(config->silenceDict().at("com.apple.spotlight"), "Spotlight(old)");
  }
  {
    SCOPED_TRACE("stored lists win; an empty map means the defaults");
    home.writeDict("silence.plist", {{"org.gnome.Terminal", PlistValue("终端")}});
    home.writeDict("PunctuationMapping.plist", {{",", PlistValue(",")}});
    auto config = fresh();
    config->loadConfig();
    EXPECT_EQ(config->silenceDict(), (StringMap{{"org.gnome.Terminal", "终端"}}));
    EXPECT_EQ(config->puncMapDict(), (StringMap{{",", ","}}));
    // Reloads the same object, whose map now holds the comma pair: the empty file brings back the
    // defaults and does not leave the current map in place.
    home.writeDict("PunctuationMapping.plist", {});
    config->loadConfig();
    EXPECT_EQ(config->puncMapDict(), BaseConfigManager::defaultPunctuationMapping());
  }
  {
    SCOPED_TRACE("a list of another shape counts as absent and is kept aside");
    // The dictionary itself parses; the integer where a string belongs is what makes the list
    // unusable.
    home.writeDict("silence.plist", {{"org.example", PlistValue(int64_t{3})}});
    auto config = fresh();
    config->loadConfig();
    EXPECT_EQ(config->silenceDict(), BaseConfigManager::defaultSilenceApps());
    // rfind() with position 0 matches at the start alone, so this counts names beginning with the
    // prefix, whatever suffix follows.
    auto entries = home.dataFolderEntries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& n) { return n.rfind("silence.plist.bad-", 0) == 0; }),
              1);
  }
}

TEST_F(BaseConfigManagerTest, TheDefaultPunctuationMap) {
  const auto& map = BaseConfigManager::defaultPunctuationMapping();
  ASSERT_EQ(map.size(), 33u);
  // A value can be longer than one character: ^ gives two U+2026 and _ gives two U+2014. Space and
  // | are real entries that map to themselves, and at() would throw if they were left out.
  EXPECT_EQ(map.at("\\"), "\u3001");
  EXPECT_EQ(map.at("^"), "\u2026\u2026");
  EXPECT_EQ(map.at("_"), "\u2014\u2014");
  EXPECT_EQ(map.at("\""), "\u201C");
  EXPECT_EQ(map.at("'"), "\u2018");
  EXPECT_EQ(map.at("`"), "\u00B7");
  EXPECT_EQ(map.at("$"), "\u00A5");
  EXPECT_EQ(map.at(" "), " ");
  EXPECT_EQ(map.at("|"), "|");
}

TEST_F(BaseConfigManagerTest, AnUnreadableConfigurationIsKeptAside) {
  const std::string garbage = "<?xml version=\"1.0\"?><plist><dict><key>FontSize</key><integer>2";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Three ways to be unreadable: XML cut off inside a number, no bytes at all, and a list that
  // parses but has an array where the dictionary should be. An empty file is therefore not treated
  // like an absent one.
  const Case cases[] = {
      {"truncated XML", garbage},
      {"empty file", ""},
      {"array at the root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchHome scratch;
    testing::writeFile(scratch.dataFile("config.plist"), c.bytes);
    scratch.writeDict("silence.plist", {{"org.example.app", PlistValue("App")}});
    CountingConfig config(scratch.paths);
    config.setPuncMapDict({{"!", "!"}});  // no file: the current map is kept
    // Differs from the default of 16, so the check after the load can tell a kept value from a
    // reset one.
    config.setFontSize(22);
    ::testing::internal::CaptureStderr();
    config.loadConfig();
    std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(console, HasSubstr("config.plist cannot be read"));

    // The full name is not known beforehand, so the file is found by its prefix and then looked
    // for in the console message as well.
    std::string moved;
    for (const auto& name : scratch.dataFolderEntries()) {
      if (name.rfind("config.plist.bad-", 0) == 0) moved = name;
    }
    ASSERT_FALSE(moved.empty());
    EXPECT_THAT(console, HasSubstr(moved));
    EXPECT_EQ(testing::readFile(scratch.dataFile(moved)), c.bytes) << "the user's file is untouched";
    EXPECT_EQ(config.fontSize(), 22);
    // The damaged settings file does not stop the silence list beside it from being loaded.
    EXPECT_EQ(config.silenceDict(), (StringMap{{"org.example.app", "App"}}));
    EXPECT_EQ(config.puncMapDict(), (StringMap{{"!", "!"}}));
    // The migration saved a new, readable configuration beside it.
    EXPECT_EQ(scratch.readDict("config.plist").size(), 129u);
    // The same save wrote the punctuation file, which did not exist, from the map in memory.
    EXPECT_EQ(scratch.readDict("PunctuationMapping.plist"), (PlistDict{{"!", PlistValue("!")}}));
  }
}

TEST_F(BaseConfigManagerTest, AnUnreadableFileThatCannotBeMovedAsideIsNeverSavedOver) {
  const std::string garbage = "<?xml version=\"1.0\"?><plist><dict><key>~</key><string>x";
  // Each file takes its turn as the damaged one, because the refusal to save over it has to hold
  // for the settings and for both lists.
  for (const char* file : {"config.plist", "silence.plist", "PunctuationMapping.plist"}) {
    SCOPED_TRACE(file);
    ScratchHome scratch;
    testing::writeFile(scratch.dataFile(file), garbage);
    CountingConfig config(scratch.paths);
    ::testing::internal::CaptureStderr();
    failMovesAside = true;
    config.loadConfig();  // ends with a save
    // The fault ends here, yet the saves below must still be refused: the manager has to remember
    // from the load that unreadable bytes are in the way. Saves use rename, so the flag would not
    // have stopped them anyway.
    failMovesAside = false;
    config.saveConfig();
    // These two write a single list by themselves and must respect the same block as saveConfig().
    config.removeSilenceApp("com.apple.dt.Xcode");
    config.resetPunctuationMapping();
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(console, HasSubstr(std::string(file) + " cannot be read"));
    EXPECT_THAT(console, HasSubstr(std::string(file) + " was not saved: the unreadable file at"));
    EXPECT_EQ(testing::readFile(scratch.dataFile(file)), garbage) << "the user's file is untouched";

    // Once the file reads again, saves write it again.
    testing::writeFile(scratch.dataFile(file), "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
    // This load finds a readable file, after which saving to it is possible again.
    config.loadConfig();
    // Both lists get a pair, since an empty one would be written without a <key> and the check
    // below could not see the save.
    config.setSilenceDict({{"org.example", "Example"}});
    config.setPuncMapDict({{",", ","}});
    config.saveConfig();
    // The file put there by hand was an empty dictionary, so finding a <key> proves that a save
    // replaced it.
    EXPECT_NE(testing::readFile(scratch.dataFile(file)).find("<key>"), std::string::npos);
  }
}

TEST_F(BaseConfigManagerTest, AFailedSaveSaysWhichFileAndWhy) {
  auto config = fresh();
  config->loadConfig();
  // A folder where the list belongs: the rename onto it fails.
  std::filesystem::remove(home.dataFile("PunctuationMapping.plist"));
  // The file has to be removed first, as a folder cannot be created where a regular file exists.
  // Renaming a file onto a folder fails with EISDIR.
  std::filesystem::create_directories(home.dataFile("PunctuationMapping.plist") + "/inside");
  config->setFontSize(30);
  config->setPuncMapDict({{"~", "～～"}});
  std::vector<std::string> heard;
  // The handler refers to the local vector, so config must not save after heard has gone out of
  // scope.
  config->setSaveFailureHandler(
      [&](const std::string& file, const std::string& why) { heard.push_back(file + ": " + why); });
  ::testing::internal::CaptureStderr();
  config->saveConfig();
  const std::string console = ::testing::internal::GetCapturedStderr();
  // The reason is built with strerror(), so the test does not depend on the C library's wording.
  EXPECT_THAT(console, HasSubstr("PunctuationMapping.plist was not saved to " +
                                 home.dataFile("PunctuationMapping.plist") + ": " + std::strerror(EISDIR)));
  EXPECT_EQ(home.readDict("config.plist").at("FontSize").integer(), 30) << "the other files are saved";
  // The program with windows hears of it, once per file that failed.
  EXPECT_EQ(heard, std::vector<std::string>{"PunctuationMapping.plist: " + std::string(std::strerror(EISDIR))});
}

// Inode numbers tell a rewritten file from an untouched one: a save puts a new file in place, and
// that file exists beside the old one until the rename, so the two cannot share a number.
TEST_F(BaseConfigManagerTest, ALoadOfUnchangedSettingsRewritesNoFile) {
  fresh()->loadConfig();
  auto inode = [&](const char* name) { return home.inode(name); };
  const auto config = inode("config.plist"), punc = inode("PunctuationMapping.plist"),
             silence = inode("silence.plist");

  // Every load saves what it read; the same bytes are not written again, and
  // the first start's empty punctuation map (the default pairs) stays empty.
  for (int start = 2; start <= 3; ++start) {
    SCOPED_TRACE(start);
    auto again = fresh();
    again->loadConfig();
    // The stored starting mode is 0, which still counts as not chosen, so later loads migrate and
    // save too. The counter records the save even though no file is replaced.
    EXPECT_EQ(again->saves, 1);
    EXPECT_EQ(again->puncMapDict(), BaseConfigManager::defaultPunctuationMapping());
    EXPECT_EQ(inode("config.plist"), config);
    EXPECT_EQ(inode("PunctuationMapping.plist"), punc);
    EXPECT_EQ(inode("silence.plist"), silence);
  }
  EXPECT_TRUE(home.readDict("PunctuationMapping.plist").empty());
  auto next = fresh();
  next->loadConfig();

  // A change reaches the file (a new one, put in place whole).
  next->setFontSize(next->fontSize() + 2);
  next->saveConfig();
  EXPECT_NE(inode("config.plist"), config);
  // Files are compared one by one: the new font size replaces config.plist and leaves the
  // unchanged silence list alone.
  EXPECT_EQ(inode("silence.plist"), silence);
  auto third = fresh();
  third->loadConfig();
  EXPECT_EQ(third->fontSize(), next->fontSize());
}

TEST_F(BaseConfigManagerTest, ReadsBinaryPropertyLists) {
  plist_t root = plist_new_dict();
  // The dictionary takes ownership of the nodes set into it, so the single plist_free() of the
  // root releases them all.
  plist_dict_set_item(root, "FontSize", plist_new_uint(20));
  plist_dict_set_item(root, "InputPlanName", plist_new_string("小鹤双拼"));
  plist_dict_set_item(root, "StartingMode", plist_new_uint(1));
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  // Binary data may contain zero bytes, so the length is passed along and the buffer is not
  // treated as a C string.
  testing::writeFile(home.dataFile("config.plist"), std::string_view(bytes, length));
  plist_to_bin_free(bytes);
  plist_free(root);

  auto config = fresh();
  config->loadConfig();
  EXPECT_EQ(config->fontSize(), 20);
  EXPECT_EQ(config->inputPlanName(), "小鹤双拼");
  // The stored mode is 1, so the load has no reason to save and the file keeps its binary form.
  EXPECT_EQ(config->saves, 0);
}

TEST_F(BaseConfigManagerTest, SingleListOperationsWriteOnlyTheirFile) {
  auto config = fresh();
  config->setSilenceDict({{"a", "A"}, {"b", "B"}});
  config->removeSilenceApp("a");
  config->removeSilenceApp("not listed");
  EXPECT_EQ(config->saves, 2);
  EXPECT_EQ(home.readDict("silence.plist"), (PlistDict{{"b", PlistValue("B")}}));
  config->resetPunctuationMapping();
  EXPECT_EQ(config->saves, 3);
  EXPECT_EQ(config->puncMapDict().size(), 33u);
  // The reset writes all 33 pairs out, unlike a first start, which leaves an empty dictionary in
  // this file.
  EXPECT_EQ(home.readDict("PunctuationMapping.plist").size(), 33u);
  // config.plist is absent because none of these calls wrote the settings.
  EXPECT_THAT(home.dataFolderEntries(), ElementsAre("PunctuationMapping.plist", "silence.plist"));
}

TEST_F(BaseConfigManagerTest, SavesLeaveNoTemporaryFilesAndFailQuietly) {
  auto config = fresh();
  config->saveConfig();
  config->saveConfig();
  // The listing includes names that begin with a dot, so a temporary file left by either save
  // would show up here.
  EXPECT_THAT(home.dataFolderEntries(),
              ElementsAre("PunctuationMapping.plist", "config.plist", "silence.plist"));

  std::filesystem::remove_all(home.paths.dataFolder());
  config->saveConfig();  // the data folder is never created here
  // The counter goes up for the failed save as well: it counts attempts, not files written.
  EXPECT_EQ(config->saves, 3);
  EXPECT_FALSE(std::filesystem::exists(home.paths.dataFolder()));
}

// Needs no scratch home, since the base class is used directly. The exception is caught by hand to
// compare its text; one of another type would escape and fail the test.
TEST(BaseConfigManagerHooksTest, TheBaseHasNoDataFolder) {
  BaseConfigManager config;
  try {
    config.dataFilePath("config.plist");
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "subclass must implement!");
  }
}

}  // namespace
}  // namespace zanvo
