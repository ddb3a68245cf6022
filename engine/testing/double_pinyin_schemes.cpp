/*
 * Builds double-pinyin scheme maps for tests, either from tables in code or from property lists in
 * the source tree, and spells syllable codes back as text. Both sources give a PlistDict, so a
 * test can handle a hand-written scheme and a shipped one alike.
 */
#include "engine/testing/double_pinyin_schemes.h"

#include "engine/pyData/py_string.h"
#include "engine/testing/test_env.h"
#include "engine/utils/plist_tool.h"

namespace zanvo::testing {
namespace {

PlistValue section(const TextMap& entries) {
  PlistDict dict;
  // TextMap keys are unique, so emplace drops no entry.
  for (const auto& [key, value] : entries) dict.emplace(key, PlistValue(value));
  return PlistValue(std::move(dict));
}

}  // namespace

PlistDict makeScheme(const TextMap& sheng, const TextMap& yun, const TextMap& special, std::string version) {
  return PlistDict{{"Version", PlistValue(std::move(version))},
                   {"Sheng", section(sheng)},
                   {"Yun", section(yun)},
                   {"Special", section(special)}};
}

// A "|" in a value separates the finals that share one key: "o" stands for both uo and o, "s" for
// iong and ong.
PlistDict xiaoheScheme() {
  return makeScheme({{"v", "zh"}, {"i", "ch"}, {"u", "sh"}},
                    {{"q", "iu"},        {"w", "ei"},  {"r", "uan"},       {"t", "ve"},  {"y", "un"},
                     {"u", "u"},         {"i", "i"},   {"o", "uo|o"},      {"p", "ie"},  {"s", "iong|ong"},
                     {"d", "ai"},        {"f", "en"},  {"g", "eng"},       {"h", "ang"}, {"j", "an"},
                     {"k", "uai|ing"},   {"l", "iang|uang"}, {"z", "ou"},  {"x", "ia|ua"}, {"c", "ao"},
                     {"v", "ui|v"},      {"b", "in"},  {"n", "iao"},       {"m", "ian"}},
                    {{"aa", "a"}, {"ai", "ai"}, {"an", "an"}, {"ah", "ang"}, {"ao", "ao"}, {"ee", "e"},
                     {"ei", "ei"}, {"en", "en"}, {"eg", "eng"}, {"er", "er"}, {"oo", "o"}, {"ou", "ou"}});
}

const std::vector<std::string>& shippedSchemeNames() {
  // The order of the settings' list of built-in schemes.
  static const std::vector<std::string> kNames = {
      "智能ABC",  "小浪双拼", "紫光拼音",  "自然码",    "拼音加加", "微软双拼2003", "微软双拼2003标准版",
      "大牛双拼", "键道3",    "星空键道6", "国标双拼", "小鹳双拼"};
  // The list is built on the first call and then kept, so the returned reference stays valid.
  return kNames;
}

PlistDict shippedScheme(std::string_view name) {
  const std::string relative = "resources/KeyMaps/" + std::string(name) + ".plist";
  return getPlistTool()->readPlistDict(sourcePath(relative).string());
}

// pyList2s works on a list of code lists, so the codes are wrapped as its one element and the
// first result is taken.
std::vector<std::string> spell(const std::vector<int32_t>& codes) {
  return PyString::pyList2s({codes}).front();
}

}  // namespace zanvo::testing
