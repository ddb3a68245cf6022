#include "ZanvoMac3/indicators/key_sound_feedback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/base_config_manager.h"
#include "engine/testing/test_env.h"

namespace zanvo::indicators {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using zanvo::testing::ScratchDir;
using zanvo::testing::writeFile;

const std::string kWave("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
const std::string kMp3 = "ID3\x04\x00\x00\x00\x00\x00\x00 an MP3";

class FolderConfig : public BaseConfigManager {
 public:
  explicit FolderConfig(fs::path folder) : folder_(std::move(folder)) {}
  std::string dataFilePath(const std::string& name) const override { return (folder_ / name).string(); }

 private:
  fs::path folder_;
};

class KeySoundTest : public ::testing::Test {
 protected:
  KeySoundTest() { config.setClickSound(true); }

  KeySoundFeedbackGenerator make() {
    return KeySoundFeedbackGenerator(config, player, [this](const std::string& line) { console.push_back(line); });
  }
  void writeClick(const std::string& bytes) { writeFile(dir.path() / "ClickSound.m4a", bytes); }

  ScratchDir dir;
  FolderConfig config{dir.path()};
  desk::RecordingSoundPlayer player;
  std::vector<std::string> console;
};

TEST_F(KeySoundTest, WithoutTheFileKeysAreSilentAndNothingIsSaid) {
  KeySoundFeedbackGenerator click = make();
  click.play();
  click.loadSound();
  click.play();
  EXPECT_THAT(player.played, IsEmpty());
  EXPECT_THAT(console, IsEmpty());
}

TEST_F(KeySoundTest, AReplacedFilePlaysOnlyAfterTheNextLoad) {
  writeClick(kWave);
  KeySoundFeedbackGenerator click = make();
  click.play();
  ASSERT_EQ(player.played.size(), 1u);
  const desk::Sound first = player.played[0];
  EXPECT_EQ(first.path, (dir.path() / "ClickSound.m4a").string());

  // The settings program writes another sound: the server's cached one
  // still plays, under the old id.
  writeClick(kWave + "another");
  click.play();
  EXPECT_EQ(player.played.back(), first);

  click.loadSound();
  click.play();
  EXPECT_EQ(player.played.back().path, first.path);
  EXPECT_NE(player.played.back().eventId, first.eventId);
}

TEST_F(KeySoundTest, WithClickSoundOffNothingIsSubmittedAndTheLoadedSoundStays) {
  writeClick(kWave);
  KeySoundFeedbackGenerator click = make();
  const desk::Sound loaded = *click.sound();
  config.setClickSound(false);
  click.play();
  EXPECT_THAT(player.played, IsEmpty());

  // A load while off changes nothing, even with the file gone.
  fs::remove(dir.path() / "ClickSound.m4a");
  click.loadSound();
  EXPECT_EQ(click.sound(), loaded);
  config.setClickSound(true);
  click.play();
  EXPECT_THAT(player.played, ElementsAre(loaded));
}

TEST_F(KeySoundTest, AnMp3UnderTheClickNameIsRefusedWithItsName) {
  writeClick(kMp3);
  KeySoundFeedbackGenerator click = make();
  click.play();
  EXPECT_THAT(player.played, IsEmpty());
  ASSERT_EQ(console.size(), 1u);
  EXPECT_THAT(console[0], HasSubstr((dir.path() / "ClickSound.m4a").string()));
  EXPECT_THAT(console[0], HasSubstr("not a WAV, Ogg Vorbis or AAC"));

  // An Ogg Vorbis file in its place plays after the reload.
  writeClick(std::string("OggS\x00\x02\0\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\x01\x1e\x01vorbis", 35));
  click.loadSound();
  click.play();
  EXPECT_EQ(player.played.size(), 1u);

  // So does AAC in an MPEG-4 file, the player decodes it.
  writeClick(std::string("\0\0\0\x20" "ftypM4A ", 12) + std::string(32, '\0'));
  click.loadSound();
  click.play();
  EXPECT_EQ(player.played.size(), 2u);
  EXPECT_EQ(console.size(), 1u);
}

}  // namespace
}  // namespace zanvo::indicators
