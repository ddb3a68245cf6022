// VocabWriter: builds the vocabulary file zvo.vocab.bin that Vocab
// (engine/lattice/vocab.h, where the format is described) reads.
//
//   VocabWriter vocab({"你", "你好", "中国"});   // word id = position
//   vocab.writeFile(dir + "/zvo.vocab.bin");
//
// The same ids key the syllable index and the language model.
#ifndef ZANVO_TOOLS_ENGINE_DATA_VOCAB_WRITER_H_
#define ZANVO_TOOLS_ENGINE_DATA_VOCAB_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace zanvo {

class VocabWriter {
 public:
  // `words` in UTF-8; word i gets id i. Encodes every word to GB18030 at once.
  // Throws std::invalid_argument naming the id of a word that is not valid
  // UTF-8, or when the string area would reach 2 GiB.
  explicit VocabWriter(const std::vector<std::string>& words);

  int32_t size() const { return static_cast<int32_t>(offsets_.size()) - 1; }
  // The complete file image.
  std::vector<uint8_t> bytes() const;
  void writeFile(const std::string& path) const;

 private:
  std::vector<int32_t> offsets_;
  std::vector<uint8_t> area_;
};

}  // namespace zanvo

#endif  // ZANVO_TOOLS_ENGINE_DATA_VOCAB_WRITER_H_
