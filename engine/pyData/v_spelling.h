// How a double-pinyin scheme's values spelled with v are read: "van" as
// uan, "ve" as ue, "vn" as un, in that order, each replaced left to right
// without rescanning what it put in. Double2Pinyin reads a scheme so; the
// settings program's check of a scheme (tables/double_pinyin_scheme) must
// read it the same way without linking the engine, hence a header alone.
#ifndef ZANVO_ENGINE_PYDATA_V_SPELLING_H_
#define ZANVO_ENGINE_PYDATA_V_SPELLING_H_

#include <string>
#include <string_view>
#include <utility>

namespace zanvo {

inline std::string respelledV(std::string text) {
  if (text.find('v') == std::string::npos) return text;
  for (const auto& [from, to] : {std::pair<std::string_view, std::string_view>{"van", "uan"}, {"ve", "ue"},
                                 {"vn", "un"}}) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

}  // namespace zanvo

#endif  // ZANVO_ENGINE_PYDATA_V_SPELLING_H_
