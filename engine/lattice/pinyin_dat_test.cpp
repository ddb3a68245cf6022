/*
 * These tests pin down the on-disk layout, lookup results and error texts of PinyinDAT. Most
 * tables are made by PinyinDatWriter and go straight from its bytes into an in-memory reader; one
 * test goes through a mapped file instead. The damaged inputs are either a bare header or a good
 * table with single bytes overwritten. Expected orders rest on keys being compared by their stored
 * low-byte-first bytes, not by code value.
 */
#include "engine/lattice/pinyin_dat.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/data_reader.h"
#include "engine/testing/test_env.h"
#include "tools/engine_data/byte_sink.h"
#include "tools/engine_data/pinyin_dat_writer.h"
#include "tools/engine_data/vocab_writer.h"

namespace zanvo {
namespace {

using Ids = std::vector<int32_t>;

// Syllable codes: initial << 8 | final.
constexpr int32_t kNi = 0x71f;     // n 0x700, i 0x1f
constexpr int32_t kHao = 0xb04;    // h 0xb00, ao 0x04
constexpr int32_t kZhong = 0xf91;  // zh 0xf80, ong 0x11
constexpr int32_t kGuo = 0x91a;    // g 0x900, uo 0x1a
constexpr int32_t kPai = 0x201;    // p 0x200, ai 0x01: bytes 01 02
constexpr int32_t kBei = 0x102;    // b 0x100, ei 0x02: bytes 02 01

PinyinDAT readerOf(const PinyinDatWriter& writer) { return PinyinDAT::forTesting(writer.bytes()); }

// The 16 bytes before the first table entry; the fourth field is written as zero. The count is not
// tied to any entries, so callers can claim more than they append.
std::vector<uint8_t> header(int32_t magic, int32_t version, int32_t count) {
  std::vector<uint8_t> out;
  ByteSink sink(out);
  sink.i32(magic);
  sink.i32(version);
  sink.i32(count);
  sink.i32(0);
  return out;
}

// Overwrites four bytes in place, low byte first. There is no bounds check, so at + 4 must not
// exceed bytes.size().
void patchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(PinyinDAT, WriterRoundTripThroughAMappedFile) {
  PinyinDatWriter writer;
  writer.add({kZhong, kGuo}, {40, 41});
  writer.add({kNi, kHao}, {12});
  writer.add({kNi}, {3, 7});
  writer.add({kNi}, {9});  // appended to the same key
  writer.add({kHao}, {5});
  testing::ScratchDir dir;
  std::string path = dir.file("zvo.pydat");
  writer.writeFile(path);

  // The reader is declared after the scratch directory, so it is destroyed before the directory
  // is.
  PinyinDAT index(mapFile(path));
  EXPECT_EQ(index.version(), 3);
  EXPECT_EQ(index.entryCount(), 4);
  EXPECT_EQ(index.match(Ids{kNi}), (Ids{3, 7, 9}));
  EXPECT_EQ(index.match(Ids{kNi, kHao}), (Ids{12}));
  EXPECT_EQ(index.match(Ids{kZhong, kGuo}), (Ids{40, 41}));
  EXPECT_EQ(index.match(Ids{kHao}), (Ids{5}));
  EXPECT_EQ(index.match(Ids{kZhong}), std::nullopt);
  EXPECT_EQ(index.match(Ids{kNi, kGuo}), std::nullopt);
  EXPECT_EQ(index.match(Ids{}), std::nullopt);
  // Bits above the low 16 are not stored and not compared.
  EXPECT_EQ(index.match(Ids{kNi | 0x10000}), (Ids{3, 7, 9}));
  // Only keys exactly one syllable longer count: the answer is 12 from [ni, hao], not 3 from [ni]
  // itself.
  EXPECT_EQ(index.matchFirstWithPrefix(Ids{kNi}), 12);
  EXPECT_EQ(index.matchFirstWithPrefix(Ids{kZhong}), 40);
  EXPECT_EQ(index.matchFirstWithPrefix(Ids{kHao}), std::nullopt);
}

TEST(PinyinDAT, WriterSortsByRawKeyBytesAndLaysOutVersion2) {
  PinyinDatWriter writer(2);
  writer.add({kBei}, {1});
  writer.add({kPai}, {2, -3});
  std::vector<uint8_t> expected = header(PinyinDAT::kMagic, 2, 2);
  ByteSink sink(expected);
  // pai (bytes 01 02) sorts before bei (02 01) although 0x201 > 0x102.
  const uint32_t lists = 16 + 2 * 16;
  for (uint16_t code : {kPai, kBei}) {
    sink.u16(code);
    for (int slot = 1; slot < 6; ++slot) sink.u16(0);
    // Two 16-byte entries after the 16-byte header put the first list at 48. It takes 2 count
    // bytes and two 4-byte ids, so bei's list starts at 58.
    sink.u32(code == kPai ? lists : lists + 2 + 8);
  }
  sink.u16(2);
  sink.i32(2);
  sink.i32(-3);
  sink.u16(1);
  sink.i32(1);
  EXPECT_EQ(writer.bytes(), expected);

  PinyinDAT index = readerOf(writer);
  EXPECT_EQ(index.slotCount(), 6);
  EXPECT_EQ(index.match(Ids{kPai}), (Ids{2, -3}));
  EXPECT_EQ(index.match(Ids{kBei}), (Ids{1}));
}

TEST(PinyinDAT, WriterRanksListsBestFirst) {
  PinyinDatWriter writer;
  // Scores are indexed by word id, so the four floats below cover ids 0 to 3. Id 1 is given twice
  // but comes back once.
  writer.add({kNi}, {0, 1, 2, 3, 1, 9});
  // Word 9 has no score and goes last; 1 and 3 tie and keep their order.
  writer.rankBy(std::vector<float>{-5.0f, -2.0f, -1.0f, -2.0f});
  EXPECT_EQ(readerOf(writer).match(Ids{kNi}), (Ids{2, 1, 3, 0, 9}));
}

TEST(PinyinDAT, WriterRefusesKeysItCannotStore) {
  PinyinDatWriter writer(2);
  EXPECT_THROW(writer.add({}, {1}), std::invalid_argument);
  // Seven codes do not fit the six slots of version 2.
  EXPECT_THROW(writer.add({kNi, kNi, kNi, kNi, kNi, kNi, kNi}, {1}), std::invalid_argument);
  // Zero fills the unused slots of an entry, so it cannot also be a syllable.
  EXPECT_THROW(writer.add({kNi, 0}, {1}), std::invalid_argument);
  EXPECT_THROW(writer.add({0x10000}, {1}), std::invalid_argument);
  // A list's length is stored in 16 bits, so 65535 ids is the most one key can hold and the next
  // add to it must fail.
  writer.add(std::vector<int32_t>{kNi}, std::vector<int32_t>(65535, 1));
  EXPECT_THROW(writer.add({kNi}, {1}), std::invalid_argument);
  EXPECT_THROW(writer.add(std::vector<int32_t>{kHao}, std::vector<int32_t>(65536, 1)), std::invalid_argument);
  // The refused key [hao] must leave no entry behind; only [ni] remains.
  EXPECT_EQ(writer.entryCount(), 1u);
  EXPECT_THROW(PinyinDatWriter(4), std::invalid_argument);
}

TEST(PinyinDAT, EmptyTable) {
  PinyinDAT index = readerOf(PinyinDatWriter());
  EXPECT_EQ(index.match(Ids{kNi}), std::nullopt);
  EXPECT_FALSE(index.hasPrefix(Ids{kNi}));
  // The empty prefix is found only when the table has at least one key; compare the HasPrefix
  // test.
  EXPECT_FALSE(index.hasPrefix(Ids{}));
  EXPECT_EQ(index.matchFirstWithPrefix(Ids{kNi}), std::nullopt);
}

TEST(PinyinDAT, KeyLengthLimitsOfBothVersions) {
  for (int32_t version : {2, 3}) {
    SCOPED_TRACE(version);
    const int slots = version == 2 ? 6 : 8;
    Ids full;
    // Filling every slot leaves no zero padding to end the key, so the slot count itself has to
    // bound the comparison.
    for (int i = 0; i < slots; ++i) full.push_back(i % 2 ? kHao : kNi);
    PinyinDatWriter writer(version);
    writer.add(full, Ids{77});
    PinyinDAT index = readerOf(writer);
    EXPECT_EQ(index.match(full), (Ids{77}));
    for (int length = 0; length <= slots; ++length) {
      EXPECT_TRUE(index.hasPrefix(Ids(full.begin(), full.begin() + length))) << length;
    }
    Ids tooLong = full;
    tooLong.push_back(kNi);
    EXPECT_EQ(index.match(tooLong), std::nullopt);
    EXPECT_FALSE(index.hasPrefix(tooLong));
    // No room for one more syllable.
    EXPECT_EQ(index.matchFirstWithPrefix(full), std::nullopt);
    // With one slot still free, the full key is exactly one syllable longer and is found.
    EXPECT_EQ(index.matchFirstWithPrefix(Ids(full.begin(), full.end() - 1)), 77);
  }
}

TEST(PinyinDAT, HasPrefix) {
  PinyinDatWriter writer;
  writer.add({kNi, kHao}, {1});
  writer.add({kZhong, kGuo, kNi}, {2});
  PinyinDAT index = readerOf(writer);
  EXPECT_TRUE(index.hasPrefix(Ids{}));
  EXPECT_TRUE(index.hasPrefix(Ids{kNi}));
  EXPECT_TRUE(index.hasPrefix(Ids{kZhong, kGuo}));
  EXPECT_TRUE(index.hasPrefix(Ids{kZhong, kGuo, kNi}));
  // Sorts between the two keys but begins neither.
  EXPECT_FALSE(index.hasPrefix(Ids{kNi, kZhong}));
  // Sorts before both keys, since hao's low byte 04 is below ni's 1f.
  EXPECT_FALSE(index.hasPrefix(Ids{kHao}));
  EXPECT_FALSE(index.hasPrefix(Ids{kNi, kHao, kHao}));
}

TEST(PinyinDAT, MatchFirstWithPrefixSkipsLongerKeysAndStopsAtAnEmptyList) {
  // kPai's low byte 01 sorts before kBei's 02, so [ni, pai, hao] stands
  // before [ni, bei].
  PinyinDatWriter writer;
  writer.add({kNi}, {1});
  writer.add({kNi, kPai, kHao}, {2});
  writer.add({kNi, kBei}, {3, 4});
  // The search passes over [ni] and the three-syllable key, then takes the first id of [ni, bei].
  EXPECT_EQ(readerOf(writer).matchFirstWithPrefix(Ids{kNi}), 3);

  writer.add({kNi, kPai}, {});
  PinyinDAT index = readerOf(writer);
  // A stored key with no ids gives an empty list, which differs from nullopt for a key that is
  // absent.
  EXPECT_EQ(index.match(Ids{kNi, kPai}), Ids{});
  // [ni, pai] is now the first key one syllable longer. Its empty list ends the search, so 3 from
  // [ni, bei] is not reached.
  EXPECT_EQ(index.matchFirstWithPrefix(Ids{kNi}), std::nullopt);
  EXPECT_EQ(index.matchFirstWithPrefix(Ids{kGuo}), std::nullopt);
}

TEST(PinyinDAT, MatchFirstWithPrefixExaminesAtMostAHundredEntries) {
  // [ni] itself counts as the first entry: with 98 longer keys [ni, pai] is the 100th and is
  // found, with 99 it is the 101st and is not.
  for (int32_t longer : {98, 99}) {
    PinyinDatWriter writer;
    writer.add({kNi}, {1});
    // Three-syllable keys [ni, 0x101, k] all sort before [ni, pai].
    for (int32_t k = 1; k <= longer; ++k) writer.add({kNi, 0x101, k}, {100 + k});
    writer.add({kNi, kPai}, {5});
    std::optional<int32_t> expected = longer == 98 ? std::optional<int32_t>(5) : std::nullopt;
    EXPECT_EQ(readerOf(writer).matchFirstWithPrefix(Ids{kNi}), expected) << longer;
  }
}

TEST(PinyinDAT, ListsOutsideTheFileAreAbsent) {
  PinyinDatWriter writer;
  writer.add({kNi}, {1, 2});
  writer.add({kNi, kHao}, {3});
  const std::vector<uint8_t> good = writer.bytes();
  // The list offset follows the header and eight 2-byte slots, at 32; the next entry's is 20 bytes
  // on, at 52.
  const size_t firstListField = 16 + 16;
  const size_t secondListField = firstListField + 20;
  const uint32_t size = static_cast<uint32_t>(good.size());
  // The file is 72 bytes long. Offset 71 leaves one byte where the count needs two, and the last
  // two values would be negative if read as signed 32-bit numbers.
  for (uint32_t offset : {size, size - 1, size + 100, 0xFFFFFFFFu, 0x80000000u}) {
    std::vector<uint8_t> bytes = good;
    patchU32(bytes, secondListField, offset);
    PinyinDAT index = PinyinDAT::forTesting(bytes);
    EXPECT_EQ(index.match(Ids{kNi, kHao}), std::nullopt) << offset;
    EXPECT_EQ(index.matchFirstWithPrefix(Ids{kNi}), std::nullopt) << offset;
    // One bad offset must not affect the other entries.
    EXPECT_EQ(index.match(Ids{kNi}), (Ids{1, 2}));
  }
  // A count that runs past the end: the last list claims 2 ids but holds 1.
  std::vector<uint8_t> bytes = good;
  // The last list is 2 count bytes and one 4-byte id, so size - 6 is the low byte of its count.
  bytes[bytes.size() - 6] = 2;
  EXPECT_EQ(PinyinDAT::forTesting(bytes).match(Ids{kNi, kHao}), std::nullopt);
}

TEST(PinyinDAT, ConstructionErrors) {
  std::vector<uint8_t> shortTable = header(PinyinDAT::kMagic, 3, 2);
  // Two version 3 entries take 40 bytes; 39 leaves the table one byte short.
  shortTable.resize(shortTable.size() + 39);
  std::vector<uint8_t> header15 = header(PinyinDAT::kMagic, 3, 0);
  header15.pop_back();
  struct Case {
    std::vector<uint8_t> bytes;
    std::string error;
  };
  // The magic is reported as signed hex, so 0xDEADBEEF appears as -21524111. The largest count
  // needs 16 + 16 * 2147483647 bytes, which only 64-bit arithmetic gets right.
  const std::vector<Case> cases = {
      {std::vector<uint8_t>(10, 0), "File too small"},
      {header15, "File too small"},
      {VocabWriter({"你"}).bytes(), "Invalid Magic: 564f4342"},
      {header(static_cast<int32_t>(0xDEADBEEF), 3, 0), "Invalid Magic: -21524111"},
      {header(PinyinDAT::kMagic, 4, 0), "Unsupported Version: 4"},
      {header(PinyinDAT::kMagic, 1, 0), "Unsupported Version: 1"},
      {header(PinyinDAT::kMagic, 3, -1), "Invalid entry count: -1"},
      {shortTable, "Syllable index truncated: 2 entries need 56 bytes, got 55"},
      {header(PinyinDAT::kMagic, 2, 0x7FFFFFFF),
       "Syllable index truncated: 2147483647 entries need 34359738368 bytes, got 16"},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::readerError<PinyinDAT>(c.bytes), c.error);
  // A header with no entries is a complete file, which shows that the errors above come from the
  // damage and not from the bare header.
  EXPECT_EQ(testing::readerError<PinyinDAT>(header(PinyinDAT::kMagic, 2, 0)), "<built>");
}

}  // namespace
}  // namespace zanvo
