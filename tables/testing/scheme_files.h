// Double-pinyin scheme files for tests: a small sound one, and the broken
// ones a user may put into KeyMaps (empty, cut off, random bytes), which no
// path may put in force.
#ifndef ZANVO_TABLES_TESTING_SCHEME_FILES_H_
#define ZANVO_TABLES_TESTING_SCHEME_FILES_H_

#include <string>
#include <utility>
#include <vector>

namespace zanvo::tables::testing {

// A 2.0 scheme, XML: key b types `initial`, key a types `final` (b + a
// types their syllable when there is one).
inline std::string schemeFileText(const std::string& initial = "b", const std::string& final = "a") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>Version</key><string>2.0</string>"
         "<key>Sheng</key><dict><key>b</key><string>" +
         initial +
         "</string></dict>"
         "<key>Yun</key><dict><key>a</key><string>" +
         final + "</string></dict></dict></plist>\n";
}

// What each broken file is, and its bytes.
inline std::vector<std::pair<std::string, std::string>> brokenSchemeFiles() {
  const std::string whole = schemeFileText("zh", "ong");
  return {
      {"empty", ""},
      {"cut off", whole.substr(0, whole.size() / 2)},
      {"random bytes", std::string("\x93\x07\xff\0bplist00\x01\xfe\x42\x13", 14)},
      {"no syllable", "<plist version=\"1.0\"><dict><key>Version</key><string>2.0</string>"
                      "<key>Sheng</key><dict/><key>Yun</key><dict/><key>Special</key><dict/></dict></plist>\n"},
  };
}

}  // namespace zanvo::tables::testing

#endif  // ZANVO_TABLES_TESTING_SCHEME_FILES_H_
