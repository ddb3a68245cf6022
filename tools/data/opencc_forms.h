// Traditional forms of simplified characters from OpenCC's character
// dictionary (STCharacters.ocd2): all forms it lists, most common first; and
// OpenCC's conversion of whole texts by one of its configurations (t2s.json:
// traditional to simplified, phrases first).
#ifndef ZANVO_TOOLS_DATA_OPENCC_FORMS_H_
#define ZANVO_TOOLS_DATA_OPENCC_FORMS_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::data {

class OpenccForms {
 public:
  // Loads the dictionary at `path`; fails with MissingSource when it cannot.
  explicit OpenccForms(const std::string& path);
  ~OpenccForms();

  // The forms of `ch`; empty when the dictionary has none.
  std::vector<std::string> traditional(std::string_view ch) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class OpenccConverter {
 public:
  // Loads the configuration at `path` and its dictionaries; fails with
  // MissingSource when it cannot.
  explicit OpenccConverter(const std::string& path);
  ~OpenccConverter();

  std::string convert(const std::string& text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_OPENCC_FORMS_H_
