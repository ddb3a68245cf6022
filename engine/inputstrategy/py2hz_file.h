// The pinyin-to-character list (py2hz.plist, py2hz_fullsize.plist): an XML
// property list whose root dictionary maps a key ("ni", "ni-f") to a text of
// characters. The build (tools/data/char_table.h) writes it as libplist
// writes XML: the prolog, <plist>, <dict>, then <key>…</key><string>…</string>
// pairs with only whitespace between the tags.
//
// Reading it is on the way to the first key after start, and the general
// property-list reader took 11 M instructions for the 90 KB file. So a
// file of exactly that form is scanned directly (about a tenth of that);
// anything else (comments, entities, CDATA, other value kinds, a binary
// list) is read by the general reader, with the same result.
//
// Pure functions; any thread.
#ifndef ZANVO_ENGINE_INPUTSTRATEGY_PY2HZ_FILE_H_
#define ZANVO_ENGINE_INPUTSTRATEGY_PY2HZ_FILE_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zanvo {

// Key -> its characters (code points), in stored order.
using Py2hzMap = std::unordered_map<std::string, std::vector<std::string>>;

// The key/text pairs of `xml` in file order (views into it) when it is a
// property list of the form above; nullopt for any other form, valid or not.
std::optional<std::vector<std::pair<std::string_view, std::string_view>>> scanPlainTextDict(std::string_view xml);

// The map of the resource `name` ("py2hz.plist"). Entries whose value is not
// a text are left out; a later entry of the same key replaces an earlier
// one; a missing or broken file gives an empty map.
Py2hzMap readPy2hzResource(const std::string& name);

}  // namespace zanvo

#endif  // ZANVO_ENGINE_INPUTSTRATEGY_PY2HZ_FILE_H_
