// Costs the input strategies pay per key press: handing lookups to the task
// facility and copying query results into cursors.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/utils/sqlite_client.h"
#include "engine/utils/task_group.h"

namespace zanvo {
namespace {

struct BenchOwner {};

void BM_SubmitAndGet(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(generalPool().submit([] { return 1; }).get());
}
BENCHMARK(BM_SubmitAndGet)->UseRealTime();

// One sub-result: five lookups on an owner's pool, waited for in order with a
// limit each, then the whole group.
void BM_FiveLookupGroup(benchmark::State& state) {
  for (auto _ : state) {
    TaskGroup group;
    std::vector<Deferred<int>> parts;
    for (int i = 0; i < 5; ++i)
      parts.push_back(group.submit(ownerPool<BenchOwner, 8>(), [i] { return i; }));
    int sum = 0;
    for (auto& part : parts) sum += part.getFor(std::chrono::milliseconds(1000)).value_or(0);
    group.wait();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FiveLookupGroup)->UseRealTime();

void BM_RawQueryRows(benchmark::State& state) {
  auto client = getSQLiteClient();
  client->open(":memory:", SQLiteOpenMode::READ_WRITE);
  client->execSQL("CREATE TABLE t(Py TEXT, Word TEXT, Weight INTEGER)");
  for (int64_t i = 0; i < state.range(0); ++i) {
    client->execSQL("INSERT INTO t VALUES (?, ?, ?)", {"nihao", "你好" + std::to_string(i), i});
  }
  for (auto _ : state) {
    auto cursor = client->rawQuery("SELECT Py, Word, Weight FROM t WHERE Py = ?", {"nihao"});
    benchmark::DoNotOptimize(cursor->count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawQueryRows)->Arg(20)->Arg(200);

}  // namespace
}  // namespace zanvo
