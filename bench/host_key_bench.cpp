// One key of the test host: the full candidate query the input method makes
// when the buffer grows from n-1 to n letters (n = 1 .. 40), on the shipped
// data, in a fresh data folder, with the plan of the input method's default
// (full pinyin) and the pool of this machine's performance mode.
//
// Each iteration empties the database's lookup caches and queries the n-1
// letters first (not timed), so that the timed query finds what it would
// find while typing: the decoder's beams of the previous key, no cached
// lookup of its own. The texts rotate over four sentences. Wall-clock time.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "engine/utils/resource_locator.h"
#include "tools/host/engine_session.h"

namespace zanvo::host {
namespace {

const char* const kTexts[] = {
    "woaibeijingtiananmentiananmenshangtaiyangsheng",
    "zhonghuarenmingongheguowansuishijierenminwansui",
    "jintiantianqihenhaowomenyiqiququgongyuanwanba",
    "womendouyouyigemeilidemengxiangyaonulishixian",
};

struct Shared {
  Shared() {
    if (!ResourceLocator::pathForResource("zvo", "binlm")) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "zanvo-bench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    dataHome = pattern;
    session = EngineSession::start({dataHome, dataHome + "/Documents", findPlan("quanpin")});
    session->query("nihao");  // first-use work (spelling checker, character lists)
    session->cleanCache();
  }
  ~Shared() {
    session.reset();
    std::error_code error;
    if (!dataHome.empty()) std::filesystem::remove_all(dataHome, error);
  }
  std::string dataHome;
  std::unique_ptr<EngineSession> session;
};

EngineSession* sharedSession() {
  static Shared shared;
  return shared.session.get();
}

void BM_HostKey(benchmark::State& state) {
  EngineSession* session = sharedSession();
  if (!session) {
    state.SkipWithError("no shipped data in the resource folder");
    return;
  }
  const size_t letters = static_cast<size_t>(state.range(0));
  size_t text = 0;
  size_t candidates = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string buffer = std::string(kTexts[text++ % std::size(kTexts)]).substr(0, letters);
    session->cleanCache();
    session->query("");
    session->query(buffer.substr(0, letters - 1));
    state.ResumeTiming();
    candidates += session->query(buffer).size();
  }
  state.counters["candidates"] =
      benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HostKey)
    ->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(8)->Arg(10)->Arg(15)->Arg(20)->Arg(25)->Arg(30)->Arg(35)->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}  // namespace
}  // namespace zanvo::host

BENCHMARK_MAIN();
