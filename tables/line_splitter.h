// The one line splitter of text files users hand us. A line ends with LF,
// CR, CR LF, LINE SEPARATOR (U+2028) or PARAGRAPH SEPARATOR (U+2029), and
// with NEL (U+0085) for the formats that count it. Terminators are not part
// of a line; the terminator of the last line is optional and adds no line,
// so "a\n" is one line, "a\n\n" two (the second empty) and "" none.
//
// Thread-safety: stateless; any thread.
#ifndef ZANVO_TABLES_LINE_SPLITTER_H_
#define ZANVO_TABLES_LINE_SPLITTER_H_

#include <string_view>
#include <vector>

namespace zanvo::tables {

enum class NextLine { isText, endsLine };

// The lines of UTF-8 `text`, as views into it.
std::vector<std::string_view> splitLines(std::string_view text, NextLine nel);

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_LINE_SPLITTER_H_
