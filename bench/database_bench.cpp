// The user dictionary's lookup and learning on a table of 20000 words, and a
// hit of the word lookup's cache.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/database/ze_database.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/sqlite_fixture.h"

namespace zanvo {
namespace {

struct FilledDictionary {
  FilledDictionary() {
    std::vector<std::string> sql = {
        "CREATE TABLE \"Quanpin\" ('Py' TEXT NOT NULL ,'Word' TEXT NOT NULL ,'Weight' double NOT "
        "NULL , 'New' BOOL NOT NULL DEFAULT true)",
        "CREATE INDEX \"Quanpin_index_v2\" on \"Quanpin\" ('Py' DESC, 'Weight' DESC, 'Word')",
        "BEGIN"};
    for (int i = 0; i < 20000; ++i) {
      sql.push_back("INSERT INTO \"Quanpin\" VALUES ('key" + std::to_string(i % 2000) + "', '词" +
                    std::to_string(i) + "', " + std::to_string(i % 7) + ", 0)");
    }
    sql.push_back("COMMIT");
    testing::runSql(folders.dataFile("user.db"), sql);
    db.needsReloadDBLink(config);
  }

  testing::DataFolders folders;
  std::shared_ptr<testing::FakeConfig> config = std::make_shared<testing::FakeConfig>();
  ZEDatabase db;
};

void BM_UserDictLookup(benchmark::State& state) {
  FilledDictionary dict;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        dict.db.getCodeTableOrderedByWeightInUserDB("key" + std::to_string(i++ % 2000), {}));
  }
}
BENCHMARK(BM_UserDictLookup);

// One learning write (a word with its derived codes) under each synchronous
// level of SQLite: 1 NORMAL, 2 FULL. Run on a disk, not tmpfs
// (ZANVO_TEST_TMPDIR), or the flushes cost nothing.
void BM_UserDictLearning(benchmark::State& state) {
  FilledDictionary dict;
  dict.db.userDBQueue()->execSQL("PRAGMA synchronous = " + std::to_string(state.range(0)));
  CodeTable word("ni'hao", "你好", 1);
  word.pyList = {"ni", "hao"};
  for (auto _ : state) benchmark::DoNotOptimize(dict.db.updateTableToUserDict(word, false, false));
}
BENCHMARK(BM_UserDictLearning)->ArgName("synchronous")->Arg(1)->Arg(2)->UseRealTime();

void BM_CacheHit(benchmark::State& state) {
  LookupCache cache;
  CodeTableList words;
  for (int i = 0; i < 20; ++i) words.push_back(makeCodeTable("", "词" + std::to_string(i)));
  for (int i = 0; i < 1000; ++i) cache.put("key" + std::to_string(i), words);
  for (auto _ : state) benchmark::DoNotOptimize(cache.find("key500"));
}
BENCHMARK(BM_CacheHit);

}  // namespace
}  // namespace zanvo

BENCHMARK_MAIN();
