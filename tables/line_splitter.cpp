#include "tables/line_splitter.h"

namespace zanvo::tables {

bool LineCursor::next(std::string_view& line) {
  if (start_ >= text_.size()) return false;
  for (size_t i = start_; i < text_.size(); ++i) {
    const char c = text_[i];
    size_t terminator = 0;
    if (c == '\n') {
      terminator = 1;
    } else if (c == '\r') {
      terminator = i + 1 < text_.size() && text_[i + 1] == '\n' ? 2 : 1;
    } else if (c == '\xE2' && i + 2 < text_.size() && text_[i + 1] == '\x80' &&
               (text_[i + 2] == '\xA8' || text_[i + 2] == '\xA9')) {
      terminator = 3;
    } else if (c == '\xC2' && nel_ == NextLine::endsLine && i + 1 < text_.size() && text_[i + 1] == '\x85') {
      terminator = 2;
    }
    if (terminator == 0) continue;
    line = text_.substr(start_, i - start_);
    start_ = i + terminator;
    return true;
  }
  line = text_.substr(start_);
  start_ = text_.size();
  return true;
}

std::vector<std::string_view> splitLines(std::string_view text, NextLine nel) {
  std::vector<std::string_view> lines;
  LineCursor cursor(text, nel);
  for (std::string_view line; cursor.next(line);) lines.push_back(line);
  return lines;
}

size_t countLines(std::string_view text, NextLine nel) {
  size_t count = 0;
  LineCursor cursor(text, nel);
  for (std::string_view line; cursor.next(line);) ++count;
  return count;
}

}  // namespace zanvo::tables
