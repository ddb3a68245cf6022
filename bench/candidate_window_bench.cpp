// The candidate window for each key of "zhongguorenmin" (offscreen): the
// holder's showCandidates with the list the engine gives for the buffer so
// far (queried before the timing starts), that is, fetching the list,
// configuring and measuring the cells, the layout, the placement beside the
// caret, the window system's events this causes, and then a forced repaint
// of the whole window. The first show of a
// window is left out (a warm-up pass over all keys). Wall-clock time per
// key; max_ms is the slowest key seen and p99_ms the 99th percentile;
// max_cpu_ms the most processor time one key took on this thread (on a
// loaded machine the wall-clock maximum holds the time the thread waited
// for a processor).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "ZanvoMac3/candidates/candidate_bar_holder.h"
#include "ZanvoMac3/candidates/candidate_controller.h"
#include "ZanvoMac3/candidates/testing/caret_client.h"
#include "ZanvoMac3/candidates/testing/qt_environment.h"
#include "bench/clocks.h"
#include "bench/offscreen_qt.h"
#include "engine/utils/resource_locator.h"
#include "tools/host/engine_session.h"

namespace zanvo::candidates {
namespace {

const std::string kKeys = "zhongguorenmin";

class Lists : public CandidateDelegate {
 public:
  std::optional<CodeTableList> candidates() override { return current; }
  void candidateSelectionChanged(const QString&) override {}
  void commitCandidate() override {}
  CodeTableList current;
};


// The engine's list for each prefix of the keys, once.
const std::vector<CodeTableList>* precomputedLists() {
  static std::vector<CodeTableList> lists;
  static bool done = false;
  if (done) return lists.empty() ? nullptr : &lists;
  done = true;
  if (!ResourceLocator::pathForResource("zvo", "binlm")) return nullptr;
  std::string pattern = (std::filesystem::temp_directory_path() / "zanvo-bench.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return nullptr;
  {
    host::SessionSetup setup;
    setup.dataHome = pattern;
    setup.documentsDir = pattern + "/Documents";
    setup.plan = host::findPlan("quanpin");
    auto session = host::EngineSession::start(setup);
    for (size_t n = 1; n <= kKeys.size(); ++n) lists.push_back(session->query(kKeys.substr(0, n)));
  }
  std::error_code error;
  std::filesystem::remove_all(pattern, error);
  return &lists;
}

void BM_CandidateWindowKey(benchmark::State& state) {
  const std::vector<CodeTableList>* lists = precomputedLists();
  if (!lists) {
    state.SkipWithError("no shipped data in the resource folder");
    return;
  }
  testing::QtEnvironment env;
  env.config.setVerticalCandidates(state.range(0) == 1);
  Lists delegate;
  env.context.activeDelegate = &delegate;
  CandidateBarHolder holder(env.context);
  auto& window = static_cast<CandidateController&>(holder.activeBar());
  testing::CaretClient caret(CaretRect{300, 500, 2, 18});

  auto showKey = [&](size_t key) {
    delegate.current = (*lists)[key];
    holder.showCandidates(&caret, QString::fromStdString(kKeys.substr(0, key + 1)), false);
    // What the event loop does next: deliver the window's move and resize
    // events; then paint the whole window now.
    QApplication::processEvents();
    window.window()->repaint();
  };
  for (size_t key = 0; key < kKeys.size(); ++key) showKey(key);  // first show apart

  std::vector<double> times;
  double slowestCpu = 0;  // ms
  size_t key = 0;
  for (auto _ : state) {
    const double cpuStart = bench::threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    showKey(key);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    slowestCpu = std::max(slowestCpu, bench::threadCpuMs() - cpuStart);
    state.SetIterationTime(seconds);
    times.push_back(seconds);
    key = (key + 1) % kKeys.size();
  }
  std::sort(times.begin(), times.end());
  state.counters["max_ms"] = times.back() * 1000;
  state.counters["p99_ms"] = times[times.size() * 99 / 100] * 1000;
  state.counters["max_cpu_ms"] = slowestCpu;
  state.counters["cells"] = static_cast<double>(window.visibleCells().size());
}
BENCHMARK(BM_CandidateWindowKey)
    ->ArgName("vertical")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kKeys.size() * 100);

}  // namespace
}  // namespace zanvo::candidates

int main(int argc, char** argv) {
  zanvo::bench::useQuietOffscreenQt();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
