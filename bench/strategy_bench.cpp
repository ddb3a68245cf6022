// The full candidate query (Base::getCandidates) of the full-pinyin strategy
// on the shipped data, typed key by key: every prefix of a 40-letter buffer
// in turn, as a user types it. Reports the mean and the slowest key.
//   cold: the word lookup's cache is emptied before each typing run
//   warm: the same text typed again with the cache kept
// Counters: mean_key_ms and max_key_ms (wall time per key), cpu_key_ms (the
// CPU time of all threads per key).
// Skipped when the build has not made the shipped data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "engine/extension/spell_checker.h"
#include "engine/inputstrategy/quanpin.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/shipped_engine.h"

namespace zanvo {
namespace {

// Forty letters each.
const std::vector<std::string> kTexts = {
    "woaibeijingtiananmentiananmenshangtaiyan",
    "jintiantianqihenhaowomenyiqiquzhongshanl",
    "zhegewentixuyaozixiyanjiuyixiaranhouzaij",
    "ruguonimingtianyoukongdehuaqingdaoshifan",
};

double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void typeByKey(benchmark::State& state, bool cold) {
  if (!testing::ShippedEngine::available()) {
    state.SkipWithError("shipped data not built");
    return;
  }
  auto config = std::make_shared<testing::FakeConfig>();
  testing::ShippedEngine engine(config);
  Quanpin quanpin(config, KeyboardLayout::Qwerty, engine.lookups());
  // The host warms the engine with one query at start-up (threads, pages of
  // the mapped files, SQLite statements).
  quanpin.getCandidates("qidong", false);
  quanpin.candidateCacheClear();
  std::vector<double> keyMs;
  double cpuMs = 0;
  size_t text = 0;
  for (auto _ : state) {
    const std::string& buffer = kTexts[text++ % kTexts.size()];
    if (cold) {
      state.PauseTiming();
      engine.database().cleanCache();
      state.ResumeTiming();
    }
    const double cpuStart = processCpuMs();
    for (size_t i = 1; i <= buffer.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(quanpin.getCandidates(buffer.substr(0, i), false));
      keyMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    cpuMs += processCpuMs() - cpuStart;
    quanpin.candidateCacheClear();
  }
  double sum = 0;
  for (double ms : keyMs) sum += ms;
  state.counters["mean_key_ms"] = keyMs.empty() ? 0 : sum / static_cast<double>(keyMs.size());
  state.counters["max_key_ms"] = keyMs.empty() ? 0 : *std::max_element(keyMs.begin(), keyMs.end());
  // The CPU time of every thread per key: what a key costs on an idle machine.
  state.counters["cpu_key_ms"] = keyMs.empty() ? 0 : cpuMs / static_cast<double>(keyMs.size());
  state.counters["keys"] = static_cast<double>(keyMs.size());
}

void BM_QuanpinTypingCold(benchmark::State& state) { typeByKey(state, true); }
void BM_QuanpinTypingWarm(benchmark::State& state) { typeByKey(state, false); }
BENCHMARK(BM_QuanpinTypingCold)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_QuanpinTypingWarm)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
}  // namespace zanvo

BENCHMARK_MAIN();
