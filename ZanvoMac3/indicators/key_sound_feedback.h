// KeySoundFeedbackGenerator: the key click. While the clickSound setting is
// on, every key the input method handles and every switch of the English
// mode plays "ClickSound.m4a" of the data folder, the file the settings
// program copies there from the user's choice of sound.
//
// loadSound() reads the file's kind again (at construction, after a wake and
// when the settings program asks for a reload): a missing file means silence,
// without a word; a file that is not WAV, Ogg Vorbis or AAC in an MPEG-4 file
// (the name is kept, the content counts) means silence and a console line
// naming it. Each load
// gives the sound a new event id, so that the sound server never plays a
// replaced file from its cache. While clickSound is off, loadSound keeps what
// was loaded and play() asks nothing of the player.
//
// play() only hands the sound to the player's queue (SoundPlayer).
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3_INDICATORS_KEY_SOUND_FEEDBACK_H_
#define ZANVO_ZANVOMAC3_INDICATORS_KEY_SOUND_FEEDBACK_H_

#include <functional>
#include <optional>
#include <string>

#include "config/base_config_manager.h"
#include "platform/desk/sound_player.h"

namespace zanvo::indicators {

class KeySoundFeedbackGenerator {
 public:
  static constexpr const char* kFileName = "ClickSound.m4a";

  // `config` and `player` must outlive the generator; `console` absent:
  // standard error.
  KeySoundFeedbackGenerator(const BaseConfigManager& config, desk::SoundPlayer& player,
                            std::function<void(const std::string&)> console = {});

  void loadSound();
  void play();

  // The sound loaded; none: silence.
  const std::optional<desk::Sound>& sound() const { return sound_; }

 private:
  const BaseConfigManager& config_;
  desk::SoundPlayer& player_;
  std::function<void(const std::string&)> console_;
  std::optional<desk::Sound> sound_;
};

}  // namespace zanvo::indicators

#endif  // ZANVO_ZANVOMAC3_INDICATORS_KEY_SOUND_FEEDBACK_H_
