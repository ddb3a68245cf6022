// TextDecoder: the bytes of a text file users hand us (code tables, phrase
// lists, word lists) as UTF-8, by fixed rules rather than guessing, so that
// the same file always reads the same way:
//   1. a byte-order mark decides: EF BB BF is UTF-8, FF FE UTF-16 little
//      endian, FE FF UTF-16 big endian; the mark is not part of the text and
//      the rest must be well-formed in that encoding;
//   2. otherwise well-formed UTF-8;
//   3. otherwise well-formed GB18030 (through iconv).
// Bytes that none of these accepts (0x80 0xFF 0xFF, for one) decode to
// nothing. Empty input is the empty UTF-8 text.
//
// Thread-safety: stateless; any thread.
#ifndef ZANVO_TABLES_TEXT_DECODER_H_
#define ZANVO_TABLES_TEXT_DECODER_H_

#include <optional>
#include <string>
#include <string_view>

namespace zanvo::tables {

enum class TextEncoding { utf8, utf8WithMark, utf16LittleEndian, utf16BigEndian, gb18030 };

struct DecodedText {
  std::string utf8;
  TextEncoding encoding = TextEncoding::utf8;
};

class TextDecoder {
 public:
  static std::optional<DecodedText> decode(std::string_view bytes);
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_TEXT_DECODER_H_
