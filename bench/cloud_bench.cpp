// The cloud record store, embedded and through zanvo-cloudd: saves of small
// records and of records with a 1 MB asset, a fetch of such a record, and a
// query sorted by DownloadTimes over 1,000 records, each from one client
// waiting for every answer; and small saves from 16 clients at once.
//
// The server runs on a PostgreSQL cluster of its own, made by initdb with
// the default settings (fsync on); the embedded store syncs every save too.
// Both live below $ZANVO_TEST_TMPDIR, else the system's temporary folder:
// keep that on a disk, not tmpfs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cloud/cloud_container.h"
#include "cloud/testing/blocking.h"
#include "cloud/testing/cloud_server_process.h"
#include "cloud/testing/noise.h"
#include "cloud/testing/postgres_cluster.h"
#include "engine/testing/test_env.h"

namespace zanvo {
namespace {

using testing::fetchNow;
using testing::queryNow;
using testing::saveNow;

enum Backend { kEmbedded = 0, kServer = 1 };

struct World {
  testing::ScratchDir dir;
  std::unique_ptr<testing::PostgresCluster> cluster;
  std::unique_ptr<testing::CloudServerProcess> server;
  CloudAccount account;
  std::atomic<int> counter{0};

  World() {
    cluster = std::make_unique<testing::PostgresCluster>(std::vector<std::string>{});
    // One account shares the 1,000 tables of the list.
    testing::initCloudDatabase(*cluster, {"--max-public-records", "1000000", "--max-public-records-per-day", "1000000"});
    server = std::make_unique<testing::CloudServerProcess>(*cluster, dir.file("server.log"));
    account = testing::addCloudUser(*cluster, server->url(), "bench", std::nullopt, dir.path().string());
  }

  std::unique_ptr<CloudContainer> open(int backend) {
    if (backend == kEmbedded) return CloudContainer::openLocal(dir.file("store"));
    return CloudContainer::openRemote(account, dir.file("cache-" + std::to_string(counter++)));
  }
  std::string uniqueName(const char* prefix) { return prefix + std::to_string(counter++); }
};

World* world = nullptr;

const char* backendLabel(int backend) { return backend == kEmbedded ? "embedded" : "server"; }

void fail(benchmark::State& state, const CloudError& error) { state.SkipWithError(error.describe().c_str()); }

void BM_SaveSmall(benchmark::State& state) {
  auto container = world->open(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CloudRecord record("Backups", CloudRecord::newRecordName());
    record.set("Comment", std::string("周一的备份"));
    record.set("DeviceType", std::string("Linux"));
    record.set("Count", int64_t{42});
    auto saved = saveNow(container->privateDatabase(), std::move(record));
    if (!saved) return fail(state, saved.error());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(backendLabel(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SaveSmall)->ArgName("server")->Arg(kEmbedded)->Arg(kServer)->UseRealTime();

void BM_SaveSmall16Clients(benchmark::State& state) {
  auto container = world->open(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CloudRecord record("Backups", CloudRecord::newRecordName());
    record.set("Comment", std::string("并发"));
    auto saved = saveNow(container->privateDatabase(), std::move(record));
    if (!saved) return fail(state, saved.error());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(backendLabel(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SaveSmall16Clients)->ArgName("server")->Arg(kEmbedded)->Arg(kServer)->Threads(16)->UseRealTime();

// 1 MB of bytes that differ from every other save's.
std::string megabyte(int n) { return testing::noise(1 << 20, static_cast<uint32_t>(n)); }

void BM_SaveAsset1MB(benchmark::State& state) {
  auto container = world->open(static_cast<int>(state.range(0)));
  const std::string file = world->dir.file(world->uniqueName("asset-"));
  for (auto _ : state) {
    state.PauseTiming();
    testing::writeFile(file, megabyte(world->counter++));
    state.ResumeTiming();
    CloudRecord record("Backups", CloudRecord::newRecordName());
    record.set("CustomCodeTable", CloudAsset::fromFile(file));
    auto saved = saveNow(container->privateDatabase(), std::move(record));
    if (!saved) return fail(state, saved.error());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * (int64_t{1} << 20));
  state.SetLabel(backendLabel(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SaveAsset1MB)->ArgName("server")->Arg(kEmbedded)->Arg(kServer)->UseRealTime();

// The server's client downloads the asset every time (a new cache each
// round); the embedded store checks it against its id every time.
void BM_FetchAsset1MB(benchmark::State& state) {
  const int backend = static_cast<int>(state.range(0));
  auto container = world->open(backend);
  const std::string file = world->dir.file(world->uniqueName("fetched-"));
  testing::writeFile(file, megabyte(world->counter++));
  CloudRecord record("Backups", CloudRecord::newRecordName());
  record.set("CustomCodeTable", CloudAsset::fromFile(file));
  auto saved = saveNow(container->privateDatabase(), record);
  if (!saved) return fail(state, saved.error());
  for (auto _ : state) {
    state.PauseTiming();
    auto reader = world->open(backend);
    state.ResumeTiming();
    auto fetched = fetchNow(reader->privateDatabase(), record.recordName());
    if (!fetched) return fail(state, fetched.error());
    state.PauseTiming();
    reader.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * (int64_t{1} << 20));
  state.SetLabel(backendLabel(backend));
}
BENCHMARK(BM_FetchAsset1MB)->ArgName("server")->Arg(kEmbedded)->Arg(kServer)->UseRealTime();

// The shared-table list: 1,000 records of one kind, most downloaded first,
// with the four keys the list shows.
void BM_QuerySorted1000(benchmark::State& state) {
  auto container = world->open(static_cast<int>(state.range(0)));
  const std::string type = world->uniqueName("MainCodeTables");
  for (int i = 0; i < 1000; ++i) {
    CloudRecord record(type, CloudRecord::newRecordName());
    record.set("Name", "码表" + std::to_string(i));
    record.set("Description", std::string("一份共享的码表，说明文字约有几十个字。"));
    record.set("UploadUserName", std::string("bench"));
    record.set("DownloadTimes", int64_t{(i * 7919) % 1000});
    record.set("RowCount", int64_t{i * 10});
    auto saved = saveNow(container->publicDatabase(), std::move(record));
    if (!saved) return fail(state, saved.error());
  }
  CloudQuery query;
  query.recordType = type;
  query.sortKey = "DownloadTimes";
  query.ascending = false;
  query.limit = 1000;
  query.desiredKeys = std::vector<std::string>{"Description", "Name", "DownloadTimes", "UploadUserName", "RowCount"};
  for (auto _ : state) {
    auto page = queryNow(container->publicDatabase(), query);
    if (!page) return fail(state, page.error());
    if (page->records.size() != 1000) return state.SkipWithError("the query lost records");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(backendLabel(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_QuerySorted1000)->ArgName("server")->Arg(kEmbedded)->Arg(kServer)->UseRealTime();

}  // namespace
}  // namespace zanvo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    zanvo::World world;
    zanvo::world = &world;
    benchmark::RunSpecifiedBenchmarks();
    zanvo::world = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cloud_bench: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
