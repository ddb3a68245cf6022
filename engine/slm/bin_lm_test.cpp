#include "engine/slm/bin_lm.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/data_reader.h"
#include "engine/testing/test_env.h"
#include "tools/engine_data/bin_lm_writer.h"
#include "tools/engine_data/byte_sink.h"
#include "tools/engine_data/vocab_writer.h"

namespace zanvo {
namespace {

using Pair = std::pair<float, float>;

// The value a log probability reads back as after quantisation.
float stored(float value) { return BinLMFormat::dequantizeProb(BinLMFormat::quantizeProb(value)); }

std::vector<uint8_t> header(int32_t magic, int32_t version, int32_t u, int32_t b, int32_t t) {
  std::vector<uint8_t> out;
  ByteSink sink(out);
  sink.i32(magic);
  sink.i32(version);
  sink.i32(u);
  sink.i32(b);
  sink.i32(t);
  sink.f32(-10.0f);
  sink.f32(0.0f);
  return out;
}

void patchI32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

TEST(BinLMFormat, Quantisation) {
  struct Case {
    float value;
    uint8_t byte;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (Case c : {Case{0.0f, 255}, Case{-0.0f, 255}, Case{-1.0f, 230}, Case{-5.0f, 128}, Case{-10.0f, 0},
                 Case{-20.0f, 0}, Case{3.0f, 255}, Case{inf, 255}, Case{-inf, 0}, Case{-9.98f, 1}}) {
    EXPECT_EQ(BinLMFormat::quantizeProb(c.value), c.byte) << c.value;
  }
  EXPECT_EQ(BinLMFormat::dequantizeProb(0), -10.0f);
  EXPECT_NEAR(BinLMFormat::dequantizeProb(128), -4.980392f, 1e-6);
  EXPECT_EQ(BinLMFormat::dequantizeProb(255), 0.0f);
  for (int q = 0; q < 256; ++q) {
    EXPECT_EQ(BinLMFormat::quantizeProb(BinLMFormat::dequantizeProb(static_cast<uint8_t>(q))), q);
  }
  try {
    BinLMFormat::quantizeProb(std::numeric_limits<float>::quiet_NaN());
    ADD_FAILURE() << "NaN was quantised";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Cannot round NaN value.");
  }
}

// Five words. Bigrams: 0 -> {1, 3}, 1 -> {4}, 2 and 3 none, 4 (the last word)
// -> {0, 2}. Trigrams: (0, 1) -> {2, 4}, (0, 3) none, (1, 4) -> {0},
// (4, 2) (the last bigram) -> {1, 3}.
BinLMWriter sampleModel() {
  BinLMWriter lm(5);
  lm.setDefaults(-7.5f, -0.25f);
  for (int32_t w = 0; w < 5; ++w) lm.setUnigram(w, -1.0f - w, -0.5f * w);
  // Given out of order on purpose.
  lm.addBigram(4, 2, -0.3f, -0.7f);
  lm.addBigram(0, 3, -2.0f, -1.0f);
  lm.addBigram(4, 0, -0.9f, 0.0f);
  lm.addBigram(0, 1, -1.5f, -0.2f);
  lm.addBigram(1, 4, -0.6f, -0.4f);
  lm.addTrigram(4, 2, 3, -0.8f);
  lm.addTrigram(0, 1, 4, -0.1f);
  lm.addTrigram(1, 4, 0, -3.0f);
  lm.addTrigram(0, 1, 2, -2.5f);
  lm.addTrigram(4, 2, 1, -4.0f);
  return lm;
}

TEST(BinLM, WriterRoundTripThroughAMappedFile) {
  testing::ScratchDir dir;
  std::string path = dir.file("zvo.binlm");
  sampleModel().writeFile(path);
  BinLM lm(mapFile(path));
  EXPECT_EQ(lm.unigramCount(), 5);
  EXPECT_EQ(lm.bigramCount(), 5);

  for (int32_t w = 0; w < 5; ++w) EXPECT_EQ(lm.getUnigram(w), Pair(stored(-1.0f - w), stored(-0.5f * w))) << w;
  EXPECT_EQ(lm.getUnigram(-1), Pair(-10.0f, -10.0f));
  EXPECT_EQ(lm.getUnigram(5), Pair(-7.5f, -0.25f));
  EXPECT_EQ(lm.getUnigram(std::numeric_limits<int32_t>::max()), Pair(-7.5f, -0.25f));

  struct BigramCase {
    int32_t w1, w2;
    std::optional<Pair> value;
  };
  const std::vector<BigramCase> bigrams = {
      {0, 1, Pair(stored(-1.5f), stored(-0.2f))}, {0, 3, Pair(stored(-2.0f), stored(-1.0f))},
      {1, 4, Pair(stored(-0.6f), stored(-0.4f))}, {4, 0, Pair(stored(-0.9f), 0.0f)},
      {4, 2, Pair(stored(-0.3f), stored(-0.7f))}, {0, 2, std::nullopt},
      {0, 0, std::nullopt},                       {2, 1, std::nullopt},
      {3, 0, std::nullopt},                       {4, 1, std::nullopt},
      {5, 0, std::nullopt},                       {-1, 0, std::nullopt},
  };
  for (const BigramCase& c : bigrams) EXPECT_EQ(lm.getBigram(c.w1, c.w2), c.value) << c.w1 << " " << c.w2;

  struct TrigramCase {
    int32_t w1, w2, w3;
    std::optional<float> value;
  };
  const std::vector<TrigramCase> trigrams = {
      {0, 1, 2, stored(-2.5f)}, {0, 1, 4, stored(-0.1f)}, {1, 4, 0, stored(-3.0f)},
      {4, 2, 1, stored(-4.0f)}, {4, 2, 3, stored(-0.8f)}, {0, 1, 3, std::nullopt},
      {0, 3, 0, std::nullopt},  {4, 0, 1, std::nullopt},  {4, 2, 2, std::nullopt},
      {2, 2, 2, std::nullopt},  {-1, 0, 0, std::nullopt}, {9, 0, 0, std::nullopt},
  };
  for (const TrigramCase& c : trigrams) {
    EXPECT_EQ(lm.getTrigram(c.w1, c.w2, c.w3), c.value) << c.w1 << " " << c.w2 << " " << c.w3;
  }
}

TEST(BinLM, WriterLaysOutCumulativeIndices) {
  BinLMWriter lm(3);
  lm.setUnigram(0, 0.0f, -10.0f);
  lm.setUnigram(2, -5.0f, -1.0f);
  lm.addBigram(2, 0, -1.0f, 0.0f);
  lm.addBigram(0, 2, -10.0f, -5.0f);
  lm.addTrigram(2, 0, 1, -5.0f);

  std::vector<uint8_t> expected = header(BinLMFormat::MAGIC_NUMBER, 3, 3, 2, 1);
  ByteSink sink(expected);
  // Unigrams: q(prob), q(backoff), first bigram.
  sink.u8(255), sink.u8(0), sink.i32(0);
  sink.u8(0), sink.u8(255), sink.i32(1);  // word 1 keeps the defaults; no bigrams
  sink.u8(128), sink.u8(230), sink.i32(1);
  // Bigrams: w2, q(prob), q(backoff), first trigram.
  sink.i32(2), sink.u8(0), sink.u8(128), sink.i32(0);
  sink.i32(0), sink.u8(230), sink.u8(255), sink.i32(0);
  // Trigrams: w3, q(prob).
  sink.i32(1), sink.u8(128);
  EXPECT_EQ(lm.bytes(), expected);
  EXPECT_EQ(std::vector<uint8_t>(expected.begin(), expected.begin() + 4),
            (std::vector<uint8_t>{'L', 'N', 'I', 'B'}));
}

TEST(BinLM, UnigramOnlyModel) {
  BinLMWriter writer(2);
  writer.setUnigram(1, -2.0f, 0.0f);
  BinLM lm = testing::readerOver<BinLM>(writer.bytes());
  EXPECT_EQ(lm.getUnigram(1), Pair(stored(-2.0f), 0.0f));
  EXPECT_EQ(lm.getBigram(1, 0), std::nullopt);
  EXPECT_EQ(lm.getTrigram(0, 1, 0), std::nullopt);
}

TEST(BinLM, WriterRefusesWhatTheFormatCannotHold) {
  BinLMWriter lm(3);
  EXPECT_THROW(lm.setUnigram(3, -1.0f, 0.0f), std::invalid_argument);
  EXPECT_THROW(lm.addBigram(0, -1, -1.0f, 0.0f), std::invalid_argument);
  EXPECT_THROW(lm.addTrigram(0, 1, 7, -1.0f), std::invalid_argument);
  EXPECT_THROW(lm.setUnigram(0, std::nanf(""), 0.0f), std::invalid_argument);
  EXPECT_THROW(lm.setDefaults(0.0f, std::nanf("")), std::invalid_argument);
  EXPECT_THROW(BinLMWriter(-1), std::invalid_argument);

  BinLMWriter repeated(3);
  repeated.addBigram(0, 1, -1.0f, 0.0f);
  repeated.addBigram(0, 1, -2.0f, 0.0f);
  EXPECT_THROW(repeated.bytes(), std::invalid_argument);

  for (int32_t w1 : {0, 2}) {
    // A trigram before, between or after the bigrams, with no bigram of its own.
    BinLMWriter orphan(3);
    orphan.addBigram(1, 1, -1.0f, 0.0f);
    orphan.addTrigram(1, 1, 0, -1.0f);
    orphan.addTrigram(w1, 1, 0, -1.0f);
    EXPECT_THROW(orphan.bytes(), std::invalid_argument) << w1;
  }
}

TEST(BinLM, FileLengthMustHoldTheTables) {
  std::vector<uint8_t> exact = sampleModel().bytes();
  EXPECT_EQ(exact.size(), 28u + 6 * 5 + 10 * 5 + 5 * 5);
  EXPECT_EQ(testing::readerError<BinLM>(exact), "<built>");
  exact.pop_back();
  EXPECT_EQ(testing::readerError<BinLM>(exact), "BinLM data too short. Expected 133, got 132");

  std::vector<uint8_t> oneWord = header(BinLMFormat::MAGIC_NUMBER, 3, 1, 0, 0);
  oneWord.resize(30);
  EXPECT_EQ(testing::readerError<BinLM>(oneWord), "BinLM data too short. Expected 34, got 30");
}

TEST(BinLM, ConstructionErrors) {
  std::vector<uint8_t> shortHeader = header(BinLMFormat::MAGIC_NUMBER, 3, 0, 0, 0);
  shortHeader.resize(20);
  struct Case {
    std::vector<uint8_t> bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {VocabWriter({"你"}).bytes(), "Invalid BinLM Magic: 564f4342"},
      {header(static_cast<int32_t>(0x80000000), 3, 0, 0, 0), "Invalid BinLM Magic: -80000000"},
      {header(BinLMFormat::MAGIC_NUMBER, 2, 0, 0, 0), "Unsupported BinLM Version: 2"},
      {{}, "BinLM data too short. Expected 28, got 0"},
      {{'L', 'N'}, "BinLM data too short. Expected 28, got 2"},
      {{'X', 'N', 'I', 'B', 3}, "Invalid BinLM Magic: 42494e58"},
      {shortHeader, "BinLM data too short. Expected 28, got 20"},
      {header(BinLMFormat::MAGIC_NUMBER, 3, -1, 0, 0), "Invalid BinLM counts: U=-1, B=0, T=0"},
      {header(BinLMFormat::MAGIC_NUMBER, 3, 0, 0, std::numeric_limits<int32_t>::min()),
       "Invalid BinLM counts: U=0, B=0, T=-2147483648"},
      // The products do not wrap around 32 bits.
      {header(BinLMFormat::MAGIC_NUMBER, 3, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF),
       "BinLM data too short. Expected 45097156615, got 28"},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::readerError<BinLM>(c.bytes), c.error);
}

TEST(BinLM, IndicesLeavingTheirTablesAreAbsent) {
  const std::vector<uint8_t> good = sampleModel().bytes();
  auto firstBigramField = [](int32_t w) { return size_t{28} + 6 * w + 2; };
  auto firstTrigramField = [](int32_t b) { return size_t{28} + 6 * 5 + 10 * b + 6; };
  const int32_t big = std::numeric_limits<int32_t>::max();
  const int32_t small = std::numeric_limits<int32_t>::min();

  for (int32_t value : {-1, 6, big, small}) {
    SCOPED_TRACE(value);
    // Word 1's bigram range starts at the patched value.
    std::vector<uint8_t> bytes = good;
    patchI32(bytes, firstBigramField(1), value);
    BinLM lm = testing::readerOver<BinLM>(bytes);
    EXPECT_EQ(lm.getBigram(1, 4), std::nullopt);
    EXPECT_EQ(lm.getTrigram(1, 4, 0), std::nullopt);
    EXPECT_EQ(lm.getBigram(4, 2), Pair(stored(-0.3f), stored(-0.7f)));

    // Bigram 2 (the pair (1, 4)) has its trigrams start at the patched value.
    bytes = good;
    patchI32(bytes, firstTrigramField(2), value);
    lm = testing::readerOver<BinLM>(bytes);
    EXPECT_EQ(lm.getTrigram(1, 4, 0), std::nullopt);
    EXPECT_EQ(lm.getTrigram(4, 2, 3), stored(-0.8f));
  }
}

TEST(BinLM, LastBigramsTrigramsRunToTheEndOfTheFile) {
  // A trigram entry past T still belongs to the last bigram.
  std::vector<uint8_t> bytes = sampleModel().bytes();
  ByteSink sink(bytes);
  sink.i32(4);
  sink.u8(255);
  sink.u8(0);  // a trailing byte: not a whole entry
  BinLM lm = testing::readerOver<BinLM>(bytes);
  EXPECT_EQ(lm.getTrigram(4, 2, 4), 0.0f);
  EXPECT_EQ(lm.getTrigram(4, 2, 1), stored(-4.0f));
}

}  // namespace
}  // namespace zanvo
