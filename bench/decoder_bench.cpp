// The decoder over the shipped data, as the input method drives it: a buffer
// of up to 40 letters typed key by key, each prefix decoded once for the
// sentence (solve, 1 path) and once for the single words (candidates1Gram).
//
// Counters: key_ms_avg is the mean time of one key, key_ms_max the slowest
// key seen over all iterations (after one warm-up pass), both in the thread's
// CPU time, so that a preemption on a busy machine is not counted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/clocks.h"
#include "engine/utils/engine_data.h"
#include "engine/utils/resource_locator.h"
#include "engine/zanvo_engine.h"

namespace zanvo {
namespace {

constexpr size_t kBufferLetters = 40;
constexpr int32_t kWordLimit = 99;

const char* const kBuffers[] = {
    "woaibeijingtiananmentiananmenshangtaiyangsheng",
    "zhonghuarenmingongheguowansuishijierenminwansui",
    "jintiantianqihenhaowomenyiqiququgongyuanwanba",
    "womendouyouyigemeilidemengxiangyaonulishixian",
};

std::shared_ptr<ZanvoEngine> shippedDecoder() {
  static std::shared_ptr<ZanvoEngine> decoder = [] {
    auto vocab = ResourceLocator::pathForResource("zvo.vocab", "bin");
    auto binLM = ResourceLocator::pathForResource("zvo", "binlm");
    auto pinyinDAT = ResourceLocator::pathForResource("zvo", "pydat");
    if (!vocab || !binLM || !pinyinDAT) return std::shared_ptr<ZanvoEngine>();
    EngineData data = loadEngineDataParallelBlocking(*vocab, *binLM, *pinyinDAT);
    return ZanvoEngine::forTesting(data.vocab, data.binLM, data.pinyinDAT, nullptr, 20);
  }();
  return decoder;
}

void decodeKey(ZanvoEngine& decoder, std::string_view prefix) {
  benchmark::DoNotOptimize(decoder.solve(prefix, 1));
  benchmark::DoNotOptimize(decoder.candidates1Gram(prefix, kWordLimit));
}

std::string bufferOf(size_t index) { return std::string(kBuffers[index % std::size(kBuffers)]).substr(0, kBufferLetters); }

// The shared decoder, or none after marking the benchmark skipped.
std::shared_ptr<ZanvoEngine> decoderFor(benchmark::State& state) {
  auto decoder = shippedDecoder();
  if (!decoder) state.SkipWithError("no shipped data in the resource folder");
  return decoder;
}

void BM_DecodeKeyByKey(benchmark::State& state) {
  auto decoder = decoderFor(state);
  if (!decoder) return;
  const std::string buffer = bufferOf(static_cast<size_t>(state.range(0)));
  for (size_t n = 1; n <= buffer.size(); ++n) decodeKey(*decoder, std::string_view(buffer).substr(0, n));

  double slowest = 0.0;
  double total = 0.0;
  int64_t keys = 0;
  for (auto _ : state) {
    for (size_t n = 1; n <= buffer.size(); ++n) {
      const double start = bench::threadCpuMs();
      decodeKey(*decoder, std::string_view(buffer).substr(0, n));
      const double ms = bench::threadCpuMs() - start;
      slowest = std::max(slowest, ms);
      total += ms;
      ++keys;
    }
  }
  state.SetLabel(buffer);
  state.counters["key_ms_avg"] = total / static_cast<double>(keys);
  state.counters["key_ms_max"] = slowest;
  state.SetItemsProcessed(keys);
}
BENCHMARK(BM_DecodeKeyByKey)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A whole 40-letter buffer decoded from scratch, as after a paste: the two
// buffers of one iteration share no first letter, so neither reuses a beam.
void BM_SolveColdBuffer(benchmark::State& state) {
  auto decoder = decoderFor(state);
  if (!decoder) return;
  const std::string buffer = bufferOf(static_cast<size_t>(state.range(0)));
  const std::string other = bufferOf(static_cast<size_t>(state.range(0)) + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decoder->solve(buffer, 1));
    benchmark::DoNotOptimize(decoder->solve(other, 1));
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_SolveColdBuffer)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zanvo

BENCHMARK_MAIN();
