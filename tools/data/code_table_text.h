// The code-table text format that the shipped main tables use, and readers of
// the open tables they are made from.
//
// Output: UTF-8 without byte-order mark, one line "text TAB code TAB rank" per
// entry, sorted by code (byte order) and, within a code, in the order of the
// source; rank counts from 1 within each code (a lower weight comes first in
// the engine). Repeated text-code pairs keep their first place.
//
// Readers check what they read: a source that is not in its format, holds a
// bad line or fewer entries than the caller expects (a truncated file) fails
// with MalformedSource, whose message names the line where there is one.
#ifndef ZANVO_TOOLS_DATA_CODE_TABLE_TEXT_H_
#define ZANVO_TOOLS_DATA_CODE_TABLE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::data {

struct CodeTableEntry {
  std::string text;
  std::string code;
};

// The entries in the text format above; `entries` is in source order.
std::string codeTableText(std::vector<CodeTableEntry> entries);

// The text dump of a libime table ("libime_tabledict -d"): a header of
// "Name=value" lines ("KeyCode" required), an optional "[Rule]" section and
// "[Data]", then one entry a line: code SPACE text. Entries that start with
// the header's Pinyin, Prompt or ConstructPhrase marker are not codes of the
// table and are left out. Every code character must be one of KeyCode's.
std::vector<CodeTableEntry> readLibimeTable(std::string_view dump, size_t minEntries);

// A .cin table: "%name value" settings, "#" comments, and the entries between
// "%chardef begin" and "%chardef end", one a line: code, white space, text.
// Codes are lower-case letters; both chardef lines are required.
std::vector<CodeTableEntry> readCinTable(std::string_view cin, size_t minEntries);

// The shipped format read back (2 or 3 TAB-separated fields).
std::vector<CodeTableEntry> readCodeTableText(std::string_view text, size_t minEntries);

}  // namespace zanvo::data

#endif  // ZANVO_TOOLS_DATA_CODE_TABLE_TEXT_H_
