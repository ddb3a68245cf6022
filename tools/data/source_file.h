// Reading the open-data inputs of the data build.
//
// Every input file belongs to a named source (a Debian or npm package); a file
// that is missing stops the build with an error that names that source, so
// that the message says what to install or fetch.
#ifndef ZANVO_TOOLS_DATA_SOURCE_FILE_H_
#define ZANVO_TOOLS_DATA_SOURCE_FILE_H_

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::data {

// An input of the build is missing or unreadable.
class MissingSource : public std::runtime_error {
 public:
  MissingSource(const std::string& path, const std::string& source);
};

// A source file is there but its content cannot be used.
class MalformedSource : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole file at `path`. `source` names where the file comes from, e.g.
// "Debian source package libime (scripts/setup fetches it)".
std::string readSourceFile(const std::string& path, const std::string& source);

// Calls `fn` for every line of `text` (without its "\n" or "\r\n"), with the
// line's number counted from 1. A last line without terminator counts; the
// terminator after the last line adds no empty line.
void forEachLine(std::string_view text,
                 const std::function<void(std::string_view line, size_t number)>& fn);

// `text` split at every occurrence of `sep` (empty pieces kept).
std::vector<std::string_view> splitText(std::string_view text, char sep);

// Appends the UTF-8 form of code point `cp`.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_SOURCE_FILE_H_
