// The user dictionary's lookup and learning on a table of 20000 words, a
// hit of the word lookup's cache, and the word lookup itself on the shipped
// data with a cold cache.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/database/ze_database.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/scoped_env.h"
#include "engine/testing/sqlite_fixture.h"
#include "engine/utils/resource_locator.h"
#include "engine/zanvo_engine.h"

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

// Full-pinyin keys of one to four syllables, each looked up with an empty
// cache: the decoder's single-word search and the extended dictionary's query
// (extended.db is absent, so only the decoder counts).
void BM_WordsFromDBColdCache(benchmark::State& state) {
  auto vocab = ResourceLocator::pathForResource("zvo.vocab", "bin");
  auto binLM = ResourceLocator::pathForResource("zvo", "binlm");
  auto pinyinDAT = ResourceLocator::pathForResource("zvo", "pydat");
  if (!vocab || !binLM || !pinyinDAT) {
    state.SkipWithError("the shipped data is not built");
    return;
  }
  testing::ScratchDir dataHome;
  testing::ScopedEnv dataEnv("XDG_DATA_HOME", dataHome.path().string());
  auto config = std::make_shared<testing::FakeConfig>();
  ZanvoEngine::reset();
  ZanvoEngine::initParallel(*vocab, *binLM, *pinyinDAT, config, std::nullopt, 1);
  ZEDatabase db;
  db.needsReloadDBLink(config);
  const std::vector<std::string> keys = {"nihao",   "zhongguo",     "shi",         "women",
                                         "xian",    "beijingdaxue", "zhongguoren", "jintian",
                                         "shijian", "zhongh"};
  size_t i = 0;
  for (auto _ : state) {
    db.cleanCache();
    benchmark::DoNotOptimize(db.getWordsFromDB(keys[i++ % keys.size()], false, false, 20));
  }
  ZanvoEngine::reset();
}
BENCHMARK(BM_WordsFromDBColdCache);

}  // namespace
}  // namespace zanvo

BENCHMARK_MAIN();
