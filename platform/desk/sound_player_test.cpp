#include "platform/desk/sound_player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/testing/scoped_env.h"
#include "engine/utils/resource_locator.h"
#include "engine/testing/test_env.h"

namespace zanvo::desk {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using zanvo::testing::ScratchDir;
using zanvo::testing::writeFile;

// The first page of an Ogg Vorbis file, up to the identification header.
const std::string kOggVorbis = std::string("OggS\x00\x02\0\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\x01\x1e\x01vorbis", 35);

TEST(SoundFileFormatTest, TellsTheFormatsByTheirContentNotTheirName) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    SoundFileFormat format;
  };
  const Case cases[] = {
      {"ClickSound.m4a", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16), SoundFileFormat::Wave},
      {"a.wav", kOggVorbis, SoundFileFormat::OggVorbis},
      {"opus.ogg", std::string("OggS\x00\x02\0\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\x01\x13OpusHead", 36),
       SoundFileFormat::Unsupported},
      {"mp3.m4a", "ID3\x04\x00\x00\x00\x00\x00\x00", SoundFileFormat::Unsupported},
      {"aac.m4a", std::string("\x00\x00\x00\x20" "ftypM4A ", 12), SoundFileFormat::Mpeg4},
      {"ftyp-short.m4a", std::string("\x00\x00\x00\x20" "ftyp", 8), SoundFileFormat::Unsupported},
      {"riff-avi.wav", "RIFF\x24\x00\x00\x00" "AVI LIST", SoundFileFormat::Unsupported},
      {"short.wav", "RIFF", SoundFileFormat::Unsupported},
      {"empty.wav", "", SoundFileFormat::Unsupported},
  };
  for (const Case& c : cases) {
    writeFile(dir.path() / c.name, c.bytes);
    EXPECT_EQ(soundFileFormat(dir.file(c.name)), c.format) << c.name;
  }
  EXPECT_EQ(soundFileFormat(dir.file("absent.wav")), SoundFileFormat::Missing);
  EXPECT_EQ(soundFileFormat(dir.path().string()), SoundFileFormat::Missing);
  EXPECT_TRUE(isPlayable(SoundFileFormat::Wave));
  EXPECT_TRUE(isPlayable(SoundFileFormat::Mpeg4));
  EXPECT_FALSE(isPlayable(SoundFileFormat::Unsupported));
}

TEST(SoundTest, EachFreshSoundHasAnEventIdOfItsOwn) {
  const Sound a = Sound::fresh("/x/ClickSound.m4a", "click");
  const Sound b = Sound::fresh("/x/ClickSound.m4a", "click");
  EXPECT_EQ(a.path, "/x/ClickSound.m4a");
  EXPECT_THAT(a.eventId, HasSubstr("zanvo-click-"));
  EXPECT_NE(a.eventId, b.eventId);
}

TEST(NamedSoundTest, PlaysTheResourceOfTheNameAtItsVolumeAndNothingForAnUnknownName) {
  ScratchDir dir;
  zanvo::testing::ScopedEnv resources(ResourceLocator::kEnvVariable, dir.path().string());
  writeFile(dir.path() / "click.wav", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16));

  RecordingSoundPlayer player;
  EXPECT_TRUE(player.playNamed("click", 0.5));
  EXPECT_TRUE(player.playNamed("click"));
  EXPECT_FALSE(player.playNamed("glass"));
  EXPECT_FALSE(player.playNamed("../click"));
  ASSERT_EQ(player.played.size(), 2u);
  EXPECT_EQ(player.played[0].path, dir.file("click.wav"));
  EXPECT_EQ(player.played[0].volume, 0.5);
  EXPECT_EQ(player.played[1].volume, 1.0);
  // The same file under the same id: the server plays it from its cache.
  EXPECT_EQ(player.played[0].eventId, player.played[1].eventId);
  EXPECT_NE(player.played[0].eventId, Sound::fresh(dir.file("click.wav"), "click").eventId);

  // The 20 key clicks and the five sounds of the input method.
  EXPECT_EQ(soundNames().size(), 25u);
  EXPECT_THAT(soundNames(), ::testing::Contains("case-closed"));
}

// Without a sound server the sounds are reported as not played, with one
// console line for the lot.
TEST(CanberraSoundPlayerTest, WithoutASoundServerSaysSoOnceAndGoesOn) {
  ScratchDir dir;
  zanvo::testing::ScopedEnv driver("CANBERRA_DRIVER", "pulse");
  zanvo::testing::ScopedEnv server("PULSE_SERVER", ("unix:" + dir.file("no-such-socket")).c_str());
  writeFile(dir.path() / "a.wav", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16));

  std::mutex mu;
  std::condition_variable done;
  std::vector<std::string> lines;
  std::vector<bool> results;
  CanberraSoundPlayer::Options options;
  options.console = [&](const std::string& line) {
    std::lock_guard hold(mu);
    lines.push_back(line);
  };
  options.finished = [&](const Sound&, bool played) {
    std::lock_guard hold(mu);
    results.push_back(played);
    done.notify_all();
  };
  CanberraSoundPlayer player(options);
  player.play(Sound::fresh(dir.file("a.wav"), "a"));
  player.play(Sound::fresh(dir.file("a.wav"), "a"));
  player.drain();

  std::unique_lock hold(mu);
  done.wait(hold, [&] { return results.size() == 2; });
  EXPECT_THAT(results, ElementsAre(false, false));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr(dir.file("a.wav")));
}

}  // namespace
}  // namespace zanvo::desk
