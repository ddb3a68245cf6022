// One key press of the double-pinyin and the code-table strategies: a whole
// getCandidates for each prefix of typed buffers, on the shipped data (the
// default plan 智能ABC, the decoder over zvo.*) and on the shipped Wubi 86
// table imported into a main code table. "key" reports the time per key.
//
// Warm: the database's word cache holds what earlier keys looked up, as
// while typing. Cold: the cache is emptied before every buffer. Learned:
// warm, with words learned under every even prefix of the buffers, most of
// which those keys do not read as (as after an edit of the scheme), so that
// every key judges them. Times are wall-clock: the lookups run on worker
// threads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/inputstrategy/character_readings.h"
#include "engine/double2pinyin.h"
#include "engine/inputstrategy/four_code.h"
#include "engine/inputstrategy/py2hz_file.h"
#include "engine/inputstrategy/shuangpin.h"
#include "engine/testing/code_table_fixture.h"
#include "engine/testing/double_pinyin_schemes.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/fake_spell_checker.h"
#include "engine/testing/shipped_engine.h"
#include "engine/testing/sqlite_fixture.h"

namespace zanvo {
namespace {

// 你好 我们 中国 北京 天安门, 欢迎 你们 来 上海 (智能ABC).
const std::vector<std::string> kDoublePinyinBuffers = {"nihkwomfasgobqjytwojmf", "hpyynimfllvhhl"};
// 中国 我们 的 工人 经验 输入 汉字 一 是 (Wubi 86).
const std::vector<std::string> kWubiCodes = {"khlg", "trwu", "r", "aaww", "xccw", "lwty", "icpb", "g", "j"};

// Types every buffer key by key; the counter "key" is the time per key.
void typeKeys(benchmark::State& state, Base& strategy, const std::vector<std::string>& buffers,
              const std::function<void()>& beforeBuffer) {
  int64_t keys = 0;
  for (auto _ : state) {
    for (const std::string& buffer : buffers) {
      if (beforeBuffer) {
        state.PauseTiming();
        beforeBuffer();
        state.ResumeTiming();
      }
      for (size_t i = 1; i <= buffer.size(); ++i) {
        benchmark::DoNotOptimize(strategy.getCandidates(buffer.substr(0, i), false));
        ++keys;
      }
      strategy.candidateCacheClear();
    }
  }
  state.counters["key"] = benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
}

enum class Start { warm, cold, learned };

void BM_ShuangpinKey(benchmark::State& state, Start start) {
  if (!testing::ShippedEngine::available()) {
    state.SkipWithError("the shipped data is not built");
    return;
  }
  testing::ScopedSpellChecker noSpellChecker(std::make_shared<testing::FakeSpellChecker>());
  auto config = std::make_shared<testing::FakeConfig>();
  config->quanPin_ = false;
  config->setInputPlanMap(testing::shippedScheme("智能ABC"));
  testing::ShippedEngine engine(config);
  if (start == Start::learned) {
    for (const std::string& buffer : kDoublePinyinBuffers) {
      for (size_t keys = 2; keys <= buffer.size(); keys += 2) {
        for (const char* word : {"好", "你们", "中国人", "丁"}) {
          const CodeTable learned(buffer.substr(0, keys), word);
          for (int chosen = 0; chosen < 2; ++chosen) engine.database().updateTableToUserDict(learned, false, false);
        }
      }
    }
  }
  Shuangpin strategy(config, KeyboardLayout::Qwerty, engine.lookups());
  typeKeys(state, strategy, kDoublePinyinBuffers,
           start == Start::cold ? std::function<void()>([&] { engine.database().cleanCache(); }) : nullptr);
}
BENCHMARK_CAPTURE(BM_ShuangpinKey, warm, Start::warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ShuangpinKey, cold, Start::cold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ShuangpinKey, learned, Start::learned)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the first judged learned word of a strategy costs once: the
// characters' readings gathered from the shipped py2hz.plist.
void BM_CharacterReadingsBuild(benchmark::State& state) {
  if (!testing::ShippedEngine::available()) {
    state.SkipWithError("the shipped data is not built");
    return;
  }
  auto config = std::make_shared<testing::FakeConfig>();
  testing::ShippedEngine engine(config, 1);  // its resource folder
  const Py2hzMap map = readPy2hzResource("py2hz.plist");
  size_t kept = 0;
  for (auto _ : state) {
    CharacterReadings readings(map);
    kept = readings.size();
    benchmark::DoNotOptimize(readings);
  }
  state.counters["listings"] = static_cast<double>(kept);
}
BENCHMARK(BM_CharacterReadingsBuild)->Unit(benchmark::kMillisecond);

// What judging one learned word costs on a key: the keys read by the scheme
// (智能ABC) and the word's characters looked up.
void BM_CharacterReadingsJudge(benchmark::State& state) {
  if (!testing::ShippedEngine::available()) {
    state.SkipWithError("the shipped data is not built");
    return;
  }
  auto config = std::make_shared<testing::FakeConfig>();
  config->quanPin_ = false;
  testing::ShippedEngine engine(config, 1);
  const CharacterReadings readings(readPy2hzResource("py2hz.plist"));
  const Double2Pinyin translator(config, testing::shippedScheme("智能ABC"), KeyboardLayout::Qwerty);
  for (auto _ : state) {
    const SeparatedPyList read = translator.translate_i_full_separated("nihkwomf");
    benchmark::DoNotOptimize(readings.mayRead("你好我们", read.originals));
    benchmark::DoNotOptimize(readings.mayRead("中国人民", read.originals));
  }
}
BENCHMARK(BM_CharacterReadingsJudge)->Unit(benchmark::kMicrosecond);

void BM_FourCodeKey(benchmark::State& state) {
  const auto table = testing::ShippedEngine::resources() / "经典版 86 五笔.txt";
  if (!std::filesystem::exists(table)) {
    state.SkipWithError("the Wubi table is not built");
    return;
  }
  testing::DataFolders folders;
  testing::importCodeTable(table, folders.dataFile("mainCodeTable.database"));
  testing::ScopedSpellChecker noSpellChecker(std::make_shared<testing::FakeSpellChecker>());
  auto config = std::make_shared<testing::FakeConfig>();
  config->isCodeTableModeOn_ = true;
  config->quanPin_ = false;
  config->fourCode_ = 1;
  ZEDatabase database;
  database.needsReloadDBLink(config);
  FourCode strategy(config, KeyboardLayout::Qwerty, std::make_shared<ZEDatabaseLookups>(database));
  typeKeys(state, strategy, kWubiCodes, nullptr);
}
BENCHMARK(BM_FourCodeKey)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zanvo

BENCHMARK_MAIN();
