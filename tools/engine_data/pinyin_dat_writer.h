// PinyinDatWriter: builds the syllable index zvo.pydat that PinyinDAT
// (engine/lattice/pinyin_dat.h, where the format is described) reads.
//
//   PinyinDatWriter index;                        // version 3: keys of 1..8
//   index.add({0x71f, 0xb04}, {12});              // ni'hao -> word 12
//   index.add({0x71f}, {3, 7});                   // ni -> words 3 and 7
//   index.rankBy(unigramLogProbs);                // each list best first
//   index.writeFile(dir + "/zvo.pydat");
//
// Entries come out sorted by their raw key bytes, as the reader's binary search
// needs, whatever order they were added in. Keys hold full syllables only.
#ifndef ZANVO_TOOLS_ENGINE_DATA_PINYIN_DAT_WRITER_H_
#define ZANVO_TOOLS_ENGINE_DATA_PINYIN_DAT_WRITER_H_

#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace zanvo {

class PinyinDatWriter {
 public:
  // `version` 2 (keys of up to 6 syllables) or 3 (up to 8); throws
  // std::invalid_argument for any other.
  explicit PinyinDatWriter(int32_t version = 3);

  // Appends `ids` to the list of the key `syllables`, after the ids that
  // earlier calls gave the same key. Throws std::invalid_argument for a key of
  // no syllable or more than the version's slots, for a code that is 0 or does
  // not fit in 16 bits, and for a list that would pass 65535 ids. A key added
  // with no ids holds an empty list, which stops the reader's
  // matchFirstWithPrefix at that entry: shipped data should have none.
  void add(std::span<const int32_t> syllables, std::span<const int32_t> ids);
  void add(std::initializer_list<int32_t> syllables, std::initializer_list<int32_t> ids) {
    add(std::span<const int32_t>(syllables.begin(), syllables.size()),
        std::span<const int32_t>(ids.begin(), ids.size()));
  }

  // Orders every list best first by score[id], higher first; equal scores keep
  // their order, an id missing from `score` goes last, and a repeated id keeps
  // only its first place.
  void rankBy(std::span<const float> score);

  size_t entryCount() const { return lists_.size(); }
  // The complete file image. Throws std::invalid_argument when it would reach
  // 4 GiB (list offsets are 32-bit).
  std::vector<uint8_t> bytes() const;
  void writeFile(const std::string& path) const;

 private:
  int32_t version_;
  int slots_;
  // Key bytes as stored (u16 little-endian slots, zero padded) -> ids. The
  // map's order, lexicographic over unsigned bytes, is the file's order.
  std::map<std::vector<uint8_t>, std::vector<int32_t>> lists_;
};

}  // namespace zanvo

#endif  // ZANVO_TOOLS_ENGINE_DATA_PINYIN_DAT_WRITER_H_
