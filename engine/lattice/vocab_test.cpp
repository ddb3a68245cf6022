/*
 * These tests cover the vocabulary reader, its writer and the GB18030 decoder below them.
 * Well-formed files come from VocabWriter, while image() and Vocab::forTesting build files with
 * chosen headers, offsets and string bytes. They hold the reader to two kinds of failure: a bad
 * header or offset table stops construction with an exact message, whereas a bad word only reads
 * as empty and leaves its neighbours readable.
 */
#include "engine/lattice/vocab.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/data_reader.h"
#include "engine/testing/test_env.h"
#include "tools/engine_data/byte_sink.h"
#include "tools/engine_data/vocab_writer.h"

namespace zanvo {
namespace {

// A file image with any header, offset table and string area.
std::vector<uint8_t> image(int32_t magic, int32_t version, int32_t count, const std::vector<int32_t>& offsets,
                           const std::vector<uint8_t>& blob = {}) {
  // `count` is written as given and not checked against offsets.size(), so a test can claim more
  // words than the table holds.
  std::vector<uint8_t> out;
  ByteSink sink(out);
  sink.i32(magic);
  sink.i32(version);
  sink.i32(count);
  for (int32_t offset : offsets) sink.i32(offset);
  out.insert(out.end(), blob.begin(), blob.end());
  return out;
}

TEST(Vocab, WriterRoundTripThroughAMappedFile) {
  // U+10000 and U+20000 take four-byte GB18030 sequences.
  std::vector<std::string> words = {"你", "你好", "", "\U00010000", "\U00020000字", "abc", "€"};
  testing::ScratchDir dir;
  std::string path = dir.file("zvo.vocab.bin");
  VocabWriter(words).writeFile(path);

  Vocab vocab(mapFile(path));
  ASSERT_EQ(vocab.size(), static_cast<int32_t>(words.size()));
  for (size_t id = 0; id < words.size(); ++id) EXPECT_EQ(vocab.get(static_cast<int32_t>(id)), words[id]) << id;
  EXPECT_EQ(vocab.get(-1), "");
  EXPECT_EQ(vocab.get(vocab.size()), "");
}

TEST(Vocab, WriterLaysOutTheFileByteForByte) {
  // The offsets 0, 2, 6 give the first word two bytes, C4 E3, and U+10000 the four bytes 90 30 81
  // 30.
  std::vector<uint8_t> expected = image(Vocab::kMagic, 1, 2, {0, 2, 6}, {0xC4, 0xE3, 0x90, 0x30, 0x81, 0x30});
  EXPECT_EQ(VocabWriter({"你", "\U00010000"}).bytes(), expected);
  // The magic 0x564F4342 is stored low byte first: 42 43 4F 56.
  EXPECT_EQ(std::vector<uint8_t>(expected.begin(), expected.begin() + 4),
            (std::vector<uint8_t>{'B', 'C', 'O', 'V'}));
}

TEST(Vocab, WriterRefusesInvalidUtf8) {
  // C3 opens a two-byte UTF-8 sequence that the string ends without completing. The explicit
  // length 1 keeps just that byte.
  EXPECT_THROW(VocabWriter({"ok", std::string("\xC3", 1)}), std::invalid_argument);
  EXPECT_THROW(VocabWriter({std::string("\xED\xA0\x80")}), std::invalid_argument);  // a lone surrogate
}

TEST(Vocab, ForTestingBuildsTheSameImage) {
  // Word 0 spans bytes 0 to 2 and mixes one- and two-byte characters; word 1 has equal offsets and
  // is empty.
  Vocab vocab = Vocab::forTesting({0, 3, 3}, {'a', 0xC4, 0xE3});
  EXPECT_EQ(vocab.size(), 2);
  EXPECT_EQ(vocab.get(0), "a你");
  EXPECT_EQ(vocab.get(1), "");

  // A single offset is the smallest valid table: no words, so id 0 is already out of range.
  Vocab none = Vocab::forTesting({0}, {});
  EXPECT_EQ(none.size(), 0);
  EXPECT_EQ(none.get(0), "");
  EXPECT_EQ(none.get(-1), "");
}

TEST(Vocab, UnreadableWordsAreEmptyWhileNeighboursDecode) {
  // Words: 你 | 0x80 alone | 你 cut short | 好 | a reversed pair | half a
  // four-byte sequence | 好.
  std::vector<uint8_t> blob = {0xC4, 0xE3, 0x80, 0xC4, 0xBA, 0xC3, 0x81, 0x30, 0xBA, 0xC3};
  // Word 4 runs from 6 back to 4. Word 5 covers bytes 4 to 7, a valid 好 followed by 81 30, and the
  // cut sequence empties the whole word, 好 included.
  Vocab vocab = Vocab::forTesting({0, 2, 3, 4, 6, 4, 8, 10}, blob);
  ASSERT_EQ(vocab.size(), 7);
  std::vector<std::string> expected = {"你", "", "", "好", "", "", "好"};
  for (int32_t id = 0; id < vocab.size(); ++id) EXPECT_EQ(vocab.get(id), expected[id]) << id;
}

TEST(Vocab, RangesOutsideTheStringAreaAreEmptyWords) {
  // The string area holds one word, 你; each table adds a word whose range
  // starts before the area (inside the offset table), runs past the file's end
  // or spans offsets whose difference overflows 32 bits.
  const int32_t big = 0x7FFFFFFF;
  struct Case {
    std::vector<int32_t> offsets;
    std::vector<std::string> words;
  };
  // With three offsets the string area starts at 24, so a start of -4 would read the last offset
  // as text. The span from -big to big is 0xFFFFFFFE, which would be -2 in 32 bits.
  const std::vector<Case> cases = {
      {{-4, 0, 2}, {"", "你"}},
      {{0, 2, 3}, {"你", ""}},
      {{0, 2, big}, {"你", ""}},
      {{-big, big}, {""}},
      {{big, -big}, {""}},
  };
  for (const Case& c : cases) {
    Vocab vocab = Vocab::forTesting(c.offsets, {0xC4, 0xE3});
    ASSERT_EQ(vocab.size(), static_cast<int32_t>(c.words.size()));
    for (int32_t id = 0; id < vocab.size(); ++id) EXPECT_EQ(vocab.get(id), c.words[id]) << c.offsets[0] << " " << id;
  }
}

TEST(Vocab, ConstructionErrors) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string error;
  };
  // Checks run in file order, so the first image reports its magic although its version is also
  // unsupported and its table is absent. The largest count needs 12 + 4 * 2147483648 = 8589934604
  // bytes, a sum that must be done in 64 bits.
  const std::vector<Case> cases = {
      {image(0x50594944, 3, 0, {}), "Invalid Vocab Magic: 50594944"},
      {image(static_cast<int32_t>(0x80000000), 1, 0, {0}), "Invalid Vocab Magic: -80000000"},
      {image(-1, 1, 0, {0}), "Invalid Vocab Magic: -1"},
      {image(0, 1, 0, {0}), "Invalid Vocab Magic: 0"},
      {image(Vocab::kMagic, 2, 0, {0}), "Unsupported Version: 2"},
      {image(Vocab::kMagic, 1, -1, {0}), "Invalid Vocab count: -1"},
      {image(Vocab::kMagic, 1, -2, {0}), "Invalid Vocab count: -2"},
      {{}, "Vocab file truncated: the magic needs 4 bytes, got 0"},
      {{'B', 'C', 'O'}, "Vocab file truncated: the magic needs 4 bytes, got 3"},
      {{'B', 'C', 'O', 'V', 1, 0}, "Vocab file truncated: the version needs 8 bytes, got 6"},
      {{'B', 'C', 'O', 'V', 1, 0, 0, 0, 0}, "Vocab file truncated: the header needs 12 bytes, got 9"},
      {image(Vocab::kMagic, 1, 2, {0, 1}), "Vocab file truncated: the offset table of 2 words needs 24 bytes, got 20"},
      {image(Vocab::kMagic, 1, 0x7FFFFFFF, {0}),
       "Vocab file truncated: the offset table of 2147483647 words needs 8589934604 bytes, got 16"},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::readerError<Vocab>(c.bytes), c.error);
}

