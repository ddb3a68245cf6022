// The key click for real: "ClickSound.m4a" (the built "click" sound, as WAV
// and as AAC) goes through KeySoundFeedbackGenerator and libcanberra into the
// private PulseAudio server that platform/desk/testing/with-pulseaudio
// starts, and parec records the null sink's monitor. The recording must hold
// the click at the file's peak; a named sound played at half volume must
// come out half as loud.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ZanvoMac3/indicators/key_sound_feedback.h"
#include "config/base_config_manager.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/test_env.h"
#include "engine/utils/resource_locator.h"
#include "platform/desk/sound_player.h"

extern char** environ;

namespace zanvo::indicators {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRate = 44100;
// Well above silence (0) and rounding noise.
constexpr int kHeard = 3000;

// Settings whose data folder is a scratch folder, with the click on.
class FolderConfig : public BaseConfigManager {
 public:
  explicit FolderConfig(fs::path folder) : folder_(std::move(folder)) { setClickSound(true); }
  std::string dataFilePath(const std::string& name) const override { return (folder_ / name).string(); }

 private:
  fs::path folder_;
};

// parec on the sink's monitor, raw 16-bit mono samples into a file.
class Recorder {
 public:
  Recorder(const std::string& sink, const fs::path& file) : file_(file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string device = "--device=" + sink + ".monitor";
    // setpriv: parec ends with the test, however the test ends.
    std::vector<std::string> args = {"setpriv", "--pdeathsig", "KILL", "--", "parec", device, "--format=s16le",
                                     "--rate=44100", "--channels=1", "--raw", "--latency-msec=20"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "setpriv", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Recorder() { stop(); }

  bool started() const { return pid_ > 0; }
  uintmax_t bytes() const {
    std::error_code error;
    const uintmax_t size = fs::file_size(file_, error);
    return error ? 0 : size;
  }
  // Waits (at most `limit`) until the file holds more than `size` bytes.
  bool waitBeyond(uintmax_t size, std::chrono::seconds limit) const {
    return waitUntil([&] { return bytes() > size; }, limit);
  }
  // Waits (at most `limit`) until `done` holds.
  template <typename Done>
  bool waitUntil(Done done, std::chrono::seconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  int peak() const {
    std::ifstream in(file_, std::ios::binary);
    int peak = 0;
    int16_t sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) peak = std::max(peak, std::abs(int{sample}));
    return peak;
  }

 private:
  fs::path file_;
  pid_t pid_ = -1;
};

// Plays one sound through `play` while parec records the sink; the peak of
// the recording, once the sound is in it or two seconds of sound (the
// server's clock, not ours) have passed without it.
int recordedPeak(const fs::path& folder, const std::function<void(desk::SoundPlayer&)>& play, int loud) {
  const char* sink = std::getenv("ZANVO_TEST_SINK");
  EXPECT_NE(sink, nullptr) << "run under platform/desk/testing/with-pulseaudio";
  if (!sink) return -1;
  std::promise<bool> played;
  desk::CanberraSoundPlayer::Options options;
  options.finished = [&played](const desk::Sound&, bool ok) { played.set_value(ok); };
  desk::CanberraSoundPlayer player(options);

  Recorder recorder(sink, folder / "recording.raw");
  EXPECT_TRUE(recorder.started());
  // The monitor delivers silence as soon as parec listens.
  EXPECT_TRUE(recorder.waitBeyond(0, 20s)) << "parec records nothing";

  play(player);
  std::future<bool> done = played.get_future();
  if (done.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "the player never finished";
    return -1;
  }
  EXPECT_TRUE(done.get());
  const uintmax_t until = recorder.bytes() + 2 * kRate * 2;
  recorder.waitUntil([&] { return recorder.peak() > loud || recorder.bytes() > until; }, 30s);
  recorder.stop();
  return recorder.peak();
}

// The key click of the ClickSound.m4a in `folder`, as the key road plays it,
// recorded (recordedPeak).
int recordedKeyClick(const fs::path& folder, int loud) {
  FolderConfig config(folder);
  return recordedPeak(
      folder,
      [&config](desk::SoundPlayer& player) {
        KeySoundFeedbackGenerator click(config, player);
        ASSERT_TRUE(click.sound());
        click.play();
      },
      loud);
}

// The built sounds peak at 0.6 of full scale.
constexpr int kBuiltPeak = 19660;

TEST(ClickIntoPulseAudioTest, TheRecordedSinkHoldsTheClick) {
  zanvo::testing::ScratchDir dir;
  fs::copy_file(fs::path(ZANVO_BUILD_DIR) / "resources" / "click.wav", dir.path() / "ClickSound.m4a");
  const int peak = recordedKeyClick(dir.path(), kBuiltPeak - 100);
  // Silence is 0.
  EXPECT_GT(peak, kHeard);
}

// The peak of a sound file as Debian's ffmpeg decodes it (mono, 16 bits).
int decodedPeak(const fs::path& file) {
  const std::string command = "ffmpeg -nostdin -v error -i '" + file.string() + "' -f s16le -ac 1 -";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  int peak = 0;
  int16_t sample = 0;
  while (std::fread(&sample, sizeof sample, 1, pipe) == 1) peak = std::max(peak, std::abs(int{sample}));
  return ::pclose(pipe) == 0 ? peak : -1;
}

TEST(ClickIntoPulseAudioTest, AnAacClickIsHeardAtTheFilesPeak) {
  zanvo::testing::ScratchDir dir;
  fs::copy_file(fs::path(ZANVO_BUILD_DIR) / "test-data" / "click.m4a", dir.path() / "ClickSound.m4a");
  const int filePeak = decodedPeak(dir.path() / "ClickSound.m4a");
  ASSERT_GT(filePeak, kHeard) << "ffmpeg cannot decode the test's click";
  const int peak = recordedKeyClick(dir.path(), filePeak - filePeak / 50);
  EXPECT_NEAR(peak, filePeak, filePeak / 50);
}

TEST(ClickIntoPulseAudioTest, ANamedSoundAtHalfVolumeIsHalfAsLoud) {
  zanvo::testing::ScratchDir dir;
  zanvo::testing::ScopedEnv resources(ResourceLocator::kEnvVariable, ZANVO_BUILD_DIR "/resources");
  const int peak = recordedPeak(
      dir.path(), [](desk::SoundPlayer& player) { ASSERT_TRUE(player.playNamed("click", 0.5)); }, kBuiltPeak / 2 - 200);
  EXPECT_GT(peak, kBuiltPeak * 4 / 10);
  EXPECT_LT(peak, kBuiltPeak * 6 / 10);
}

}  // namespace
}  // namespace zanvo::indicators
