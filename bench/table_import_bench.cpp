// Importing the shipped Wubi 86 table (经典版 86 五笔.txt, about 137,000
// lines) into a main code table, index included, as the settings program
// does when the user picks it.
//
//   BM_ImportWubi   the importer alone, on a fresh copy of the template
//   BM_RebuildWubi  the whole rebuild: template copy beside the database,
//                   import, rename over the database in use
//
// "lines" is the rate in lines per second; "peak_rss_MiB" the process's peak
// resident size after the runs (the importer holds the decoded text and
// walks its lines). table_import_limits measures the worst inputs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "engine/testing/shipped_engine.h"
#include "engine/testing/test_env.h"
#include "tables/code_table_importer.h"
#include "tables/code_table_rebuild.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;

double peakRssMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

fs::path resource(const char* name) { return testing::ShippedEngine::resources() / name; }

void report(benchmark::State& state, size_t lines) {
  state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_ImportWubi(benchmark::State& state) {
  const fs::path table = resource("经典版 86 五笔.txt");
  if (!fs::exists(table)) {
    state.SkipWithError("the shipped data is not built");
    return;
  }
  testing::ScratchDir dir;
  const std::string db = dir.file("mainCodeTable.database");
  tables::SilentProgress progress;
  size_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(resource("codetable.database"), db, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    tables::ImportOutcome outcome = tables::CodeTableImporter::run(table, db, false, progress);
    if (!outcome.success) state.SkipWithError(outcome.status.c_str());
    lines = outcome.lines;
  }
  report(state, lines);
}
BENCHMARK(BM_ImportWubi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RebuildWubi(benchmark::State& state) {
  const fs::path table = resource("经典版 86 五笔.txt");
  if (!fs::exists(table)) {
    state.SkipWithError("the shipped data is not built");
    return;
  }
  testing::ScratchDir dir;
  tables::SilentProgress progress;
  size_t lines = 0;
  for (auto _ : state) {
    tables::ImportOutcome outcome = tables::rebuildCodeTable(table, resource("codetable.database"),
                                                             dir.file("mainCodeTable.database"), false, progress);
    if (!outcome.success) state.SkipWithError(outcome.status.c_str());
    lines = outcome.lines;
  }
  report(state, lines);
}
BENCHMARK(BM_RebuildWubi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace zanvo

BENCHMARK_MAIN();
