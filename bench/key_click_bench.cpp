// The key click as the key road asks for it: KeySoundFeedbackGenerator::
// play() with the click loaded, on the program's CanberraSoundPlayer. The
// call only queues the sound for the player's thread; the figure is the
// caller's time (wall clock), which must stay far below a key's budget
// (0.05 ms). Playing happens on the player's thread, with whatever sound
// server the environment names (PULSE_SERVER), or none.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "ZanvoMac3/indicators/key_sound_feedback.h"
#include "config/base_config_manager.h"
#include "engine/utils/resource_locator.h"

namespace zanvo::indicators {
namespace {

class FolderConfig : public BaseConfigManager {
 public:
  explicit FolderConfig(std::string folder) : folder_(std::move(folder)) { setClickSound(true); }
  std::string dataFilePath(const std::string& name) const override { return folder_ + "/" + name; }

 private:
  std::string folder_;
};

// `oneAtATime`: the queue is empty at each play (as when keys come slower
// than the sound server takes them: the player's thread is woken each
// time); else plays follow back to back and most find the queue full.
void keyClickPlay(benchmark::State& state, bool oneAtATime) {
  const std::optional<std::string> click = ResourceLocator::pathForResource("click", "wav");
  if (!click) {
    state.SkipWithError("no click.wav among the resources: build zanvo_sounds first");
    return;
  }
  std::string folder = (std::filesystem::temp_directory_path() / "zanvo-click.XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("no scratch folder");
    return;
  }
  std::filesystem::copy_file(*click, folder + "/ClickSound.m4a");
  {
    FolderConfig config(folder);
    desk::CanberraSoundPlayer::Options options;
    options.console = [](const std::string&) {};
    desk::CanberraSoundPlayer player(options);
    KeySoundFeedbackGenerator generator(config, player);
    for (auto _ : state) {
      generator.play();
      if (oneAtATime) {
        state.PauseTiming();
        player.drain();
        state.ResumeTiming();
      }
    }
    player.drain();
  }
  std::filesystem::remove_all(folder);
}
void BM_KeyClickPlay(benchmark::State& state) { keyClickPlay(state, false); }
void BM_KeyClickPlayOneAtATime(benchmark::State& state) { keyClickPlay(state, true); }
BENCHMARK(BM_KeyClickPlay)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KeyClickPlayOneAtATime)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);

}  // namespace
}  // namespace zanvo::indicators

BENCHMARK_MAIN();
