#include "platform/desk/sound_player.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <utility>

#include <canberra.h>

#include "engine/utils/resource_locator.h"
#include "platform/desk/sound_decoder.h"

namespace zanvo::desk {

Sound Sound::fresh(std::string path, const std::string& stem) {
  static std::atomic<uint64_t> serial{0};
  return {std::move(path), "zanvo-" + stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial)};
}

const std::vector<std::string>& soundNames() {
  // Keep in step with tools/sounds/CMakeLists.txt, which makes them.
  static const std::vector<std::string> names = {
      "5706",      "5707",      "aww",   "Beep-Tone", "Beep",      "click",   "click2",
      "click3",    "coins",     "thin",  "definite1", "definite2", "glass",   "knob",
      "minecraft", "release",   "served", "short-notice", "switch", "u",
      "Frog",      "buffer-hide", "buffer-show", "case-closed", "open-ended",
  };
  return names;
}

std::optional<Sound> namedSound(const std::string& name, double volume) {
  std::optional<std::string> path = ResourceLocator::pathForResource(name, "wav");
  if (!path) return std::nullopt;
  // The built files never change while the process runs: one id each.
  return Sound{std::move(*path), "zanvo-" + name + "-" + std::to_string(::getpid()), volume};
}

bool SoundPlayer::playNamed(const std::string& name, double volume) {
  std::optional<Sound> sound = namedSound(name, volume);
  if (!sound) return false;
  play(*sound);
  return true;
}

SoundFileFormat soundFileFormat(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return SoundFileFormat::Missing;
  std::ifstream in(path, std::ios::binary);
  if (!in) return SoundFileFormat::Missing;
  char head[64] = {};
  in.read(head, sizeof head);
  const std::string_view got(head, static_cast<size_t>(in.gcount()));
  if (got.size() >= 12 && got.substr(0, 4) == "RIFF" && got.substr(8, 4) == "WAVE") return SoundFileFormat::Wave;
  // An Ogg page whose first packet is Vorbis's identification header (Ogg
  // also carries Opus and FLAC, which libcanberra cannot play).
  if (got.substr(0, 4) == "OggS" && got.find(std::string_view("\x01vorbis", 7)) != std::string_view::npos) {
    return SoundFileFormat::OggVorbis;
  }
  // The first box of an ISO media file is its "ftyp" (size first).
  if (got.size() >= 12 && got.substr(4, 4) == "ftyp") return SoundFileFormat::Mpeg4;
  return SoundFileFormat::Unsupported;
}

// The libcanberra context, made on the player's thread when a sound comes
// and made again after the server was lost.
struct CanberraSoundPlayer::Server {
  ca_context* context = nullptr;

  ~Server() { close(); }
  void close() {
    if (context) ca_context_destroy(context);
    context = nullptr;
  }
  // 0, or libcanberra's error.
  int open(const std::string& applicationName) {
    if (context) return CA_SUCCESS;
    int error = ca_context_create(&context);
    if (error == CA_SUCCESS) {
      ca_context_change_props(context, CA_PROP_APPLICATION_NAME, applicationName.c_str(), nullptr);
      error = ca_context_open(context);
    }
    if (error != CA_SUCCESS) close();
    return error;
  }
};

namespace {

// Errors after which the context is no use any more.
bool lostServer(int error) {
  return error == CA_ERROR_STATE || error == CA_ERROR_DISCONNECTED || error == CA_ERROR_NODRIVER ||
         error == CA_ERROR_SYSTEM || error == CA_ERROR_IO;
}

}  // namespace

CanberraSoundPlayer::CanberraSoundPlayer(Options options) : options_(std::move(options)) {
  thread_ = std::thread([this] { run(); });
}

