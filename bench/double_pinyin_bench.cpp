// Per-key work of double-pinyin input and typing correction: a strategy
// translates the whole buffer on every key press.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/correction/pinyin_corrector.h"
#include "engine/double2pinyin.h"
#include "engine/testing/double_pinyin_schemes.h"
#include "engine/testing/fake_config.h"

namespace zanvo {
namespace {

std::shared_ptr<testing::FakeConfig> fuzzyConfig(int32_t correctionLevel) {
  auto config = std::make_shared<testing::FakeConfig>();
  config->s2sh_ = config->z2zh_ = config->an2ang_ = true;
  config->pinyinCorrectionLevel_ = correctionLevel;
  return config;
}

// 智能ABC keys for zhong hua ren min gong he guo (seven syllables).
constexpr std::string_view kSentence = "ashdrfmcgshego";

void BM_TranslateFull(benchmark::State& state) {
  const Double2Pinyin d2p(fuzzyConfig(0), testing::shippedScheme("智能ABC"), KeyboardLayout::Qwerty);
  for (auto _ : state) benchmark::DoNotOptimize(d2p.translate_i_full(kSentence));
}
BENCHMARK(BM_TranslateFull);

void BM_TranslateFullSeparated(benchmark::State& state) {
  const Double2Pinyin d2p(fuzzyConfig(3), testing::shippedScheme("智能ABC"), KeyboardLayout::Qwerty);
  for (auto _ : state) benchmark::DoNotOptimize(d2p.translate_i_full_separated(kSentence));
}
BENCHMARK(BM_TranslateFullSeparated);

void BM_TranslateNumber(benchmark::State& state) {
  auto config = fuzzyConfig(0);
  config->quanPin_ = false;
  const Double2Pinyin d2p(config, testing::shippedScheme("智能ABC"), KeyboardLayout::Qwerty);
  for (auto _ : state) benchmark::DoNotOptimize(d2p.translate_i_number("27327646"));
}
BENCHMARK(BM_TranslateNumber);

void BM_CorrectAggressive(benchmark::State& state) {
  const PinyinCorrector corrector(CorrectionLevel::AGGRESSIVE, KeyboardLayout::Qwerty);
  for (auto _ : state) benchmark::DoNotOptimize(corrector.generateCorrectedInputs("zhonghuarenmin"));
}
BENCHMARK(BM_CorrectAggressive);

// Few letters among many separators: the double substitutions visit every
// pair of positions.
void BM_CorrectAggressiveFewLetters(benchmark::State& state) {
  const PinyinCorrector corrector(CorrectionLevel::AGGRESSIVE, KeyboardLayout::Qwerty);
  const std::string input = std::string(30, '\'') + "q" + std::string(30, '\'');
  for (auto _ : state) benchmark::DoNotOptimize(corrector.generateCorrectedInputs(input));
}
BENCHMARK(BM_CorrectAggressiveFewLetters);

}  // namespace
}  // namespace zanvo
