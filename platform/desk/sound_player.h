// SoundPlayer: short sounds (key clicks, alerts, a preview in the settings)
// played without making the caller wait.
//
//   CanberraSoundPlayer player;                     // one per process
//   player.playNamed("click", 0.5);                 // a sound of the build
//   desk::Sound mine = desk::Sound::fresh(path, "click");
//   player.play(mine);                              // queues, returns at once
//
// Named sounds: the build synthesises soundNames() into the resource folder
// as "<name>.wav" (tools/sounds): the 20 built-in key clicks and the input
// method's own sounds. namedSound() finds one; its event id stays the same
// for the process, as those files never change under it.
//
// A Sound is a file and the event id the sound server caches it under: the
// first play of an id uploads the file, later plays of the same id are
// served from the server's cache. A replaced file must therefore be played
// under a new id (Sound::fresh after each load), or the old sound is heard.
//
// Files: WAV, Ogg Vorbis and AAC in an MPEG-4 file (".m4a"). soundFileFormat
// tells them apart by their content (never by the name: the key click file
// keeps the name "ClickSound.m4a" whatever it holds). libcanberra reads WAV
// and Ogg Vorbis itself; the player's thread decodes an AAC file once per
// event id into a WAV file of a private folder (sound_decoder.h), removed
// when the player ends.
//
// CanberraSoundPlayer plays through libcanberra (PulseAudio or ALSA) on one
// thread of its own: play() only appends to a short queue (at most
// Options::maxPending sounds wait; more are dropped, as a late click is no
// use) and wakes the thread. Without a sound server nothing is heard and one
// console line says why; the player tries again with the next sound.
// RecordingSoundPlayer keeps what it was asked, for tests.
//
// Options::finished comes once per sound. libcanberra calls back when the
// server has played a sound, but a sound that ends before
// ca_context_play_full returns (a short click on a busy machine) gets no
// call back: the call returns CA_ERROR_DESTROYED, or success with the sound
// no longer playing. The player reports those sounds as played itself.
//
// Thread-safety: CanberraSoundPlayer::play(), playNamed() and drain() may
// be called from any thread; Options::finished runs on the player's thread
// or a thread of libcanberra's.
#ifndef ZANVO_PLATFORM_DESK_SOUND_PLAYER_H_
#define ZANVO_PLATFORM_DESK_SOUND_PLAYER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"

struct ca_context;

namespace zanvo::desk {

struct Sound {
  std::string path;
  std::string eventId;
  // 1 as recorded, less is softer; 0 (or less) plays nothing.
  double volume = 1.0;

  // `path` under an event id no other Sound of any process has had:
  // "zanvo-<stem>-<process id>-<serial>".
  static Sound fresh(std::string path, const std::string& stem);

  bool operator==(const Sound&) const = default;
};

// The sounds the build makes, by resource name: the built-in key clicks
// (builtInKeySounds' resources), then "Frog", "buffer-hide", "buffer-show",
// "case-closed" and "open-ended".
const std::vector<std::string>& soundNames();
// The resource sound `name` at `volume`; none when the resource folder has
// no "<name>.wav".
std::optional<Sound> namedSound(const std::string& name, double volume = 1.0);

enum class SoundFileFormat {
  Missing,      // no file, or none that can be read
  Wave,         // "RIFF" ... "WAVE"
  OggVorbis,    // "OggS" ... "\x01vorbis" (the first packet's header)
  Mpeg4,        // an ISO media file: "ftyp" 4 bytes in (AAC as .m4a)
  Unsupported,  // anything else (MP3, Opus in Ogg ...)
};
SoundFileFormat soundFileFormat(const std::string& path);
inline bool isPlayable(SoundFileFormat format) {
  return format == SoundFileFormat::Wave || format == SoundFileFormat::OggVorbis || format == SoundFileFormat::Mpeg4;
}

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Plays `sound` once, later; never waits for audio.
  virtual void play(const Sound& sound) = 0;
  // Plays the resource sound `name` (soundNames()) at `volume`; false, and
  // silence, when the resource folder has none of that name.
  bool playNamed(const std::string& name, double volume = 1.0);
};

class CanberraSoundPlayer final : public SoundPlayer {
 public:
  struct Options {
    size_t maxPending = 8;
    // How the sound server lists us.
    std::string applicationName = "Zanvo";
    // Console lines; absent: standard error.
    std::function<void(const std::string&)> console;
    // Each sound once the server has played it (true) or could not (false).
    std::function<void(const Sound&, bool played)> finished;
  };

  CanberraSoundPlayer() : CanberraSoundPlayer(Options{}) {}
  explicit CanberraSoundPlayer(Options options);
  // Ends the thread; sounds still queued are dropped.
  ~CanberraSoundPlayer() override;
  CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
  CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

  void play(const Sound& sound) override;
  // Waits until every queued sound has been handed to the sound server.
  void drain();

 private:
  struct Server;
  void run();
  // The file libcanberra is to read for `sound`: its own, or the WAV it was
  // decoded into; none, with the reason, when it cannot be read.
  std::optional<std::string> playableFile(const Sound& sound, std::string* error);
  // Options::finished for the sound of libcanberra id `id`, unless reported.
  void report(uint32_t id, bool played);
  static void soundFinished(ca_context* context, uint32_t id, int error, void* player);

  Options options_;
  Mutex mu_;
  CondVar wake_;
  CondVar idle_;
  std::deque<Sound> queue_ GUARDED_BY(mu_);
  bool busy_ GUARDED_BY(mu_) = false;
  bool stopping_ GUARDED_BY(mu_) = false;
  // The player's thread only: decoded files by event id ("" when the file
  // could not be decoded), and their folder.
  std::map<std::string, std::string> decoded_;
  std::string decodedFolder_;
  // Sounds handed to libcanberra and not yet reported, by id.
  Mutex reportMu_;
  std::map<uint32_t, Sound> unreported_ GUARDED_BY(reportMu_);
  std::thread thread_;
};

// Keeps each sound it is asked to play (one thread only).
class RecordingSoundPlayer final : public SoundPlayer {
 public:
  void play(const Sound& sound) override { played.push_back(sound); }

  std::vector<Sound> played;
};

}  // namespace zanvo::desk

#endif  // ZANVO_PLATFORM_DESK_SOUND_PLAYER_H_
