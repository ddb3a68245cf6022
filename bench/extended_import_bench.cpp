// Importing an extended word list of 600,000 lines (the largest the importer
// takes), generated: words of 2 to 4 ideographs with their syllables, a
// tenth of the lines with a weight of their own.
//
//   BM_ImportExtended   into an empty extended.db
//   BM_ReplaceExtended  over a list of the same name, which the import
//                       deletes in its transaction (the file is compacted
//                       after)
//
// Each includes reading and decoding the file, the handshake words (on an
// in-process bus), the inserts and the nine indexes. "lines" is the rate in
// lines per second; "peak_rss_MiB" the process's peak resident size after
// the runs (the generated text is part of it).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <random>
#include <string>

#include "config/setting_config_manager.h"
#include "engine/testing/test_env.h"
#include "platform/in_process_command_bus.h"
#include "tables/extended_database_manager.h"

namespace zanvo {
namespace {

namespace fs = std::filesystem;
using tables::ExtendedDatabaseManager;

constexpr size_t kLines = ExtendedDatabaseManager::kMaxLines;

double peakRssMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The same list on every run.
std::string generatedList() {
  static const char* const kSyllables[] = {
      "a",     "ai",    "an",    "bai",   "ban",   "bao",   "bei",  "ben",   "bi",   "bian", "biao",  "bu",   "cai",
      "can",   "ce",    "chang", "chen",  "cheng", "chu",   "da",   "dai",   "dan",  "dang", "de",    "di",   "dian",
      "dong",  "du",    "duan",  "er",    "fa",    "fan",   "fang", "fei",   "fen",  "feng", "fu",    "gai",  "gan",
      "gao",   "ge",    "gong",  "guo",   "hai",   "han",   "hao",  "he",    "hong", "hua",  "huang", "hui",  "ji",
      "jia",   "jian",  "jiang", "jin",   "jing",  "ju",    "kai",  "kan",   "ke",   "kong", "lai",   "lan",  "li",
      "lian",  "liang", "lin",   "liu",   "long",  "lu",    "lü",   "ma",    "mei",  "men",  "mi",    "ming", "na",
      "nan",   "ni",    "nian",  "nü",    "pi",    "ping",  "qi",   "qian",  "qing", "qu",   "ren",   "ri",   "shan",
      "shang", "shi",   "shou",  "shu",   "si",    "ta",    "tian", "tong",  "wai",  "wan",  "wei",   "wen",  "wo",
      "xi",    "xia",   "xian",  "xiang", "xin",   "xing",  "xue",  "yang",  "ye",   "yi",   "yin",   "you",  "yu",
      "yuan",  "yue",   "zai",   "zhang", "zhe",   "zheng", "zhi",  "zhong", "zhu",  "zi",   "zong",  "zuo"};
  constexpr size_t kSyllableCount = sizeof kSyllables / sizeof kSyllables[0];
  std::mt19937 random(20240611);
  std::string text;
  text.reserve(kLines * 28);
  for (size_t i = 0; i < kLines; ++i) {
    const int n = 2 + static_cast<int>(random() % 3);
    std::string pinyin;
    for (int k = 0; k < n; ++k) {
      const char32_t c = 0x4E00 + random() % 0x5000;  // an ideograph, three bytes in UTF-8
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
      if (k > 0) pinyin += '\'';
      pinyin += kSyllables[random() % kSyllableCount];
    }
    text += '\t';
    text += pinyin;
    if (i % 10 == 0) text += "\t" + std::to_string(random() % 100000);
    text += '\n';
  }
  return text;
}

struct Setup {
  testing::ScratchDir dir;
  PlatformPaths paths{dir.file("data"), dir.file("Documents")};
  InProcessCommandBus bus;
  setting::ConfigManager config{paths, bus};
  tables::InlineMainThread main;
  tables::SilentProgress progress;

  Setup() {
    const fs::path folder = fs::path(paths.documentsDir) / "赞沃输入法" / "Extended";
    fs::create_directories(folder);
    testing::writeFile(folder / "大词库.txt", generatedList());
  }
  bool import(ExtendedDatabaseManager& manager) {
    bool ok = false;
    manager.importList("大词库", progress, [&](bool success) { ok = success; });
    return ok;
  }
};

void report(benchmark::State& state) {
  state.counters["lines"] =
      benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_ImportExtended(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(setup.paths.dataFolder() + ExtendedDatabaseManager::kDatabaseName);
    ExtendedDatabaseManager manager(setup.config, setup.config.sender(), setup.main);
    state.ResumeTiming();
    if (!setup.import(manager)) state.SkipWithError("the import failed");
  }
  report(state);
}
BENCHMARK(BM_ImportExtended)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReplaceExtended(benchmark::State& state) {
  Setup setup;
  ExtendedDatabaseManager manager(setup.config, setup.config.sender(), setup.main);
  if (!setup.import(manager)) state.SkipWithError("the first import failed");
  for (auto _ : state) {
    if (!setup.import(manager)) state.SkipWithError("the import failed");
  }
  report(state);
}
BENCHMARK(BM_ReplaceExtended)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace zanvo

BENCHMARK_MAIN();
