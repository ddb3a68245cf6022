// The one line splitter of text files users hand us. A line ends with LF,
// CR, CR LF, LINE SEPARATOR (U+2028) or PARAGRAPH SEPARATOR (U+2029), and
// with NEL (U+0085) for the formats that count it. Terminators are not part
// of a line; the terminator of the last line is optional and adds no line,
// so "a\n" is one line, "a\n\n" two (the second empty) and "" none.
//
// Thread-safety: stateless; any thread.
#ifndef ZANVO_TABLES_LINE_SPLITTER_H_
#define ZANVO_TABLES_LINE_SPLITTER_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace zanvo::tables {

enum class NextLine { isText, endsLine };

// The lines of UTF-8 `text`, as views into it.
std::vector<std::string_view> splitLines(std::string_view text, NextLine nel);
size_t countLines(std::string_view text, NextLine nel);

// The same lines one at a time, for texts too long to hold a view of each.
class LineCursor {
 public:
  LineCursor(std::string_view text, NextLine nel) : text_(text), nel_(nel) {}
  // The next line; false after the last.
  bool next(std::string_view& line);

 private:
  std::string_view text_;
  NextLine nel_;
  size_t start_ = 0;
};

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_LINE_SPLITTER_H_
