// Writes small valid data files as seed corpora for the readers' fuzz targets:
//   make_fuzz_seeds <dir>  ->  <dir>/vocab_fuzz/, pinyin_dat_fuzz/, bin_lm_fuzz/
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/engine_data/bin_lm_writer.h"
#include "tools/engine_data/pinyin_dat_writer.h"
#include "tools/engine_data/vocab_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root = argv[1];
  // A failure at any step ends with exit code 1; seeds written before it stay on disk.
  try {
    for (const char* target : {"vocab_fuzz", "pinyin_dat_fuzz", "bin_lm_fuzz"}) fs::create_directories(root / target);

    // Ids run from 0 to 4. The empty word gives two equal offsets in a row, and U+20000 takes four
    // bytes in GB18030.
    zanvo::VocabWriter({"你", "你好", "", "\U00020000", "abc"}).writeFile(root / "vocab_fuzz" / "seed.bin");

    for (int version : {2, 3}) {
      zanvo::PinyinDatWriter index(version);
      index.add({0x71f}, {0, 1});                     // ni
      index.add({0x71f, 0xb04}, {1});                 // ni hao
      // Three keys start with 0x71f, so they share their first two bytes, 1f 07, and differ only
      // in later slots.
      index.add({0x71f, 0x201, 0xb04}, {2});          // ni pai hao
      index.add({0xf91, 0x91a}, {3, 4, 5});           // zhong guo
      index.add({0x201}, {});                         // pai, an empty list
      index.writeFile(root / "pinyin_dat_fuzz" / ("seed-v" + std::to_string(version) + ".bin"));
    }

    zanvo::BinLMWriter lm(5);
    for (int32_t w = 0; w < 5; ++w) lm.setUnigram(w, -1.0f - w, -0.5f);
    lm.addBigram(0, 1, -1.0f, -0.2f);
    lm.addBigram(0, 3, -2.0f, -0.1f);
    lm.addBigram(4, 2, -0.5f, 0.0f);
    // Each trigram extends a pair added as a bigram above, (0, 1) or (4, 2), and the pair (0, 1)
    // has two continuations.
    lm.addTrigram(0, 1, 2, -0.3f);
    lm.addTrigram(0, 1, 4, -0.6f);
    lm.addTrigram(4, 2, 3, -1.5f);
    lm.writeFile(root / "bin_lm_fuzz" / "seed.bin");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
