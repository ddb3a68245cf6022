#include "tools/data/source_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace zanvo::data {

MissingSource::MissingSource(const std::string& path, const std::string& source)
    : std::runtime_error("missing source: " + path + " (" + source + ")") {}

std::string readSourceFile(const std::string& path, const std::string& source) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MissingSource(path, source);
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) throw MissingSource(path, source + ", unreadable: " + std::strerror(errno));
  return std::move(out).str();
}

void forEachLine(std::string_view text,
                 const std::function<void(std::string_view line, size_t number)>& fn) {
  size_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line, ++number);
    start = next;
  }
}

std::vector<std::string_view> splitText(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace zanvo::data
