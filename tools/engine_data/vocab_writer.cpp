/*
 * Joins the words into one GB18030 string area with a table of offsets, then writes a header, the
 * offsets and the area. Encoding and limit checks happen in the constructor, so bytes() only has
 * to copy.
 */
#include "tools/engine_data/vocab_writer.h"

#include <limits>
#include <stdexcept>

#include "engine/lattice/vocab.h"
#include "tools/engine_data/byte_sink.h"
#include "tools/engine_data/data_file.h"
#include "tools/engine_data/gb18030.h"

namespace zanvo {

VocabWriter::VocabWriter(const std::vector<std::string>& words) {
  constexpr size_t kMaxArea = std::numeric_limits<int32_t>::max();
  if (words.size() >= kMaxArea / 4) throw std::invalid_argument("Too many words for a vocabulary");
  offsets_.reserve(words.size() + 1);
  // The leading 0 makes word i span offsets_[i] to offsets_[i + 1]: "你", "你好" give 0, 2, 6. size()
  // relies on this one extra entry.
  offsets_.push_back(0);
  for (size_t id = 0; id < words.size(); ++id) {
    std::vector<uint8_t> encoded;
    try {
      encoded = encodeGB18030(words[id]);
    } catch (const std::invalid_argument&) {
      throw std::invalid_argument("Word " + std::to_string(id) + " is not valid UTF-8");
    }
    // Comparing with the room left avoids overflow in a sum; area_ never exceeds kMaxArea, so the
    // subtraction cannot wrap.
    if (encoded.size() > kMaxArea - area_.size()) {
      throw std::invalid_argument("Vocabulary string area reaches 2 GiB at word " + std::to_string(id));
    }
    area_.insert(area_.end(), encoded.begin(), encoded.end());
    offsets_.push_back(static_cast<int32_t>(area_.size()));
  }
}

std::vector<uint8_t> VocabWriter::bytes() const {
  std::vector<uint8_t> out;
  out.reserve(12 + 4 * offsets_.size() + area_.size());
  ByteSink sink(out);
  sink.i32(Vocab::kMagic);
  sink.i32(Vocab::kVersion);
  sink.i32(size());
  for (int32_t offset : offsets_) sink.i32(offset);
  out.insert(out.end(), area_.begin(), area_.end());
  return out;
}

void VocabWriter::writeFile(const std::string& path) const { writeDataFile(path, bytes()); }

}  // namespace zanvo
