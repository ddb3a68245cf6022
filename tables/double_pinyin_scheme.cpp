#include "tables/double_pinyin_scheme.h"

#include <exception>
#include <string_view>

#include "engine/utils/plist_tool.h"
#include "platform/file_io.h"

namespace zanvo::tables {

PlistDict defaultScheme() {
  return {{kSpecialKey, PlistDict{}}, {kShengKey, PlistDict{}}, {kYunKey, PlistDict{}},
          {kSchemeVersionKey, kSchemeVersion}};
}

PlistDict readSchemeFile(const std::string& path) {
  const PlistDict file = getPlistTool()->readPlistDict(path);
  const PlistValue* version = file.count(kSchemeVersionKey) ? &file.at(kSchemeVersionKey) : nullptr;
  if (version && version->string() && *version->string() == kSchemeVersion) return file;
  PlistDict scheme = defaultScheme();
  PlistDict special;
  for (const auto& [key, value] : file) {
    if (value.string()) special.emplace(key, value);
  }
  scheme[kSpecialKey] = std::move(special);
  return scheme;
}

std::optional<SchemeTable> schemeTable(const PlistDict& scheme, const std::string& key) {
  auto it = scheme.find(key);
  if (it == scheme.end() || !it->second.dict()) return std::nullopt;
  SchemeTable table;
  for (const auto& [k, v] : *it->second.dict()) {
    if (!v.string()) return std::nullopt;
    table.emplace(k, *v.string());
  }
  return table;
}

bool writeSchemeFile(const std::string& path, const PlistDict& scheme, std::string* error) {
  PlistBytes bytes;
  try {
    bytes = getPlistTool()->writePlistToData(PlistValue(scheme));
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             error);
}

}  // namespace zanvo::tables
