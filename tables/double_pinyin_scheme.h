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
// The input method links this file alone (ZanvoSchemeFile), so that both
// programs judge a scheme file by the same check.
//
// Thread-safety: stateless; any thread.
#ifndef ZANVO_TABLES_DOUBLE_PINYIN_SCHEME_H_
#define ZANVO_TABLES_DOUBLE_PINYIN_SCHEME_H_

#include <cstddef>
#include <cstdint>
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

// The shipped scheme the input method types with when it starts on no
// usable one.
inline constexpr const char* kBuiltInScheme = "智能ABC";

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

// How many syllables of the model the tables type: a "Sheng" key's initial
// (the boot key's empty one included) before a "Yun" key's final, read as
// the engine reads a key pair, and every "Special" syllable.
size_t schemeSyllableCount(const SchemeTable& sheng, const SchemeTable& yun, const SchemeTable& special);

// Scheme files are a few kilobytes; the input method takes none larger.
inline constexpr uintmax_t kMostSchemeBytes = 1 << 20;

// Why `scheme`, a file's root, is no scheme the input method can type with,
// in the user's words; "" when it is one:
//   "Version" is not the text "2.0" (the input method reads no other);
//   "Sheng", "Yun" or "Special" is there but is no dictionary of texts;
//   a value is not pinyin (schemeValueProblem);
//   no key pair and no code types a syllable (an empty scheme).
std::string schemeProblem(const PlistDict& scheme);

// The one check of a scheme file before anything puts it in force (applied,
// saved by the editor, restored, downloaded, shared): the file is there and
// readable, at most kMostSchemeBytes, a property-list dictionary, and
// schemeProblem finds nothing. "" when it may be used; else why, naming the
// file by `shownAs` (when empty, by its name, and its folder as the user
// knows it at the end: "（文件在 ~/Documents/赞沃输入法/KeyMaps 中）").
// Callers say what they left unchanged.
std::string schemeFileProblem(const std::string& path, const std::string& shownAs = {});

// The same check, for a reader that then uses the file (the input method at
// each load): the scheme read in the same pass, or none with `problem` (when
// given) set as schemeFileProblem would say it.
std::optional<PlistDict> readUsableSchemeFile(const std::string& path, std::string* problem = nullptr,
                                              const std::string& shownAs = {});

// The file the input method reads for the scheme `name` whose file in the
// document folder's "KeyMaps/" would be `userFile`: that file when it is
// there, else, for a plain name, the shipped scheme of that name when one is
// shipped, else `userFile`.
std::string schemeFileOrShipped(const std::string& userFile, const std::string& name);

// Writes `scheme` as an XML property list, atomically. False, with `error`
// set, when it could not be written; the old file then stays whole.
bool writeSchemeFile(const std::string& path, const PlistDict& scheme, std::string* error);

}  // namespace zanvo::tables

#endif  // ZANVO_TABLES_DOUBLE_PINYIN_SCHEME_H_
