// Lookups of the decoder's three data readers, and the parallel load, over
// synthetic files of a realistic shape: 100k words, 100k syllable keys, 400k
// bigrams and 400k trigrams.
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <array>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "engine/utils/engine_data.h"
#include "tools/engine_data/bin_lm_writer.h"
#include "tools/engine_data/pinyin_dat_writer.h"
#include "tools/engine_data/vocab_writer.h"

namespace zanvo {
namespace {

constexpr int32_t kWords = 100000;
constexpr int32_t kNgrams = 400000;

// Writes the three data files, loads them back, and keeps the keys, bigrams and trigrams it wrote,
// so that the benchmarks look up entries that were stored rather than misses.
struct Fixture {
  std::filesystem::path dir;
  std::vector<std::vector<int32_t>> keys;
  std::vector<std::pair<int32_t, int32_t>> bigrams;
  std::vector<std::array<int32_t, 3>> trigrams;
  EngineData data;

  Fixture() {
    // The process id keeps two runs at the same time out of each other's files.
    dir = std::filesystem::temp_directory_path() / ("zanvo-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // A fixed seed, so that repeated runs of the same build measure the same data.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> word(0, kWords - 1);
    std::uniform_int_distribution<int32_t> initial(1, 0x17);
    std::uniform_int_distribution<int32_t> final(1, 0x21);
    std::uniform_int_distribution<int32_t> hanzi(0x4E00, 0x9FA5);
    std::uniform_int_distribution<int> length(1, 4);

    std::vector<std::string> words;
    for (int32_t i = 0; i < kWords; ++i) {
      std::string text;
      for (int n = length(random); n > 0; --n) {
        char32_t c = static_cast<char32_t>(hanzi(random));
        // Encodes the character as three UTF-8 bytes, enough for the whole range drawn: 0x4E00
        // becomes E4 B8 80.
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
      }
      words.push_back(text);
    }
    VocabWriter(words).writeFile(dir / "zvo.vocab.bin");

    PinyinDatWriter index;
    for (int32_t i = 0; i < kWords; ++i) {
      std::vector<int32_t> key;
      // A syllable is packed as initial above the low byte and final in it: initial 3 and final 5
      // give 0x0305. Finals reach only 0x21, so they never spill into the initial.
      for (int n = length(random); n > 0; --n) key.push_back(initial(random) << 8 | final(random));
      // Keys repeat: there are only 23 x 33 = 759 different one-syllable keys, so many word ids
      // share one.
      index.add(key, std::vector<int32_t>{i});
      keys.push_back(key);
    }
    index.writeFile(dir / "zvo.pydat");

    BinLMWriter lm(kWords);
    for (int32_t i = 0; i < kWords; ++i) lm.setUnigram(i, -7.0f, -0.5f);
    std::set<std::pair<int32_t, int32_t>> pairs;
    while (pairs.size() < static_cast<size_t>(kNgrams)) pairs.insert({word(random), word(random)});
    // The set has removed duplicate pairs and yields them sorted by first, then second word, so
    // bigrams are added in that order.
    for (auto [w1, w2] : pairs) {
      lm.addBigram(w1, w2, -2.0f, -0.3f);
      bigrams.push_back({w1, w2});
    }
    for (int32_t i = 0; i < kNgrams; ++i) {
      // Each trigram extends a bigram already added. Its third word wraps at the vocabulary's
      // size: i = 250000 gives word 50000.
      auto [w1, w2] = bigrams[i];
      int32_t w3 = i;  // unique per pair, since each pair is used once
      lm.addTrigram(w1, w2, w3 % kWords, -1.0f);
      trigrams.push_back({w1, w2, w3 % kWords});
    }
    lm.writeFile(dir / "zvo.binlm");
    // Must follow all three writeFile calls, as it reads their files.
    data = load();
  }
  ~Fixture() { std::filesystem::remove_all(dir); }

  EngineData load() const {
    return loadEngineDataParallelBlocking(dir / "zvo.vocab.bin", dir / "zvo.binlm", dir / "zvo.pydat");
  }
};

// Built on the first call and shared by the benchmarks, which call it before their timed loops so
// that the set-up isn't measured. The files go when the static is destroyed at exit.
const Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_LoadEngineDataParallel(benchmark::State& state) {
  const Fixture& f = fixture();
  // The loaded data is a temporary, so each iteration also times its destruction.
  for (auto _ : state) benchmark::DoNotOptimize(f.load());
}
BENCHMARK(BM_LoadEngineDataParallel)->Unit(benchmark::kMillisecond);

void BM_VocabGet(benchmark::State& state) {
  const Fixture& f = fixture();
  int32_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.data.vocab->get(id));
    // Strides through the ids instead of reading neighbours. 7919 shares no factor with 100000, so
    // each id comes up once before any repeats; after 95028 comes 2947.
    id = (id + 7919) % kWords;
  }
}
BENCHMARK(BM_VocabGet);

void BM_PinyinDATMatch(benchmark::State& state) {
  const Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.data.pinyinDAT->match(f.keys[i]));
    i = (i + 7919) % f.keys.size();
  }
}
BENCHMARK(BM_PinyinDATMatch);

void BM_PinyinDATHasPrefix(benchmark::State& state) {
  const Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    const std::vector<int32_t>& key = f.keys[i];
    // Asks for the first syllable alone; keys have at least one, so the span of length 1 is valid.
    benchmark::DoNotOptimize(f.data.pinyinDAT->hasPrefix(std::span<const int32_t>(key.data(), 1)));
    i = (i + 7919) % f.keys.size();
  }
}
BENCHMARK(BM_PinyinDATHasPrefix);

void BM_BinLMGetBigram(benchmark::State& state) {
  const Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    auto [w1, w2] = f.bigrams[i];
    benchmark::DoNotOptimize(f.data.binLM->getBigram(w1, w2));
    // The stride shares no factor with 400000 either, so all the bigrams are visited in turn.
    i = (i + 7919) % f.bigrams.size();
  }
}
BENCHMARK(BM_BinLMGetBigram);

void BM_BinLMGetTrigram(benchmark::State& state) {
  const Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    const auto& t = f.trigrams[i];
    benchmark::DoNotOptimize(f.data.binLM->getTrigram(t[0], t[1], t[2]));
    i = (i + 7919) % f.trigrams.size();
  }
}
BENCHMARK(BM_BinLMGetTrigram);

}  // namespace
}  // namespace zanvo

BENCHMARK_MAIN();