TEST(Vocab, SharedReaderServesManyThreads) {
  std::vector<std::string> words;
  for (int i = 0; i < 200; ++i) words.push_back("词" + std::to_string(i) + "\U00020000");
  Vocab vocab(std::make_shared<HeapMemoryBuffer>(VocabWriter(words).bytes()));
  std::vector<std::thread> threads;
  // Each thread adds to its own element, so the counters need no lock; they are compared only
  // after every join.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (int32_t id = 0; id < vocab.size(); ++id) mismatches[t] += vocab.get(id) != words[id];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(DecodeGB18030, RangesAndLengths) {
  std::vector<uint8_t> bytes = {'x', 0xC4, 0xE3, 0x95, 0x32, 0x82, 0x36};
  // Six bytes from index 1 hold a two-byte and a four-byte sequence.
  EXPECT_EQ(decodeGB18030(bytes, 1, 6), "你\U00020000");
  EXPECT_EQ(decodeGB18030(bytes, 0, 1), "x");
  EXPECT_EQ(decodeGB18030(bytes, 1, 1), "");  // half a character
  // A length of zero or less is answered before the offset is looked at.
  EXPECT_EQ(decodeGB18030(bytes, 99, 0), "");
  EXPECT_EQ(decodeGB18030(bytes, 0, -5), "");
  EXPECT_THROW(decodeGB18030(bytes, 7, 1), std::out_of_range);
  // Starts inside the seven bytes but would end at 8.
  EXPECT_THROW(decodeGB18030(bytes, 5, 3), std::out_of_range);
  EXPECT_THROW(decodeGB18030(bytes, -1, 2), std::out_of_range);
}

}  // namespace
}  // namespace zanvo
