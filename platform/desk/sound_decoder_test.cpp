#include "platform/desk/sound_decoder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/testing/test_env.h"
#include "platform/desk/sound_player.h"

namespace zanvo::desk {
namespace {

using zanvo::testing::ScratchDir;

struct Wave {
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::vector<int16_t> samples;
  int peak() const {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
    return peak;
  }
};

uint32_t little(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The 44-byte header this project's files have: "fmt " then "data".
Wave readWave(const std::string& bytes) {
  Wave wave;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
      bytes.compare(36, 4, "data") != 0) {
    return wave;
  }
  wave.channels = static_cast<int>(little(bytes, 22, 2));
  wave.rate = static_cast<int>(little(bytes, 24, 4));
  wave.bits = static_cast<int>(little(bytes, 34, 2));
  const size_t count = std::min<size_t>(little(bytes, 40, 4), bytes.size() - 44) / 2;
  for (size_t i = 0; i < count; ++i) wave.samples.push_back(static_cast<int16_t>(little(bytes, 44 + 2 * i, 2)));
  return wave;
}

const std::string kAacClick = ZANVO_BUILD_DIR "/test-data/click.m4a";
const std::string kWaveClick = ZANVO_BUILD_DIR "/resources/click.wav";

// FFmpeg's libraries load with the first decode, not with the program. Each
// case runs in a process of its own under ctest; in a run of the whole
// program this one comes before any other decode.
TEST(SoundDecoderTest, FFmpegIsOpenedByTheFirstDecodeNotAtStart) {
  EXPECT_EQ(::dlopen(ZANVO_LIBAVFORMAT, RTLD_NOW | RTLD_NOLOAD), nullptr);
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(decodeToWave(kAacClick, dir.file("click.wav"), &error)) << error;
  void* opened = ::dlopen(ZANVO_LIBAVFORMAT, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(opened, nullptr);
  if (opened) ::dlclose(opened);  // drops the reference this check took
}

TEST(SoundDecoderTest, AnAacClickBecomesTheWaveItWasEncodedFrom) {
  ASSERT_EQ(soundFileFormat(kAacClick), SoundFileFormat::Mpeg4);
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(decodeToWave(kAacClick, dir.file("click.wav"), &error)) << error;
  EXPECT_EQ(soundFileFormat(dir.file("click.wav")), SoundFileFormat::Wave);
  const Wave decoded = readWave(zanvo::testing::readFile(dir.path() / "click.wav"));
  const Wave original = readWave(zanvo::testing::readFile(kWaveClick));
  ASSERT_EQ(original.bits, 16);
  EXPECT_EQ(decoded.bits, 16);
  EXPECT_EQ(decoded.channels, original.channels);
  EXPECT_EQ(decoded.rate, original.rate);
  // AAC works in frames of 1024 samples: at most one frame more or less.
  EXPECT_NEAR(static_cast<double>(decoded.samples.size()), static_cast<double>(original.samples.size()), 1024);
  // Lossy (a 15 ms click loses most, ffmpeg's own decoding peaks at 18225
  // of 19660), but as loud: the peak within 10 %.
  EXPECT_NEAR(decoded.peak(), original.peak(), original.peak() / 10);
}

TEST(SoundDecoderTest, KeepsAtMostTheSecondsAsked) {
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(decodeToWave(kAacClick, dir.file("short.wav"), &error, 0.01)) << error;
  const Wave wave = readWave(zanvo::testing::readFile(dir.path() / "short.wav"));
  EXPECT_EQ(wave.samples.size(), static_cast<size_t>(wave.rate / 100 * wave.channels));
}

TEST(SoundDecoderTest, WhatCannotBeDecodedLeavesNoFileAndSaysWhy) {
  ScratchDir dir;
  std::string m4aHeaderOnly("\0\0\0\x20" "ftypM4A ", 12);
  m4aHeaderOnly.append(200, '\x5a');
  zanvo::testing::writeFile(dir.path() / "broken.m4a", m4aHeaderOnly);
  zanvo::testing::writeFile(dir.path() / "empty.m4a", "");
  for (const char* name : {"broken.m4a", "empty.m4a", "absent.m4a"}) {
    std::string error;
    EXPECT_FALSE(decodeToWave(dir.file(name), dir.file("out.wav"), &error)) << name;
    EXPECT_NE(error.find(dir.file(name)), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav"))) << name;
  }
}

}  // namespace
}  // namespace zanvo::desk
