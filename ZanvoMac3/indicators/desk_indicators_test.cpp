#include "ZanvoMac3/indicators/desk_indicators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ZanvoMac3/candidates/key_sounds.h"
#include "ZanvoMac3/candidates/text_measurer.h"
#include "ZanvoMac3/controller/controller_context.h"
#include "ZanvoMac3/core/core_test_support.h"
#include "engine/utils/resource_locator.h"
#include "platform/desk/screen_reader.h"
#include "platform/desk/screens.h"
#include "platform/imhost/input_source_monitor.h"
#include "platform/imhost/manual_main_queue.h"

namespace zanvo::indicators {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Mirrors the item's life into a string the fixture owns: the title while it exists, "(none)" once
// it is destroyed. The string must outlive the item because the destructor writes to it.
class TitleItem final : public StatusItem {
 public:
  explicit TitleItem(std::string& title, const std::string& first) : title_(title) { title_ = first; }
  ~TitleItem() override { title_ = "(none)"; }
  void setTitle(const std::string& title) override { title_ = title; }

 private:
  std::string& title_;
};

// Ignores everything it is given, so the hint can be shown in a test without opening a window.
class NoSurface final : public HintSurface {
 public:
  void setPicture(const HintPicture&, bool) override {}
  void place(const desk::UpRect&) override {}
  double alpha() const override { return 0; }
  void setAlpha(double) override {}
  void orderFront() override {}
};

// Member order matters: `indicators` is declared last and so destroyed first, while the config,
// monitor, player and title string it borrows still exist.
class DeskIndicatorsTest : public ::testing::Test {
 protected:
  DeskIndicatorsTest() {
    DeskIndicatorsServices s;
    s.config = config;
    s.context = &context;
    s.inputSources = &sources;
    s.screens = &screens;
    s.screenReader = &reader;
    s.queue = &queue;
    s.player = &player;
    s.measurer = &measurer;
    s.notifications = &center;
    s.makeStatusItem = [this](StatusBarController&, const std::string& first) {
      return std::make_unique<TitleItem>(title, first);
    };
    s.makeHintSurface = [] { return std::make_unique<NoSurface>(); };
    indicators = std::make_unique<DeskIndicators>(s);
  }

  zanvo::testing::CoreHome home;
  std::shared_ptr<ConfigManager> config = home.makeConfig();
  ControllerContext context;
  NotificationCenter center;
  InputSourceMonitor sources{center};
  desk::FixedScreens screens{{{0, 0, 1280, 1024}}, {640, 512}};
  desk::FixedScreenReader reader;
  ManualMainQueue queue;
  desk::RecordingSoundPlayer player;
  candidates::FixedTextMeasurer measurer;
  std::string title = "(none)";
  std::unique_ptr<DeskIndicators> indicators;
};

// The item can be shown and change its title while the source is not selected, so the flag is
// still false after showMode. Deselecting destroys the item, and selecting again makes a new one
// that starts with "En": the mode is kept outside the item.
TEST_F(DeskIndicatorsTest, TheHostsSelectionDrivesTheTapFlagAndTheItem) {
  indicators->showStatusItem();
  EXPECT_EQ(title, "中");
  indicators->showMode(true);
  EXPECT_EQ(title, "En");
  EXPECT_FALSE(context.state.inputSourceSelected);

  sources.setSourceSelected(DeskIndicators::kInputSourceId, true);
  EXPECT_TRUE(context.state.inputSourceSelected);
  sources.setSourceSelected(DeskIndicators::kInputSourceId, false);
  EXPECT_FALSE(context.state.inputSourceSelected);
  EXPECT_EQ(title, "(none)");
  sources.setSourceSelected(DeskIndicators::kInputSourceId, true);
  EXPECT_EQ(title, "En");

  indicators->removeStatusItem();
  EXPECT_EQ(title, "(none)");
}

// Four calls leave three records, since the unknown name adds none. Records 0 and 1 are equal
// because both ways of playing "Frog" end in playSound; record 2 is "buffer-show" and must have a
// different event id.
TEST_F(DeskIndicatorsTest, NamedSoundsPlayTheBuiltFilesUnderOneIdEach) {
  indicators->playSound("Frog");
  indicators->playSystemSound("Frog");
  indicators->playSound("buffer-show");
  indicators->playSound("no-such-sound");
  ASSERT_EQ(player.played.size(), 3u);
  EXPECT_EQ(player.played[0], player.played[1]);
  EXPECT_EQ(player.played[0].path, ResourceLocator::pathForResource("Frog", "wav"));
  EXPECT_NE(player.played[2].eventId, player.played[0].eventId);

  // The screen reader's English hint plays its sound through the same way.
  reader.setEnabled(true);
  indicators->showHint("En", nullptr);
  EXPECT_EQ(player.played.back().path, ResourceLocator::pathForResource("case-closed", "wav"));
}

TEST_F(DeskIndicatorsTest, TheClickFollowsTheSettingAndTheFile) {
  config->setClickSound(true);
  indicators->playClick();
  EXPECT_THAT(player.played, IsEmpty());
  std::filesystem::copy_file(*ResourceLocator::pathForResource("click", "wav"),
                             config->dataFilePath("ClickSound.m4a"));
  indicators->loadClickSound();
  indicators->playClick();
  ASSERT_EQ(player.played.size(), 1u);
  EXPECT_EQ(player.played[0].path, config->dataFilePath("ClickSound.m4a"));
}

// Closing the about window only hides it, so the same pointer comes back and is visible again.
TEST_F(DeskIndicatorsTest, TheAboutWindowIsMadeOnceAndTheAccessWindowAnew) {
  indicators->showAbout();
  AboutController* about = indicators->aboutWindow();
  ASSERT_NE(about, nullptr);
  about->close();
  indicators->showAbout();
  EXPECT_EQ(indicators->aboutWindow(), about);
  EXPECT_TRUE(about->isVisible());

  indicators->openAccessWindow();
  // Held by QPointer because the second open closes this window and Qt may delete it. The
  // comparison below holds either way: a deleted window reads as null, and the new one is not
  // null.
  QPointer<AccessWindow> first = indicators->accessWindow();
  ASSERT_TRUE(first);
  indicators->openAccessWindow();
  EXPECT_NE(indicators->accessWindow(), first.data());
}

// The build made every sound the programs name: the settings program's
// built-in key clicks and the input method's own; the player lists them all.
TEST(BuiltSoundsTest, EverySoundIsAWaveResource) {
  std::vector<std::string> names = {"Frog", "buffer-hide", "buffer-show", "case-closed", "open-ended"};
  for (const QString& resource : candidates::builtInKeySounds()) names.push_back(resource.toStdString());
  // Five names are listed above, so the built-in key sounds must supply the other 20. Adding a
  // sound means changing this number.
  ASSERT_EQ(names.size(), 25u);
  // Order is free but the match is exact, so a sound file that no list names fails as surely as a
  // missing one.
  EXPECT_THAT(desk::soundNames(), ::testing::UnorderedElementsAreArray(names));
  for (const std::string& name : names) {
    const std::optional<std::string> path = ResourceLocator::pathForResource(name, "wav");
    // This has to be an ASSERT, because the next check dereferences the path.
    ASSERT_TRUE(path) << name << " in " << ResourceLocator::resourceDir();
    EXPECT_EQ(desk::soundFileFormat(*path), desk::SoundFileFormat::Wave) << name;
  }
}

}  // namespace
}  // namespace zanvo::indicators
