#include "ZanvoMac3/indicators/key_sound_feedback.h"

#include <cstdio>
#include <utility>

namespace zanvo::indicators {

KeySoundFeedbackGenerator::KeySoundFeedbackGenerator(const BaseConfigManager& config, desk::SoundPlayer& player,
                                                     std::function<void(const std::string&)> console)
    : config_(config), player_(player), console_(std::move(console)) {
  loadSound();
}

void KeySoundFeedbackGenerator::loadSound() {
  if (!config_.clickSound()) return;
  sound_.reset();
  const std::string path = config_.dataFilePath(kFileName);
  switch (desk::soundFileFormat(path)) {
    case desk::SoundFileFormat::Missing:
      return;
    case desk::SoundFileFormat::Unsupported: {
      const std::string line = path + ": not a WAV, Ogg Vorbis or AAC (.m4a) sound; keys make no click";
      if (console_) {
        console_(line);
      } else {
        std::fprintf(stderr, "%s\n", line.c_str());
      }
      return;
    }
    case desk::SoundFileFormat::Wave:
    case desk::SoundFileFormat::OggVorbis:
    case desk::SoundFileFormat::Mpeg4:
      sound_ = desk::Sound::fresh(path, "click");
      return;
  }
}

void KeySoundFeedbackGenerator::play() {
  if (!config_.clickSound() || !sound_) return;
  player_.play(*sound_);
}

}  // namespace zanvo::indicators
