#include "config/shortcut_store.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config_test_support.h"

namespace zanvo {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using Call = FakeHotKeyRegistrar::Call;

const ShortcutName& named(const std::string& name) {
  for (const auto& n : applicationShortcutNames()) {
    if (n.name == name) return n;
  }
  throw std::out_of_range(name);
}

std::string key(const std::string& name) { return std::string(ShortcutStore::kStoragePrefix) + name; }

class ShortcutStoreTest : public ::testing::Test {
 protected:
  ShortcutStoreTest() {
    store.addChangeObserver([this](const ShortcutName& n) { changed.push_back(n.name); });
  }
  StringMap storage() const { return config.keyboardShortcutStorage(); }

  testing::ScratchHome home;
  testing::CountingConfig config{home.paths};
  FakeHotKeyRegistrar registrar;
  ShortcutStore store{config, registrar};
  std::vector<std::string> changed;
};

TEST_F(ShortcutStoreTest, TheFourteenNames) {
  std::vector<std::string> names;
  for (const auto& n : applicationShortcutNames()) names.push_back(n.name);
  EXPECT_THAT(names, ElementsAre("customCodeTable", "s2t", "voiceOverBuffer", "openSettings", "switchPuncMap",
                                 "switchAssistCodeTable", "reloadSpScheme", "reloadCodetable", "reloadAssist",
                                 "setInputModeQuanpin", "setInputModeShuangpin", "setInputModeMabiao",
                                 "setInputModeExpert", "deleteHighlightedCandidate"));
}

TEST_F(ShortcutStoreTest, DefaultsAreInstalledOnFirstUse) {
  EXPECT_EQ(store.allShortcutNames().size(), 14u);
  EXPECT_EQ(storage(), (StringMap{
                           {key("customCodeTable"), R"({"carbonKeyCode":24,"carbonModifiers":768})"},
                           {key("s2t"), R"({"carbonKeyCode":3,"carbonModifiers":4864})"},
                           {key("voiceOverBuffer"), R"({"carbonKeyCode":11,"carbonModifiers":768})"},
                       }));
  EXPECT_EQ(config.saves, 3);
  EXPECT_EQ(home.readDict("config.plist")["KeyboardShortcutStorage"].dict()->size(), 3u);
  EXPECT_EQ(registrar.registered.size(), 3u);
  store.allShortcutNames();
  EXPECT_EQ(config.saves, 3) << "once per process";
}

TEST_F(ShortcutStoreTest, FirstUseOfOneNameInstallsOnlyItsDefault) {
  EXPECT_EQ(store.shortcut(named("s2t")), (Shortcut{3, 4864}));
  EXPECT_EQ(storage().size(), 1u);
  EXPECT_FALSE(store.shortcut(named("openSettings")).has_value());
  EXPECT_FALSE(store.hasShortcut(named("openSettings")));
}

TEST_F(ShortcutStoreTest, ARemovedDefaultStaysRemoved) {
  store.allShortcutNames();
  store.removeShortcut(named("s2t"));
  EXPECT_EQ(storage().at(key("s2t")), "");
  EXPECT_FALSE(store.shortcut(named("s2t")).has_value());
  EXPECT_TRUE(store.hasShortcut(named("s2t")));
  EXPECT_EQ(registrar.registered.count(Shortcut{3, 4864}), 0u);
  EXPECT_THAT(changed, ElementsAre("customCodeTable", "s2t", "voiceOverBuffer", "s2t"));

  // A later process meets the name again.
  config.saveConfig();
  testing::CountingConfig later(home.paths);
  later.loadConfig();
  const int savesAfterLoad = later.saves;
  ShortcutStore laterStore(later, registrar);
  laterStore.allShortcutNames();
  EXPECT_EQ(later.saves, savesAfterLoad) << "nothing installed";
  EXPECT_FALSE(laterStore.shortcut(named("s2t")).has_value());
}

TEST_F(ShortcutStoreTest, ResetAllFourteen) {
  store.allShortcutNames();
  store.setShortcut({31, 256}, named("openSettings"));
  store.setShortcut({1, 4096}, named("s2t"));
  store.removeShortcut(named("voiceOverBuffer"));
  config.setKeyboardShortcutStorage([&] {
    StringMap s = storage();
    s[key("switchPuncMap")] = "not json";
    return s;
  }());
  int savesBefore = config.saves;
  store.resetShortcuts(store.allShortcutNames());
  EXPECT_EQ(storage(), (StringMap{
                           {key("customCodeTable"), R"({"carbonKeyCode":24,"carbonModifiers":768})"},
                           {key("s2t"), R"({"carbonKeyCode":3,"carbonModifiers":4864})"},
                           {key("voiceOverBuffer"), R"({"carbonKeyCode":11,"carbonModifiers":768})"},
                           {key("openSettings"), ""},
                           {key("switchPuncMap"), "not json"},
                       }));
  EXPECT_EQ(config.saves, savesBefore + 4) << "three defaults and one removal";
  EXPECT_EQ(registrar.registered.count(Shortcut{31, 256}), 0u);
  EXPECT_EQ(registrar.registered.count(Shortcut{1, 4096}), 0u);
}

TEST_F(ShortcutStoreTest, SettingTheSameShortcutAgainRegistersAndSavesAgain) {
  store.allShortcutNames();
  registrar.calls.clear();
  changed.clear();
  int savesBefore = config.saves;
  store.setShortcut({3, 4864}, named("s2t"));
  EXPECT_THAT(registrar.calls, ElementsAre(Call{false, {3, 4864}}, Call{true, {3, 4864}}));
  EXPECT_EQ(config.saves, savesBefore + 1);
  EXPECT_THAT(changed, ElementsAre("s2t"));
}

TEST_F(ShortcutStoreTest, RemovingNothingDoesNothing) {
  store.allShortcutNames();
  int savesBefore = config.saves;
  changed.clear();
  store.removeShortcut(named("openSettings"));
  store.removeShortcut(named("s2t"));
  store.removeShortcut(named("s2t"));  // now ""
  EXPECT_EQ(config.saves, savesBefore + 1);
  EXPECT_THAT(changed, ElementsAre("s2t"));
  EXPECT_FALSE(store.hasShortcut(named("openSettings")));
}

TEST_F(ShortcutStoreTest, Decoding) {
  struct Case {
    const char* text;
    std::optional<Shortcut> want;
  };
  const Case cases[] = {
      {R"({"carbonKeyCode":3,"carbonModifiers":4864})", Shortcut{3, 4864}},
      {R"({ "carbonModifiers" : 256, "carbonKeyCode" : 0, "extra": true })", Shortcut{0, 256}},
      {R"({"carbonKeyCode":3})", std::nullopt},
      {R"({"carbonKeyCode":"3","carbonModifiers":4864})", std::nullopt},
      {R"({"carbonKeyCode":3.5,"carbonModifiers":4864})", std::nullopt},
      {R"({"carbonKeyCode":99999999999,"carbonModifiers":0})", std::nullopt},
      {R"([3,4864])", std::nullopt},
      {"", std::nullopt},
      {"{", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortcutStore::decode(c.text), c.want) << c.text;
  EXPECT_EQ(ShortcutStore::decode(ShortcutStore::encode({-1, 6912})), (Shortcut{-1, 6912}));
}

TEST_F(ShortcutStoreTest, PressedHotKeysRunTheHandlersOfEveryMatchingName) {
  store.allShortcutNames();
  std::vector<std::string> ran;
  store.addKeyDownHandler(named("s2t"), [&] { ran.push_back("s2t down"); });
  store.addKeyDownHandler(named("s2t"), [&] { ran.push_back("s2t down 2"); });
  store.addKeyUpHandler(named("s2t"), [&] { ran.push_back("s2t up"); });
  store.addKeyDownHandler(named("openSettings"), [&] { ran.push_back("settings"); });
  store.setShortcut({3, 4864}, named("openSettings"));  // shares the key of s2t

  ASSERT_TRUE(registrar.press({3, 4864}));
  EXPECT_THAT(ran, ElementsAre("s2t down", "s2t down 2", "settings", "s2t up"));

  ran.clear();
  store.setRecording(true);
  registrar.press({3, 4864});
  EXPECT_TRUE(ran.empty());
  store.setRecording(false);

  store.removeAllHandlers();
  EXPECT_TRUE(registrar.registered.empty());
  store.addKeyDownHandler(named("customCodeTable"), [&] { ran.push_back("custom"); });
  ASSERT_TRUE(registrar.press({24, 768})) << "a handler added later registers its key again";
  EXPECT_THAT(ran, ElementsAre("custom"));
}

}  // namespace
}  // namespace zanvo
