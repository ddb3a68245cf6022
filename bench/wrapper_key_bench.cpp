// The engine wrapper as the key road drives it: the CI sample of the clause
// set (every 40th clause) typed key by key into ZanvoIMEngine on the shipped
// data, full pinyin, a fresh data folder. For each letter a thin controller
// appends it (queryCandidates) and takes the text to show (displayBuffer);
// Space commits the first candidate (output conversion, cleanCache). One
// untimed pass over the same keys comes first.
//
// Prints, in milliseconds per key, for each buffer display mode (0 the keys,
// 1 the syllables, 2 pairs of keys): the whole key (mean, p95, max), the
// strategy's query inside it, and the wrapper's own share (the whole key
// less the strategy's query).
//
//   wrapper_key_bench [devset.tsv]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ZanvoMac3/core/config_manager.h"
#include "ZanvoMac3/core/zanvo_im_engine.h"
#include "engine/database/data_folder.h"
#include "engine/utils/resource_locator.h"
#include "engine/zanvo_engine.h"

namespace zanvo {
namespace {

constexpr size_t kEvery = 40;
using Ms = std::chrono::duration<double, std::milli>;

std::vector<std::string> sampleKeys(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> keys;
  std::string line;
  for (size_t number = 0; std::getline(in, line); ++number) {
    if (number % kEvery != 0) continue;
    const size_t tab = line.rfind('\t');
    if (tab == std::string::npos) continue;
    keys.push_back(line.substr(tab + 1));
  }
  return keys;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::max(0.0, std::ceil(fraction * values.size()) - 1));
  return values[rank];
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

// What a controller does with one key, without a client: a letter goes to
// the buffer and the composition shows displayBuffer(); Space commits.
class ThinController {
 public:
  explicit ThinController(ZanvoIMEngine& engine) : engine_(engine) {}

  void key(char c) {
    if (c != ' ') {
      engine_.queryCandidates(std::string(1, c));
      shown_ = engine_.displayBuffer();
      return;
    }
    if (!engine_.candidates().empty()) {
      const std::string text = engine_.convertOutputScript(engine_.candidates().front()->table);
      engine_.setLastCommittedText(text);
    }
    engine_.cleanCache();
    shown_.clear();
  }

 private:
  ZanvoIMEngine& engine_;
  std::string shown_;
};

int run(const std::string& path) {
  const std::vector<std::string> clauses = sampleKeys(path);
  if (clauses.empty()) {
    std::fprintf(stderr, "wrapper_key_bench: no clauses in %s\n", path.c_str());
    return 1;
  }
  if (!ResourceLocator::pathForResource("zvo", "binlm")) {
    std::fprintf(stderr, "wrapper_key_bench: no shipped data in %s\n", ResourceLocator::resourceDir().c_str());
    return 1;
  }
  std::string home = (std::filesystem::temp_directory_path() / "zanvo-wrapper-bench.XXXXXX").string();
  if (!::mkdtemp(home.data())) return 1;
  setApplicationSupportLookup([home]() -> std::optional<std::string> { return home; });
  int status = 0;
  {
    auto config = ConfigManager::create(PlatformPaths{home, home + "/Documents"}, {});
    ZanvoIMEngine engine(config);
    engine.waitForStart();
    if (!engine.engineStartError().empty()) status = 1;
    ThinController controller(engine);
    std::printf("wrapper_key_bench: %zu clauses, full pinyin, pool of %d\n", clauses.size(), ZanvoEngine::poolSize());
    for (int32_t mode : {0, 1, 2}) {
      config->setBufferDisplayMode(mode);
      std::vector<double> whole, strategy, own;
      for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& clause : clauses) {
          for (char c : clause + " ") {
            const auto start = std::chrono::steady_clock::now();
            controller.key(c);
            const Ms took = std::chrono::steady_clock::now() - start;
            if (pass == 0) continue;
            const Ms inStrategy = engine.lastStrategyTime();
            whole.push_back(took.count());
            strategy.push_back(c == ' ' ? 0.0 : inStrategy.count());
            own.push_back(took.count() - strategy.back());
          }
        }
      }
      std::printf("display mode %d, %zu keys\n", mode, whole.size());
      std::printf("  whole key:      %.4f ms mean, %.4f ms p95, %.4f ms max\n", mean(whole),
                  percentile(whole, 0.95), *std::max_element(whole.begin(), whole.end()));
      std::printf("  strategy query: %.4f ms mean\n", mean(strategy));
      std::printf("  wrapper's own:  %.4f ms mean, %.4f ms p95, %.4f ms max\n", mean(own), percentile(own, 0.95),
                  *std::max_element(own.begin(), own.end()));
    }
  }
  setApplicationSupportLookup({});
  std::error_code error;
  std::filesystem::remove_all(home, error);
  return status;
}

}  // namespace
}  // namespace zanvo

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : ZANVO_SOURCE_DIR "/bench/devset/devset.tsv";
  return zanvo::run(path);
}
