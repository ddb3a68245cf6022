/*
 * Keeps a whole property-list dictionary and offers typed access to the lines and prefix
 * dictionaries in it. Reading and writing pass the dictionary through complete, so entries that
 * line() and prefixes() cannot show survive an edit of others. The getters turn a missing or
 * mistyped value into an empty result, while the setters replace whatever stood under the key. Two
 * free functions find the map files of a folder and resolve a map's name to a path.
 */
#include "tables/boot_button_map.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/utils/plist_tool.h"
#include "platform/file_io.h"

namespace zanvo::tables {

// Built on the first call and shared afterwards. The mark takes three bytes in UTF-8, so a marked
// key has size 4 and a plain one size 1.
const std::vector<std::string>& BootButtonMap::rowKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (char c = 'a'; c <= 'z'; ++c) {
      out.emplace_back(1, c);
      out.push_back(std::string(1, c) + std::string(kSwipeMark));
    }
    return out;
  }();
  return keys;
}

std::string BootButtonMap::prefixKey(std::string_view rowKey) {
  return std::string(kPrefixKeyStart) + std::string(rowKey);
}

const BootButtonMap& BootButtonMap::defaults() {
  static const BootButtonMap map = [] {
    PlistDict d = {
        {"a", "！"},           {"b", "%"},           {"c", "”"},           {"d", "、"},
        {"e", "+"},            {"f", "#繁简切换"},   {"g", "·"},           {"h", "《》#光标左移"},
        {"i", "，"},           {"j", "“”#光标左移"}, {"k", "（）#光标左移"}, {"l", "【】#光标左移"},
        {"m", "‘’#光标左移"},  {"n", "#行尾"},       {"o", "←"},           {"p", "→"},
        {"q", "#"},            {"r", "-"},           {"s", "……"},          {"t", "="},
        {"u", "#撤销上屏"},    {"v", "——"},          {"w", "？"},          {"x", "_"},
        {"y", "@"},            {"z", "“"},           {";", "；"},          {"'⇣", "‘"},
    };
    // The size test picks the marked keys. The 28 lines above, 26 empty lines and 52 prefix
    // dictionaries make 106 entries.
    for (const std::string& key : rowKeys()) {
      if (key.size() > 1) d.emplace(key, "");
      d.emplace(prefixKey(key), PlistDict{});
    }
    return BootButtonMap(std::move(d));
  }();
  return map;
}

std::optional<BootButtonMap> BootButtonMap::read(const std::string& path) {
  FileContents file = readWholeFile(path);
  if (file.status != FileContents::Status::Ok) return std::nullopt;
  std::optional<PlistDict> dict = parsePlistDict(file.bytes);
  if (!dict) return std::nullopt;
  return BootButtonMap(std::move(*dict));
}

bool BootButtonMap::write(const std::string& path) const {
  // A writer that throws is reported like one that returns false.
  try {
    return getPlistTool()->writePlist(path, PlistValue(entries_));
  } catch (const std::exception&) {
    return false;
  }
}

std::string BootButtonMap::line(const std::string& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return {};
  const std::string* text = it->second.string();
  return text ? *text : std::string();
}

void BootButtonMap::setLine(const std::string& key, std::string line) { entries_[key] = PlistValue(std::move(line)); }

BootButtonMap::Prefixes BootButtonMap::prefixes(const std::string& prefixKey) const {
  Prefixes out;
  auto it = entries_.find(prefixKey);
  if (it == entries_.end()) return out;
  const PlistDict* dict = it->second.dict();
  if (!dict) return out;
  for (const auto& [prefix, value] : *dict) {
    // Values left out here are lost if the result is handed back to setPrefixes, which builds a
    // new dictionary.
    if (const std::string* text = value.string()) out.emplace_back(prefix, *text);
  }
  return out;
}

void BootButtonMap::setPrefixes(const std::string& prefixKey, const Prefixes& pairs) {
  PlistDict dict;
  for (const auto& [prefix, line] : pairs) dict[prefix] = PlistValue(line);
  // Without pairs the key stays, with an empty dictionary.
  entries_[prefixKey] = PlistValue(std::move(dict));
}

std::vector<std::string> listBootButtonMaps(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::error_code ec;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, ec);
  // A missing folder sets ec at once and the loop never runs. An error further on ends the walk,
  // and the names found so far are returned.
  for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
    const fs::path relative = walk->path().lexically_relative(folder);
    const std::string name = relative.generic_string();
    if (name.ends_with(".plist")) out.push_back(name);
  }
  // Directory iteration has no defined order.
  std::sort(out.begin(), out.end());
  return out;
}

InsidePath bootButtonMapPath(const std::string& folder, const std::string& name) {
  return pathInside(folder, name, true);
}

}  // namespace zanvo::tables
