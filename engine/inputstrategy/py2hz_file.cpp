/*
 * Turns a character-list resource into a map, trying a strict forward-only scan before the general
 * property-list reader. readPy2hzResource() loads the bytes and hands them to scanPlainTextDict(),
 * whose pairs are views into those bytes, so the bytes must live until addPy2hzEntry() has copied
 * each pair. At the first departure from the expected form the scan gives up whole, and the
 * general reader then starts on a still empty map.
 */
#include "engine/inputstrategy/py2hz_file.h"

#include <fstream>
#include <iterator>

#include "engine/inputstrategy/text_characters.h"
#include "engine/utils/plist_tool.h"
#include "engine/utils/resource_locator.h"

namespace zanvo {
namespace {

bool isPy2hzSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A cursor over the text that only moves forward.
struct Py2hzScan {
  std::string_view rest;

  void skipSpace() {
    size_t i = 0;
    while (i < rest.size() && isPy2hzSpace(rest[i])) ++i;
    rest.remove_prefix(i);
  }
  // Consumes `token` after optional whitespace.
  bool take(std::string_view token) {
    // The blanks stay consumed even when the token does not match, so several tokens can be tried
    // in turn. textUntil() skips none, which keeps the blanks at the start of a text.
    skipSpace();
    if (!rest.starts_with(token)) return false;
    rest.remove_prefix(token.size());
    return true;
  }
  // Consumes a declaration or processing instruction "<?…?>" / "<!…>" whole.
  bool takeMarkup(std::string_view open, std::string_view close) {
    if (!take(open)) return false;
    // The first `close` ends the markup. A DOCTYPE with inner declarations is thus cut at the
    // first '>' inside it, and what remains fails the plist test that follows.
    const size_t end = rest.find(close);
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + close.size());
    return true;
  }
  // The characters up to `close`, which is consumed; none holding '<' or
  // '&' (markup or an entity: the general reader's business).
  std::optional<std::string_view> textUntil(std::string_view close) {
    // The next '<' must begin `close` itself, so a nested tag is refused. Directly at `close`,
    // `end` is 0 and the answer is an empty view, not nullopt.
    const size_t end = rest.find('<');
    if (end == std::string_view::npos || !rest.substr(end).starts_with(close)) return std::nullopt;
    const std::string_view text = rest.substr(0, end);
    if (text.find('&') != std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end + close.size());
    return text;
  }
};

void addPy2hzEntry(Py2hzMap& map, std::string_view key, std::string_view text) {
  const std::vector<std::string_view> chars = splitCharacters(text);
  std::vector<std::string>& entry = map[std::string(key)];
  // The characters are views into `text`; assign() copies them and drops what an earlier entry of
  // the same key left.
  entry.assign(chars.begin(), chars.end());
}

std::optional<std::string> readPy2hzBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::vector<std::pair<std::string_view, std::string_view>>> scanPlainTextDict(std::string_view xml) {
  Py2hzScan scan{xml};
  if (scan.rest.starts_with("\xEF\xBB\xBF")) scan.rest.remove_prefix(3);  // a byte-order mark
  scan.takeMarkup("<?xml", "?>");
  scan.takeMarkup("<!DOCTYPE", ">");
  if (!scan.takeMarkup("<plist", ">") || !scan.take("<dict>")) return std::nullopt;
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  while (!scan.take("</dict>")) {
    // Input cut off after an entry ends here: neither tag matches the empty rest.
    if (!scan.take("<key>")) return std::nullopt;
    const auto key = scan.textUntil("</key>");
    if (!key || !scan.take("<string>")) return std::nullopt;
    const auto text = scan.textUntil("</string>");
    if (!text) return std::nullopt;
    pairs.emplace_back(*key, *text);
  }
  if (!scan.take("</plist>")) return std::nullopt;
  scan.skipSpace();
  if (!scan.rest.empty()) return std::nullopt;
  return pairs;
}

Py2hzMap readPy2hzResource(const std::string& name) {
  Py2hzMap map;
  std::string base = name;
  // ".plist" has 6 characters, so "py2hz.plist" becomes "py2hz"; the general reader below still
  // gets the full name.
  if (base.ends_with(".plist")) base.resize(base.size() - 6);
  if (const std::optional<std::string> path = ResourceLocator::pathForResource(base, "plist")) {
    if (const std::optional<std::string> bytes = readPy2hzBytes(*path)) {
      if (const auto pairs = scanPlainTextDict(*bytes)) {
        map.reserve(pairs->size());
        for (const auto& [key, text] : *pairs) addPy2hzEntry(map, key, text);
        return map;
      }
    }
  }
  const PlistDict plist = getPlistTool()->readPlistDictFromBundle(name);
  map.reserve(plist.size());
  for (const auto& [key, value] : plist) {
    if (const std::string* text = value.string()) addPy2hzEntry(map, key, *text);
  }
  return map;
}

}  // namespace zanvo
