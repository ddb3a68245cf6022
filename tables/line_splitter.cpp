#include "tables/line_splitter.h"

namespace zanvo::tables {

std::vector<std::string_view> splitLines(std::string_view text, NextLine nel) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    size_t terminator = 0;
    if (c == '\n') {
      terminator = 1;
    } else if (c == '\r') {
      terminator = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      terminator = 3;
    } else if (c == '\xC2' && nel == NextLine::endsLine && i + 1 < text.size() && text[i + 1] == '\x85') {
      terminator = 2;
    }
    if (terminator == 0) {
      ++i;
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    i += terminator;
    start = i;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace zanvo::tables
