// The syllable model's hot paths: spelling and code lookups, fuzzy
// expansion, nine-key segmentation and the split cache.
#include <benchmark/benchmark.h>

#include "engine/pyData/num_string.h"
#include "engine/pyData/py_string.h"
#include "engine/testing/fake_config.h"
#include "engine/utils/string_pool.h"

namespace zanvo {
namespace {

void BM_PyCode(benchmark::State& state) {
  const std::string_view spellings[] = {"zhuang", "ni", "hao", "lve", "xyz", "a"};
  size_t i = 0;
  for (auto _ : state) {
    // The modulus must equal the number of spellings: i = 6 wraps to "zhuang", and a larger
    // modulus would read past the array.
    benchmark::DoNotOptimize(PyString::pyCode(spellings[i++ % 6]));
  }
}
BENCHMARK(BM_PyCode);

void BM_PyString(benchmark::State& state) {
  const int32_t codes[] = {PyCombo::zhuang, PyCombo::ni, ShengMu::zh, 0, 0x21, YunMu::er};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PyString::pyString(codes[i++ % 6]));
    // i has already moved on in the line above, so the first pass spells zhuang but tests ni; the
    // sixth spells er and tests zhuang.
    benchmark::DoNotOptimize(PyString::isShengMu(codes[i % 6]));
  }
}
BENCHMARK(BM_PyString);

void BM_Py2FuzzyAllSwitches(benchmark::State& state) {
  testing::FakeConfig config;
  config.c2ch_ = config.z2zh_ = config.s2sh_ = config.l2n_ = config.f2h_ = config.r2l_ = true;
  config.an2ang_ = config.en2eng_ = config.in2ing_ = true;
  const PyCodeList input = {{PyCombo::zhong}, {PyCombo::guo}, {PyCombo::ren}, {PyCombo::lan}};
  for (auto _ : state) benchmark::DoNotOptimize(PyString::py2fuzzy_i(input, config));
}
BENCHMARK(BM_Py2FuzzyAllSwitches);

void BM_NineKeySegmentation(benchmark::State& state) {
  // Fetched before the loop, so any set-up done by the first call to shared() stays out of the
  // timing.
  const NumString& keys = NumString::shared();
  for (auto _ : state) {
    // The argument registered below, 0 or 1, becomes the flag false or true, which gives one
    // result for each setting.
    benchmark::DoNotOptimize(keys.nums2pylist_i("94664'48264'74364", state.range(0) != 0));
  }
}
BENCHMARK(BM_NineKeySegmentation)->Arg(0)->Arg(1);

void BM_SplitHit(benchmark::State& state) {
  StringPool pool;
  // The last pass, i = 15, asks for the very string timed below; with a bound under 16 the first
  // timed call would be the first request for it.
  for (int i = 0; i < 16; ++i) pool.getSplit("zhong'guo'" + std::to_string(i), "'");
  for (auto _ : state) benchmark::DoNotOptimize(pool.getSplit("zhong'guo'15", "'"));
}
BENCHMARK(BM_SplitHit)->Threads(1)->Threads(4);

}  // namespace
}  // namespace zanvo
