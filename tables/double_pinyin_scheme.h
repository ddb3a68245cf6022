// Double-pinyin scheme files: "KeyMaps/" + name + ".plist" in the document
// folder, one per scheme. The root is a dictionary:
//   "Version"  "2.0"
//   "Sheng"    keyboard key -> the initial(s) it types, "|" between several;
//              the key whose value is "" is the boot key (typed in place of
//              a missing initial)
//   "Yun"      keyboard key -> the final(s) it types
//   "Special"  code as typed -> the syllable(s) it types ("ea" -> "a")
// Other root keys are kept as they are.
//
// A file whose "Version" is not the text "2.0" is a legacy scheme: its whole
// root (a "Version" entry included) is the "Special" table, with empty
// "Sheng" and "Yun". A missing or unreadable file reads as the default
// scheme: three empty tables and "Version" "2.0"; an unreadable one says why.
//
// Thread-safety: stateless; any thread.
#ifndef ZANVO_TABLES_DOUBLE_PINYIN_SCHEME_H_
#define ZANVO_TABLES_DOUBLE_PINYIN_SCHEME_H_

#include <map>
#include <optional>
#include <string>

#include "engine/utils/plist_value.h"

namespace zanvo::tables {

using SchemeTable = std::map<std::string, std::string>;

inline constexpr const char* kSchemeVersion = "2.0";
inline constexpr const char* kSchemeVersionKey = "Version";
inline constexpr const char* kShengKey = "Sheng";
inline constexpr const char* kYunKey = "Yun";
inline constexpr const char* kSpecialKey = "Special";

PlistDict defaultScheme();

// The scheme of the file at `path` by the rules above. A legacy root's
// entries that are not texts are left out. When the file is there but
// cannot be read or holds no property-list dictionary, `problem` (when
// given) says so in the user's words; otherwise it is made empty.
PlistDict readSchemeFile(const std::string& path, std::string* problem = nullptr);

// The table under `key` when it is a dictionary whose values are all texts;
// none otherwise (missing, another kind, or a value that is not a text).
std::optional<SchemeTable> schemeTable(const PlistDict& scheme, const std::string& key);

// Why the tables of a scheme would not type what they say, in the user's
// words naming the bad value; "" when every value is sound. An empty
// "Sheng" value marks the boot key and is taken as it is. Against the engine's syllable model
// (engine/pyData/py_code.h), as the engine reads a scheme:
//   "Sheng"    every alternative an initial (b ... zh ch sh ... w y)
//   "Yun"      every alternative a final; "v" spellings as the engine reads
//              them ("ve" ue, "van" uan, "vn" un)
//   "Special"  a code of one or two keys (letters or ";"), every
//              alternative a whole syllable ("lve", "jv" and the like too)
// "|" separates alternatives; an empty alternative ("zh|") is refused.
std::string schemeValueProblem(const SchemeTable& sheng, const SchemeTable& yun, const SchemeTable& special);

// Writes `scheme` as an XML property list, atomically. False, with `error`
// set, when it could not be written; the old file then stays whole.
bool writeSchemeFile(const std::string& path, const PlistDict& scheme, std::string* error);

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_DOUBLE_PINYIN_SCHEME_H_