CanberraSoundPlayer::~CanberraSoundPlayer() {
  {
    MutexLock hold(mu_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notifyAll();
  thread_.join();
  if (!decodedFolder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(decodedFolder_, ignored);
  }
}

std::optional<std::string> CanberraSoundPlayer::playableFile(const Sound& sound, std::string* error) {
  if (soundFileFormat(sound.path) != SoundFileFormat::Mpeg4) return sound.path;
  // Each event id is decoded once; a file that failed is not tried again
  // (and not reported again) under the same id.
  if (auto known = decoded_.find(sound.eventId); known != decoded_.end()) {
    if (known->second.empty()) return std::nullopt;
    return known->second;
  }
  std::string& wave = decoded_[sound.eventId];
  if (decodedFolder_.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    const std::filesystem::path base =
        runtime && *runtime ? std::filesystem::path(runtime) : std::filesystem::temp_directory_path(ignored);
    std::string pattern = (base / "zanvo-sounds-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      *error = "cannot make a folder for decoded sounds in " + base.string() + ": " + std::strerror(errno);
      decoded_.erase(sound.eventId);  // tried again with the next sound
      return std::nullopt;
    }
    decodedFolder_ = pattern;
  }
  const std::string file = decodedFolder_ + "/" + std::to_string(decoded_.size()) + ".wav";
  if (!decodeToWave(sound.path, file, error)) return std::nullopt;
  wave = file;
  return wave;
}

void CanberraSoundPlayer::report(uint32_t id, bool played) {
  std::optional<Sound> sound;
  {
    MutexLock hold(reportMu_);
    auto it = unreported_.find(id);
    if (it == unreported_.end()) return;
    sound = std::move(it->second);
    unreported_.erase(it);
  }
  if (options_.finished) options_.finished(*sound, played);
}

void CanberraSoundPlayer::soundFinished(ca_context*, uint32_t id, int error, void* player) {
  static_cast<CanberraSoundPlayer*>(player)->report(id, error == CA_SUCCESS);
}

void CanberraSoundPlayer::play(const Sound& sound) {
  {
    MutexLock hold(mu_);
    if (stopping_ || sound.volume <= 0 || queue_.size() >= options_.maxPending) return;
    queue_.push_back(sound);
  }
  wake_.notifyOne();
}

void CanberraSoundPlayer::drain() {
  MutexLock hold(mu_);
  while (!queue_.empty() || busy_) idle_.wait(mu_);
}

void CanberraSoundPlayer::run() {
  Server server;
  bool reported = false;
  uint32_t lastId = 0;
  auto console = [this](const std::string& line) {
    if (options_.console) {
      options_.console(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  };
  for (;;) {
    Sound sound;
    {
      MutexLock hold(mu_);
      busy_ = false;
      idle_.notifyAll();
      while (!stopping_ && queue_.empty()) wake_.wait(mu_);
      if (stopping_) return;
      sound = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
    }

    std::string problem;
    const std::optional<std::string> file = playableFile(sound, &problem);
    if (!file) {
      if (!problem.empty()) console("no sound: " + problem);
      if (options_.finished) options_.finished(sound, false);
      continue;
    }
    int error = server.open(options_.applicationName);
    if (error == CA_SUCCESS) {
      ca_proplist* props = nullptr;
      ca_proplist_create(&props);
      ca_proplist_sets(props, CA_PROP_EVENT_ID, sound.eventId.c_str());
      ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, file->c_str());
      ca_proplist_sets(props, CA_PROP_MEDIA_ROLE, "event");
      // libcanberra takes the volume in dB (0 as recorded).
      const double volume = std::clamp(sound.volume, 0.0, 1.0);
      if (volume < 1.0) {
        char decibels[32];
        std::snprintf(decibels, sizeof decibels, "%.2f", 20.0 * std::log10(volume));
        ca_proplist_sets(props, CA_PROP_CANBERRA_VOLUME, decibels);
      }
      // Kept by the server under the event id until it needs the room.
      ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile");
      const uint32_t id = ++lastId;
      {
        MutexLock hold(reportMu_);
        unreported_.emplace(id, sound);
      }
      error = ca_context_play_full(server.context, id, props, &CanberraSoundPlayer::soundFinished, this);
      ca_proplist_destroy(props);
      int playing = 1;
      if (error == CA_ERROR_DESTROYED) {
        // The sound ended before the call returned (see the header).
        report(id, true);
        error = CA_SUCCESS;
      } else if (error == CA_SUCCESS) {
        // Ended as well, with no call back to come; or the call back is
        // on its way, and whichever comes first reports.
        if (ca_context_playing(server.context, id, &playing) == CA_SUCCESS && !playing) report(id, true);
      } else {
        MutexLock hold(reportMu_);
        unreported_.erase(id);
      }
      if (lostServer(error)) server.close();
    }
    if (error == CA_SUCCESS) {
      reported = false;
      continue;
    }
    if (!reported) {
      console("no sound for " + sound.path + ": " + ca_strerror(error));
      reported = true;
    }
    if (options_.finished) options_.finished(sound, false);
  }
}

}  // namespace zanvo::desk
