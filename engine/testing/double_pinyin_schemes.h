// Double-pinyin schemes for the translator's tests.
#ifndef ZANVO_ENGINE_TESTING_DOUBLE_PINYIN_SCHEMES_H_
#define ZANVO_ENGINE_TESTING_DOUBLE_PINYIN_SCHEMES_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/utils/plist_value.h"

namespace zanvo::testing {

using TextMap = std::map<std::string, std::string>;

// A scheme map with the three sections and the given version.
PlistDict makeScheme(const TextMap& sheng, const TextMap& yun, const TextMap& special,
                     std::string version = "2.0");

// 小鹤双拼 as its published key table has it: "Sheng" holds only the keys
// that do not type their own letter (v zh, i ch, u sh), "Yun" leaves a and e
// to their own letters, and "Special" holds the zero-initial codes (aa, ah,
// eg, ...). So it also exercises the letter fallbacks.
PlistDict xiaoheScheme();

// The names of the double-pinyin schemes that ship in resources/KeyMaps/.
const std::vector<std::string>& shippedSchemeNames();

// A shipped scheme read with the property-list tool from the source tree.
PlistDict shippedScheme(std::string_view name);

// The spellings of codes ("" for a code without spelling).
std::vector<std::string> spell(const std::vector<int32_t>& codes);

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_DOUBLE_PINYIN_SCHEMES_H_
