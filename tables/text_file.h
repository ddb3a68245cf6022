// TextFile: a text file users hand to an import, read and decoded
// (TextDecoder) with one answer per cause of failure, so that each gets its
// own message. The size is checked before anything is read: a file over
// the limit costs no memory. While reading, memory stays within about
// twice the file's size (three times for GB18030).
//
// Causes, in the order they are checked:
//   unreadable   missing, a folder, no permission, a read error
//   tooLarge     more than `maxBytes` bytes
//   empty        no byte, a byte-order mark alone, or only blank lines
//   notText      binary data: a NUL or another control character than TAB,
//                LF, VT, FF, CR and ESC (or DEL), in the bytes of a file
//                without a UTF-16 mark (found before any decoding: no other
//                encoding puts such a byte inside a character) or in the
//                decoded text; UTF-16 without its mark looks like this too
//   undecodable  bytes no rule of TextDecoder decodes
//
// Thread-safety: stateless; any thread.
#ifndef ZANVO_TABLES_TEXT_FILE_H_
#define ZANVO_TABLES_TEXT_FILE_H_

#include <cstdint>
#include <string>

namespace zanvo::tables {

struct TextFile {
  enum class Problem { none, unreadable, tooLarge, empty, notText, undecodable };
  Problem problem = Problem::none;
  std::string utf8;    // the text, when there is no problem
  uint64_t bytes = 0;  // the file's size, when it could be asked
  int error = 0;       // errno, when unreadable

  static TextFile read(const std::string& path, uint64_t maxBytes);

  // What the user is told about `problem`, the file called `noun` (such as
  // "码表文件"), `maxBytes` its limit; "" when there is none.
  std::string problemText(const std::string& noun, uint64_t maxBytes) const;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_TEXT_FILE_H_
